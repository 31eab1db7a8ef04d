#include "VersionMark.h"

#include "FileDescriptor.h"
#include "Files.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::versionmark {

namespace {

constexpr std::size_t PieceSize = 64 * 1024;

struct Look {
    std::optional<std::int32_t> Version; // a whole mark
    bool Cut = false;                    // the bytes end before the mark can be told
};

// What follows a lead: the digits and the zero byte of a mark, or not.
Look LookAfterLead(std::string_view rest)
{
    std::int64_t value = 0;
    std::size_t digits = 0;
    while (digits < rest.size() && digits <= MaxDigits && rest[digits] >= '0' && rest[digits] <= '9')
        value = value * 10 + (rest[digits++] - '0');
    if (digits == rest.size() && digits <= MaxDigits) return {std::nullopt, true};
    if (digits == 0 || digits > MaxDigits || rest[digits] != '\0' ||
        value > std::numeric_limits<std::int32_t>::max())
        return {};
    return {static_cast<std::int32_t>(value), false};
}

// Appends up to `size` bytes read from `fd`; the count read (0 at the end),
// or -1 when the read fails.
ssize_t ReadPiece(int fd, std::string& window, std::size_t size)
{
    const std::size_t used = window.size();
    window.resize(used + size);
    ssize_t n;
    do {
        n = ::read(fd, window.data() + used, size);
    } while (n < 0 && errno == EINTR);
    window.resize(used + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    return n;
}

} // namespace

std::optional<std::int32_t> ReadMark(std::string_view path, std::uint64_t limit)
{
    if (path.empty()) return std::nullopt;
    // O_NONBLOCK: a FIFO planted under the name must not hang the open.
    const FileDescriptor fd(
        ::open(files::Resolve(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;

    // The bytes not looked at yet: the new piece, after what may begin a mark
    // that the last piece cut.
    std::string window;
    std::uint64_t taken = 0;
    for (bool end = false; !end;) {
        const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(PieceSize, limit - taken));
        const ssize_t n = size > 0 ? ReadPiece(fd.Get(), window, size) : 0;
        if (n < 0) return std::nullopt;
        taken += static_cast<std::uint64_t>(n);
        end = n == 0;
        std::size_t keep = window.size() > Lead.size() - 1 ? window.size() - (Lead.size() - 1) : 0;
        for (auto at = window.find(Lead); at != std::string::npos; at = window.find(Lead, at + 1)) {
            const Look look = LookAfterLead(std::string_view(window).substr(at + Lead.size()));
            if (look.Version) return look.Version;
            if (look.Cut && !end) {
                keep = at;
                break;
            }
        }
        window.erase(0, keep);
    }
    return std::nullopt;
}

} // namespace platform::versionmark
