// The signature check on any input: base64 reading and checking never
// crash; a text that reads as base64 is written back the same, any bytes
// written as base64 read back the same; a refusal always says why; and a
// signature made here of the data verifies, but not for other data.
//
// Input: data, signature text and key text, separated by NUL bytes (missing
// parts are empty).
#include "FuzzSupport.h"
#include "platform/Signature.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sig = platform::signature;

namespace {

std::vector<std::string_view> Split(std::string_view input, std::size_t parts)
{
    std::vector<std::string_view> out;
    while (out.size() + 1 < parts) {
        const auto nul = input.find('\0');
        if (nul == std::string_view::npos) break;
        out.push_back(input.substr(0, nul));
        input.remove_prefix(nul + 1);
    }
    out.push_back(input);
    out.resize(parts);
    return out;
}

void CheckVerify(std::string_view data, std::string_view signature, std::string_view key)
{
    const sig::Check check = sig::Verify(data, signature, key);
    if (check.Valid == check.Reason.empty()) return;
    fuzzsupport::Fail(check.Valid ? "a valid signature with a reason" : "a refusal without a reason");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto& pair = *new sig::KeyPair(sig::MakeKeyPair());
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto parts = Split(input, 3);

    for (const std::string_view text : parts) {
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
    return 0;
}
