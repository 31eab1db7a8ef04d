// The publisher's signing tool for program files offered in the update
// description.
//
//   mirvex_sign keypair SECRET_FILE
//       makes a key pair, writes the secret key to SECRET_FILE (a new file,
//       readable by its owner only) and prints the public key: the value of
//       the build option MIRVEX_UPDATE_KEY.
//   mirvex_sign sign SECRET_FILE ROLE VERSION FILE
//       prints the signature of FILE as ROLE ("app" for the main program,
//       "update" for the updater) at VERSION (a decimal number, the section's
//       "ver"): the value of "sig" in the description's section [app] or
//       [update]. The signature holds for that role and version only.
#include "platform/Files.h"
#include "platform/Signature.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

int Usage(const char* self)
{
    std::fprintf(stderr,
                 "usage: %s keypair SECRET_FILE\n"
                 "       %s sign SECRET_FILE ROLE VERSION FILE   (ROLE: app or update)\n",
                 self, self);
    return 2;
}

int MakeKeyPair(const char* secretFile)
{
    const auto pair = platform::signature::MakeKeyPair();
    // Never over an existing key: losing it would orphan every installed copy.
    const int fd = ::open(secretFile, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        std::perror(secretFile);
        return 1;
    }
    const std::string text = pair.SecretKey + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !written) {
        std::perror(secretFile);
        return 1;
    }
    std::printf("%s\n", pair.PublicKey.c_str());
    return 0;
}

std::optional<std::int32_t> Version(std::string_view text)
{
    std::int32_t version = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), version);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return version;
}

int SignFile(const char* secretFile, const char* roleName, const char* versionText, const char* file)
{
    namespace sig = platform::signature;
    const auto role = sig::RoleNamed(roleName);
    const auto version = Version(versionText);
    if (!role || !version) {
        std::fprintf(stderr, "%s\n", !role ? "ROLE must be app or update"
                                           : "VERSION must be a decimal number of 32 bits");
        return 2;
    }
    auto secret = platform::files::ReadWhole(secretFile);
    if (!secret) {
        std::fprintf(stderr, "cannot read %s\n", secretFile);
        return 1;
    }
    const sig::Message message = sig::ReadProgramMessage(file, *role, *version);
    if (!message) {
        std::fprintf(stderr, "cannot read %s: %s\n", file, message.Error.c_str());
        return 1;
    }
    while (!secret->empty() && (secret->back() == '\n' || secret->back() == '\r')) secret->pop_back();
    const auto signature = sig::Sign(message.Bytes, *secret);
    if (!signature) {
        std::fprintf(stderr, "%s holds no secret key\n", secretFile);
        return 1;
    }
    std::printf("%s\n", signature->c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "keypair" && argc == 3) return MakeKeyPair(argv[2]);
    if (command == "sign" && argc == 6) return SignFile(argv[2], argv[3], argv[4], argv[5]);
    return Usage(argv[0]);
}
