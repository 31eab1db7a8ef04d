#include "FaultServer.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace {

constexpr const char* Python = "/usr/bin/python3";
constexpr auto StartTimeout = std::chrono::seconds(10);

std::string Text(const QJsonValue& value) { return value.toString().toStdString(); }

RecordedRequest ParseRecord(const QJsonObject& entry)
{
    RecordedRequest r;
    r.Method = Text(entry["method"]);
    r.Target = Text(entry["target"]);
    r.Range = Text(entry["range"]);
    r.Status = entry["status"].toInt();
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
    server_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{Python, MIRVEX_FAULT_SERVER_SCRIPT, root_, dir_ / "requests.log"},
        dir_ / "server.out", true);
    const std::string line = server_->ReadLine(StartTimeout);
    if (line.rfind("PORT ", 0) != 0) {
        server_->Stop();
        throw std::runtime_error("fault server did not start: " + ReadFile(dir_ / "server.out"));
    }
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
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

std::vector<RecordedRequest> FaultServer::ReadLog() const
{
    std::istringstream log(ReadFile(dir_ / "requests.log"));
    std::vector<RecordedRequest> records;
    for (std::string line; std::getline(log, line);) {
        const QJsonDocument entry = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        if (entry.isObject()) records.push_back(ParseRecord(entry.object()));
    }
    records.erase(records.begin(),
                  records.begin() + static_cast<std::ptrdiff_t>(std::min(skipped_, records.size())));
    return records;
}

std::vector<RecordedRequest> FaultServer::Requests(std::size_t count,
                                                   std::chrono::milliseconds timeout) const
{
    return WaitForRecords([this] { return ReadLog(); }, count, timeout);
}

void FaultServer::ClearRequests() { skipped_ += ReadLog().size(); }

} // namespace testsupport
