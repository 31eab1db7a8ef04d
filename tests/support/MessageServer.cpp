/*
 * Drives a scripted Python UDP server through files in a temporary folder. The test's answers and
 * floods are written to script.json, which the server reads, and the server appends one JSON
 * object per line to datagrams.log, which ReadLog and FloodEnds parse. Setters update in-memory
 * maps and then rewrite the whole script. ClearDatagrams only advances a count of entries to skip,
 * so the log itself keeps growing. Datagrams and FloodEnds reread the log under PumpUntil until
 * enough entries appear or the timeout passes.
 */
#include "MessageServer.h"

#include "PythonServer.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

const char* ScriptKey(MessageServer::Request request)
{
    switch (request) {
    case MessageServer::Request::Login: return "login";
    case MessageServer::Request::QueryNews: return "query_news";
    case MessageServer::Request::QueryGetNews: return "query_get_news";
    case MessageServer::Request::Logout: return "logout";
    case MessageServer::Request::Other: break;
    }
    // Request::Other, and any value not listed, map to the "other" key.
    return "other";
}

QString Hex(const std::string& bytes)
{
    // Bytes are written as hex so any binary content survives the JSON script and log.
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex());
}

std::vector<QJsonObject> LogEntries(const std::string& path)
{
    std::istringstream log(ReadFile(path));
    std::vector<QJsonObject> entries;
    for (std::string line; std::getline(log, line);) {
        const QJsonDocument entry = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        // Lines that do not parse as a JSON object, such as a last line still being written, are
        // skipped.
        if (entry.isObject()) entries.push_back(entry.object());
    }
    return entries;
}

} // namespace

MessageServer::MessageServer(int version, const std::string& news)
{
    // The script exists before the server starts, so even its first datagram finds one.
    WriteScript();
    PythonServer started = StartPythonServer(
        "message server", MIRVEX_MESSAGE_SERVER_SCRIPT,
        {"--log", dir_ / "datagrams.log", "--script", dir_ / "script.json", "--version", std::to_string(version),
         "--news", news},
        dir_ / "server.out");
    server_ = std::move(started.Process);
    port_ = started.Port;
}

MessageServer::~MessageServer() = default;

void MessageServer::SetAnswer(Request request, const Answer& answer)
{
    SetAnswers({{request, answer}});
}

void MessageServer::SetAnswers(const std::vector<std::pair<Request, Answer>>& answers)
{
    // All the changes go into the map before the single WriteScript, so the script shows them
    // together.
    for (const auto& [request, answer] : answers) answers_[request] = answer;
    WriteScript();
}

void MessageServer::ResetAnswer(Request request)
{
    answers_.erase(request);
    WriteScript();
}

void MessageServer::FloodOnce(Request request, std::size_t count, const std::string& bytes)
{
    // Each flood gets a new id (the first is 1, the next 2), so two floods with equal contents
    // still differ in the script.
    floods_[request] = {++lastFloodId_, count, bytes};
    WriteScript();
}

void MessageServer::WriteScript() const
{
    QJsonObject script;
    for (const auto& [request, answer] : answers_) {
        QJsonObject rule;
        if (answer.Silent)
            rule["silent"] = true;
        else
            rule["hex"] = Hex(answer.Bytes);
        if (answer.FromOtherPort) rule["from_other_port"] = true;
        script[ScriptKey(request)] = rule;
    }
    for (const auto& [request, flood] : floods_) {
        // toObject on an absent key gives an empty object, so a flood without a set answer gets a
        // rule holding only "burst".
        QJsonObject rule = script[ScriptKey(request)].toObject();
        rule["burst"] = QJsonObject{{"id", flood.Id},
                                    {"count", static_cast<qint64>(flood.Count)},
                                    {"hex", Hex(flood.Bytes)}};
        script[ScriptKey(request)] = rule;
    }
    // The server reads the script for every datagram: it must never see half
    // a file.
    const std::string path = dir_ / "script.json";
    // The script is written beside the target and then renamed over it; on POSIX, rename replaces
    // the file in one step.
    WriteFile(path + ".part", QJsonDocument(script).toJson().toStdString());
    if (std::rename((path + ".part").c_str(), path.c_str()) != 0)
        throw std::runtime_error("cannot write " + path);
}

std::vector<Datagram> MessageServer::ReadLog() const
{
    std::vector<Datagram> records;
    for (const QJsonObject& o : LogEntries(dir_ / "datagrams.log")) {
        if (!o.contains("hex")) continue; // a flood's line
        records.push_back({QByteArray::fromHex(o["hex"].toString().toLatin1()).toStdString(),
                           o["time"].toDouble(), static_cast<std::uint16_t>(o["port"].toInt())});
    }
    // Entries counted by ClearDatagrams are dropped; min keeps the erase within the list.
    records.erase(records.begin(),
                  records.begin() + static_cast<std::ptrdiff_t>(std::min(skipped_, records.size())));
    return records;
}

std::vector<Datagram> MessageServer::Datagrams(std::size_t count,
                                               std::chrono::milliseconds timeout) const
{
    std::vector<Datagram> records;
    PumpUntil(
        [&] {
            records = ReadLog();
            return records.size() >= count;
        },
        timeout);
    return records;
}

std::vector<double> MessageServer::FloodEnds(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::vector<double> ends;
    PumpUntil(
        [&] {
            // The list is rebuilt on each poll, because the whole log is read again each time.
            ends.clear();
            for (const QJsonObject& o : LogEntries(dir_ / "datagrams.log"))
                if (o.contains("burst")) ends.push_back(o["time"].toDouble());
            return ends.size() >= count;
        },
        timeout);
    return ends;
}

// Everything logged so far is counted as skipped, so later reads return only newer datagrams.
void MessageServer::ClearDatagrams() { skipped_ += ReadLog().size(); }

std::vector<std::string> Texts(const std::vector<Datagram>& datagrams)
{
    std::vector<std::string> texts;
    for (const Datagram& d : datagrams) texts.push_back(d.Data);
    return texts;
}

} // namespace testsupport
