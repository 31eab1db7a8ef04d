// Running a built program from a test without letting it reach this machine's
// servers.
//
// The main program has servers built in (the message server at UDP
// 127.0.0.1:7539, the default content server at 127.0.0.1:8080), and a running
// demo answers on exactly those ports. A test starts such a program in a
// network of its own: a new, empty network namespace whose loopback is down,
// so nothing the program sends leaves it. The servers its settings name are a
// port the test holds closed (ClosedPort), so they refuse it wherever it runs.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>

namespace testsupport {

// Starts `program` with `arguments` in `process` (whose environment and
// folder are set already) inside a network of its own. False, with nothing
// started, when this system allows no new network namespace.
bool StartInOwnNetwork(QProcess& process, const QString& program, const QStringList& arguments);

// A TCP port on 127.0.0.1 that the object holds bound without listening:
// while it lives, a connection to it is refused and no other server can take
// it.
class ClosedPort {
public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;

    std::uint16_t Port() const { return port_; }
    // "http://127.0.0.1:<port>/" followed by `path`.
    std::string Url(const std::string& path) const;

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// The main program's settings file for a run that reaches no server: the
// cache in `cacheFolder`, and every URL it reads (both catalogues, the update
// description) on `closed`.
std::string SettingsWithoutServers(const std::string& cacheFolder, const ClosedPort& closed);

} // namespace testsupport
