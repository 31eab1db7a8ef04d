// The signature check on any input: base64 reading and checking never
// crash; a text that reads as base64 is written back the same, any bytes
// written as base64 read back the same; a refusal always says why; and a
// signature made here of the data verifies, but not for other data. As a
// program file, the data's signed message is its header line and then the
// data, from which role, version and data read back unchanged; a signature
// made for one role and version verifies for them only.
//
// Input: data, signature text, key text and the program's role and version
// (the first byte's low bit picks the role, the next four bytes are the
// version, little-endian), separated by NUL bytes (missing parts are empty).
#include "FuzzSupport.h"
#include "platform/Signature.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sig = platform::signature;

namespace {

void CheckReason(const sig::Check& check)
{
    if (check.Valid == check.Reason.empty()) return;
    fuzzsupport::Fail(check.Valid ? "a valid signature with a reason" : "a refusal without a reason");
}

void CheckVerify(std::string_view data, std::string_view signature, std::string_view key)
{
    CheckReason(sig::Verify(data, signature, key));
}

struct Program {
    sig::ProgramRole role = sig::ProgramRole::App;
    std::int32_t version = 0;
};

Program ProgramOf(std::string_view part)
{
    Program p;
    if (!part.empty() && (part[0] & 1)) p.role = sig::ProgramRole::Update;
    std::uint32_t bits = 0;
    for (std::size_t i = 1; i < part.size() && i <= 4; ++i)
        bits |= static_cast<std::uint32_t>(static_cast<unsigned char>(part[i])) << (8 * (i - 1));
    p.version = static_cast<std::int32_t>(bits);
    return p;
}

// The header read back the way a reader of the message would: role and
// version from the first line, the data after its line feed.
void CheckMessage(const std::string& message, const Program& p, std::string_view data)
{
    const auto lineEnd = message.find('\n');
    const std::string_view all(message);
    const std::string_view line = all.substr(0, lineEnd == std::string::npos ? 0 : lineEnd);
    const std::string_view prefix = "mirvex ";
    const auto blank = line.find(' ', prefix.size());
    if (!line.starts_with(prefix) || blank == std::string_view::npos)
        fuzzsupport::Fail("the header is not \"mirvex ROLE VERSION\"");
    const auto role = sig::RoleNamed(line.substr(prefix.size(), blank - prefix.size()));
    const std::string_view number = line.substr(blank + 1);
    std::int32_t version = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), version);
    if (role != p.role || error != std::errc() || end != number.data() + number.size() || version != p.version ||
        std::to_string(version) != number)
        fuzzsupport::Fail("role and version do not read back from the header");
    if (all.substr(lineEnd + 1) != data) fuzzsupport::Fail("the data does not follow the header unchanged");
}

void CheckProgram(std::string_view data, std::string_view fuzzedSignature, std::string_view fuzzedKey,
                  const Program& p, const sig::KeyPair& pair)
{
    static auto& file = *new fuzzsupport::MemoryFile;
    file.Write(data);
    const sig::Message message = sig::ReadProgramMessage(file.Path(), p.role, p.version);
    if (!message) fuzzsupport::Fail("a program in memory cannot be read");
    CheckMessage(message.Bytes, p, data);
    CheckReason(sig::VerifyProgram(file.Path(), p.role, p.version, fuzzedSignature, fuzzedKey));

    const auto signature = sig::Sign(message.Bytes, pair.SecretKey);
    if (!sig::VerifyProgram(file.Path(), p.role, p.version, *signature, pair.PublicKey))
        fuzzsupport::Fail("a program signed for its role and version is refused");
    const sig::ProgramRole otherRole =
        p.role == sig::ProgramRole::App ? sig::ProgramRole::Update : sig::ProgramRole::App;
    const auto next = static_cast<std::int32_t>(static_cast<std::uint32_t>(p.version) + 1);
    if (sig::VerifyProgram(file.Path(), otherRole, p.version, *signature, pair.PublicKey) ||
        sig::VerifyProgram(file.Path(), p.role, next, *signature, pair.PublicKey))
        fuzzsupport::Fail("a program signature verifies for another role or version");
    if (sig::Verify(data, *signature, pair.PublicKey))
        fuzzsupport::Fail("a program signature verifies for the bare data");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto& pair = *new sig::KeyPair(sig::MakeKeyPair());
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto parts = fuzzsupport::Split(input, 4);

    for (const std::string_view text : {parts[0], parts[1], parts[2]}) {
        if (const auto bytes = sig::FromBase64(text); bytes && sig::ToBase64(*bytes) != text)
            fuzzsupport::Fail("a base64 text is not written back the same");
    }
    if (sig::FromBase64(sig::ToBase64(input)) != std::string(input))
        fuzzsupport::Fail("bytes written as base64 are not read back the same");

    // Anything as the signature or the key, and the fuzzed parts with the
    // real key or a real signature.
    CheckVerify(parts[0], parts[1], parts[2]);
    CheckVerify(parts[0], parts[1], pair.PublicKey);
    CheckVerify(parts[0], pair.SecretKey, parts[2]);

    const auto signature = sig::Sign(parts[0], pair.SecretKey);
    if (!signature) fuzzsupport::Fail("signing with a real secret key failed");
    if (!sig::Verify(parts[0], *signature, pair.PublicKey)) fuzzsupport::Fail("a real signature is refused");
    if (sig::Verify(std::string(parts[0]) + std::string(parts[1]) + "x", *signature, pair.PublicKey))
        fuzzsupport::Fail("a signature verifies for other data");
    CheckVerify(parts[0], *signature, parts[2]);
    const auto keyBytes = sig::FromBase64(parts[2]);
    if (sig::Sign(parts[0], parts[2]) && (!keyBytes || keyBytes->size() != 64))
        fuzzsupport::Fail("signed with a key that is no secret key");

    CheckProgram(parts[0], parts[1], parts[2], ProgramOf(parts[3]), pair);
    return 0;
}
