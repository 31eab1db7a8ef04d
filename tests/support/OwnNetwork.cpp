#include "OwnNetwork.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testsupport {

namespace {

// util-linux's unshare makes the namespace and then runs the program in it
// (in the same process). The user namespace that comes with it maps the user
// to itself, so files keep their owner and no privilege is needed.
const QString Unshare = QStringLiteral("/usr/bin/unshare");
const QStringList UnshareArguments{QStringLiteral("--net"), QStringLiteral("--map-current-user"),
                                   QStringLiteral("--")};

bool OwnNetworkAllowed()
{
    static const bool allowed = [] {
        QProcess probe;
        probe.start(Unshare, UnshareArguments + QStringList{QStringLiteral("/bin/true")});
        return probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit &&
               probe.exitCode() == 0;
    }();
    return allowed;
}

} // namespace

bool StartInOwnNetwork(QProcess& process, const QString& program, const QStringList& arguments)
{
    if (!OwnNetworkAllowed()) return false;
    process.start(Unshare, UnshareArguments + QStringList{program} + arguments);
    return true;
}

ClosedPort::ClosedPort() : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd_ >= 0) ::close(fd_);
        throw std::runtime_error("cannot hold a port on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
}

ClosedPort::~ClosedPort()
{
    ::close(fd_);
}

std::string ClosedPort::Url(const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

std::string SettingsWithoutServers(const std::string& cacheFolder, const ClosedPort& closed)
{
    return "[PATH]\nPIC=" + cacheFolder + "\n[DB]\nURL=" + closed.Url("n.rar") + "\nURL1=" +
           closed.Url("a.rar") + "\n[main]\nurl=" + closed.Url("dt.rar") + "\n";
}

} // namespace testsupport
