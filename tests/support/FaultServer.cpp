/*
 * Starts the Python fault server through StartPythonServer with the document root and a request
 * log path in its temporary folder, keeping the process and the port it reports. The server writes
 * one JSON object per request to that log. ReadLog parses the log line by line into
 * RecordedRequest values, and log_ is handed ReadLog to call.
 */
#include "FaultServer.h"

#include "PythonServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <filesystem>
#include <sstream>

namespace testsupport {

namespace {

// toString gives an empty string for a missing or non-string value, so an absent range reads as
// "".
std::string Text(const QJsonValue& value) { return value.toString().toStdString(); }

RecordedRequest ParseRecord(const QJsonObject& entry)
{
    RecordedRequest r;
    r.Method = Text(entry["method"]);
    r.Target = Text(entry["target"]);
    r.Range = Text(entry["range"]);
    r.Status = entry["status"].toInt();
    // Headers come as [name, value] pairs in the order logged; repeated names stay separate
    // entries.
    for (const QJsonValue& header : entry["headers"].toArray()) {
        const QJsonArray pair = header.toArray();
        r.Headers.emplace_back(Text(pair.at(0)), Text(pair.at(1)));
    }
    return r;
}

} // namespace

FaultServer::FaultServer() : root_(dir_ / "root/")
{
    std::filesystem::create_directories(root_);
    PythonServer started = StartPythonServer("fault server", MIRVEX_FAULT_SERVER_SCRIPT,
                                             {root_, dir_ / "requests.log"}, dir_ / "server.out");
    server_ = std::move(started.Process);
    port_ = started.Port;
}

FaultServer::~FaultServer() = default;

std::string FaultServer::Url(std::string_view mode, std::string_view name) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(mode) + "/" +
           std::string(name);
}

void FaultServer::AddFile(std::string_view name, std::string_view content) const
{
    WriteFile(root_ + std::string(name), std::string(content));
}

bool FaultServer::Release() const
{
    // The server sets its release on this signal (see fault_server.py).
    return ::kill(server_->Pid(), SIGUSR1) == 0;
}

std::vector<RecordedRequest> FaultServer::ReadLog() const
{
    std::istringstream log(ReadFile(dir_ / "requests.log"));
    std::vector<RecordedRequest> records;
    for (std::string line; std::getline(log, line);) {
        const QJsonDocument entry = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        // Lines that do not parse as a JSON object, such as one still being written, are skipped.
        if (entry.isObject()) records.push_back(ParseRecord(entry.object()));
    }
    return records;
}

std::vector<RecordedRequest> FaultServer::Requests(std::size_t count,
                                                   std::chrono::milliseconds timeout) const
{
    return log_.Requests(count, timeout);
}

void FaultServer::ClearRequests() { log_.Clear(); }

} // namespace testsupport
