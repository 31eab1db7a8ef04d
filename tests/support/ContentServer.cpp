/*
 * Runs nginx as a ChildProcess from a configuration generated into the fixture's temporary folder,
 * and turns its access log into RecordedRequest values. The constructor tries up to StartAttempts
 * ports, each found free just before. TryStart writes the configuration, starts nginx and waits
 * for its pid file, telling a lost port from other failures through the logs. The log format
 * written by WriteConfig fixes the tab-separated field order that ReadLog parses, and log_ is
 * handed ReadLog to call.
 */
#include "ContentServer.h"

#include <arpa/inet.h>
#include <cctype>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

constexpr const char* NginxBinary = "/usr/sbin/nginx";
constexpr int StartAttempts = 8;
constexpr auto StartTimeout = std::chrono::seconds(10);

// A port that was free a moment ago; nginx cannot be given port 0, so a
// start can still lose the port to another process and is then retried.
std::uint16_t FreeLoopbackPort()
{
    // Binding to port 0 on loopback makes the kernel choose a port, which getsockname reports; the
    // socket is closed again so nginx can take the port.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!ok) throw std::runtime_error("no free port");
    return ntohs(address.sin_port);
}

// "user NAME GROUP;" when running as root, where nginx insists on a user.
std::string UserDirective()
{
    if (::geteuid() != 0) return {};
    const passwd* user = ::getpwuid(::geteuid());
    const group* grp = ::getgrgid(::getegid());
    // When the user or group has no name, the directive falls back to root.
    if (!user || !grp) return "user root;\n";
    return std::string("user ") + user->pw_name + " " + grp->gr_name + ";\n";
}

// nginx escapes '"', '\\' and bytes outside 0x20..0x7E in its logs as \xXX.
std::string Unescape(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by x and two hex digits is decoded, and i + 3 < size makes
        // sure both digits exist; e.g. "\x22" becomes '"' and i skips all four characters.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(field[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(field[i + 3]))) {
            out += static_cast<char>(std::stoi(std::string(field.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

std::vector<std::string> SplitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Example: "a\t\tb" splits into "a", "" and "b"; a line without tabs gives one field.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// "1797242128.092" (seconds with three decimals, as nginx logs times) as
// milliseconds; read as integers so that equal times compare equal.
std::int64_t Milliseconds(const std::string& seconds)
{
    std::string digits;
    for (const char c : seconds)
        if (c != '.') digits += c;
    // Example: "1797242128.092" becomes 1797242128092; an empty field gives 0.
    return digits.empty() ? 0 : std::stoll(digits);
}

bool FileHoldsPid(const std::string& path, pid_t pid)
{
    std::ifstream in(path);
    long value = 0;
    // A pid file that is missing, empty or half-written reads as false, so the wait goes on.
    return static_cast<bool>(in >> value) && value == pid;
}

} // namespace

ContentServer::ContentServer() : root_(dir_ / "root/")
{
    std::filesystem::create_directories(root_);
    std::filesystem::create_directories(dir_ / "temp");
    for (int attempt = 0; attempt < StartAttempts; ++attempt)
        if (TryStart(FreeLoopbackPort())) return;
    throw std::runtime_error("nginx found no free port");
}

ContentServer::~ContentServer() = default;

void ContentServer::WriteConfig(std::uint16_t port) const
{
    const std::string d = dir_.path();
    std::ofstream conf(d + "nginx.conf", std::ios::trunc);
    // Without daemon and master process, the nginx process is the one ChildProcess started, so its
    // pid is the one the pid file must hold.
    conf << "daemon off;\nmaster_process off;\n" << UserDirective()
         << "pid \"" << d << "nginx.pid\";\n"
         << "error_log \"" << d << "error.log\" warn;\n"
         << "events { worker_connections 256; }\n"
         << "http {\n";
    // The temporary folders go into the fixture's own folder, created by the constructor.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
        conf << "  " << kind << "_temp_path \"" << d << "temp/" << kind << "\";\n";
    conf << "  default_type application/octet-stream;\n"
         << "  keepalive_timeout 30s;\n"
         << "  log_format mirvex \"$request_method\\t$request_uri\\t$http_range\\t$status\\t"
            "$connection\\t$msec\\t$request_time\";\n"
         << "  access_log \"" << d << "access.log\" mirvex;\n"
         << "  server {\n    listen 127.0.0.1:" << port << ";\n"
         << "    root \"" << root_ << "\";\n"
         << "    location /slow/ { limit_rate " << SlowBytesPerSecond << "; }\n"
         << "    location ~ ^/rate/(?<rate>[0-9]+)/ { limit_rate $rate; }\n  }\n}\n";
    if (!conf) throw std::runtime_error("cannot write the nginx configuration");
}

// True when nginx runs on `port`; false when it lost the port to someone
// else; throws on any other failure.
bool ContentServer::TryStart(std::uint16_t port)
{
    WriteConfig(port);
    const std::string d = dir_.path();
    std::filesystem::remove(d + "nginx.pid");
    // Removing the old error log keeps an earlier attempt's messages out of the check below.
    std::filesystem::remove(d + "error.log");
    nginx_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{NginxBinary, "-p", d, "-c", d + "nginx.conf", "-e", d + "error.log"},
        d + "nginx.out", false);
    // nginx writes its pid file only once it listens.
    const auto deadline = std::chrono::steady_clock::now() + StartTimeout;
    // The loop ends early when nginx exits, as it does when it cannot bind the port.
    while (nginx_->Running() && std::chrono::steady_clock::now() < deadline) {
        if (FileHoldsPid(d + "nginx.pid", nginx_->Pid())) {
            port_ = port;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Stop reaps nginx, or kills it on time-out, before its logs are read.
    nginx_->Stop();
    const std::string log = ReadFile(d + "error.log") + ReadFile(d + "nginx.out");
    // A lost port returns false, and the constructor tries another one.
    if (log.find("Address already in use") != std::string::npos) return false;
    throw std::runtime_error("nginx did not start: " + log);
}

std::string ContentServer::RatePath(int bytesPerSecond, std::string_view path)
{
    return "rate/" + std::to_string(bytesPerSecond) + "/" + std::string(path);
}

std::string ContentServer::Url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + std::string(path);
}

void ContentServer::AddFile(std::string_view path, std::string_view content) const
{
    // root_ ends with a separator, so plain concatenation gives e.g. root/slow/a.bin for
    // "slow/a.bin".
    const std::filesystem::path file = root_ + std::string(path);
    std::filesystem::create_directories(file.parent_path());
    WriteFile(file.string(), std::string(content));
}

std::vector<RecordedRequest> ContentServer::ReadLog() const
{
    std::istringstream log(ReadFile(dir_ / "access.log"));
    std::vector<RecordedRequest> records;
    for (std::string line; std::getline(log, line);) {
        const std::vector<std::string> f = SplitTabs(line);
        if (f.size() < 5) continue;
        RecordedRequest r;
        r.Method = Unescape(f[0]);
        r.Target = Unescape(f[1]);
        // nginx logs "-" for a missing Range header, which becomes an empty Range.
        r.Range = f[2] == "-" ? std::string() : Unescape(f[2]);
        r.Status = std::stoi(f[3]);
        r.Connection = std::stol(f[4]);
        if (f.size() >= 7) {
            r.EndMs = Milliseconds(f[5]);
            // Example: end 1000.250 and request time 0.200 give EndMs 1000250 and StartMs 1000050.
            r.StartMs = r.EndMs - Milliseconds(f[6]);
        }
        records.push_back(std::move(r));
    }
    return records;
}

std::vector<RecordedRequest> ContentServer::Requests(std::size_t count,
                                                     std::chrono::milliseconds timeout) const
{
    return log_.Requests(count, timeout);
}

void ContentServer::ClearRequests() { log_.Clear(); }

} // namespace testsupport
