/*
 * Wraps libsodium for base64 text and for Ed25519 key pairs and detached signatures; keys and
 * signatures go in and out as standard padded base64. A program file is checked against a message
 * made of a one-line header, naming the role and version, followed by the file's bytes. A
 * signature made for one role or version therefore does not match another.
 */
#include "Signature.h"

#include "FileDescriptor.h"
#include "Files.h"

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>

namespace platform::signature {

namespace {

void InitSodium()
{
    // Safe to call from any thread, any number of times.
    if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
}

const unsigned char* Bytes(std::string_view s)
{
    return reinterpret_cast<const unsigned char*>(s.data());
}

} // namespace

std::string ToBase64(std::string_view bytes)
{
    InitSodium();
    const auto variant = sodium_base64_VARIANT_ORIGINAL;
    // The encoded length counts a terminating NUL, which is cut off after encoding.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), variant), '\0');
    sodium_bin2base64(out.data(), out.size(), Bytes(bytes), bytes.size(), variant);
    out.resize(out.size() - 1); // the terminating NUL
    return out;
}

std::optional<std::string> FromBase64(std::string_view text)
{
    // libsodium reads some bytes above 0x7F as base64 characters: only the
    // alphabet and the padding may reach it.
    for (const char c : text) {
        const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                              c == '+' || c == '/' || c == '=';
        if (!alphabet) return std::nullopt;
    }
    InitSodium();
    // Four characters decode to at most three bytes, so this bounds the output; it is trimmed to
    // the decoded length afterwards.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    const char* end = nullptr;
    // With the end pointer given, decoding may stop before the text ends without failing; the
    // check below refuses any text left unread.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                          text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    if (end != text.data() + text.size()) return std::nullopt; // trailing text
    out.resize(length);
    return out;
}

KeyPair MakeKeyPair()
{
    InitSodium();
    std::string publicKey(crypto_sign_PUBLICKEYBYTES, '\0');
    std::string secretKey(crypto_sign_SECRETKEYBYTES, '\0');
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secretKey.data()));
    // Only the raw secret bytes are wiped; the base64 copy in the pair is what the caller
    // receives.
    KeyPair pair{ToBase64(publicKey), ToBase64(secretKey)};
    sodium_memzero(secretKey.data(), secretKey.size());
    return pair;
}

std::optional<std::string> Sign(std::string_view data, std::string_view secretKey)
{
    auto key = FromBase64(secretKey);
    // crypto_sign_detached reads a full secret key, so any other decoded size is refused before it
    // runs.
    if (!key || key->size() != crypto_sign_SECRETKEYBYTES) return std::nullopt;
    std::string signature(crypto_sign_BYTES, '\0');
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr, Bytes(data),
                         data.size(), Bytes(*key));
    sodium_memzero(key->data(), key->size());
    return ToBase64(signature);
}

namespace {

// The key and the signature as bytes, or the reason why they are none.
struct Parsed {
    std::string Key, Signature;
    Check Refusal{true, {}};
};

Parsed Refused(const char* reason)
{
    return {{}, {}, {false, reason}};
}

// The key is checked before the signature, so a missing or malformed key is reported even when the
// signature is also absent.
Parsed ParseKeyAndSignature(std::string_view signature, std::string_view publicKey)
{
    if (publicKey.empty()) return Refused("no trusted key is built in");
    auto key = FromBase64(publicKey);
    if (!key || key->size() != crypto_sign_PUBLICKEYBYTES)
        return Refused("the trusted key is not a base64 Ed25519 public key");
    if (signature.empty()) return Refused("no signature");
    auto sig = FromBase64(signature);
    if (!sig || sig->size() != crypto_sign_BYTES)
        return Refused("the signature is not a base64 Ed25519 signature");
    return {std::move(*key), std::move(*sig), {true, {}}};
}

Check VerifyParsed(std::string_view data, const Parsed& p)
{
    if (crypto_sign_verify_detached(Bytes(p.Signature), Bytes(data), data.size(), Bytes(p.Key)) != 0)
        return {false, "the signature does not match the file"};
    return {true, {}};
}

} // namespace

Check Verify(std::string_view data, std::string_view signature, std::string_view publicKey)
{
    const Parsed parsed = ParseKeyAndSignature(signature, publicKey);
    if (!parsed.Refusal) return parsed.Refusal;
    return VerifyParsed(data, parsed);
}

std::string_view RoleName(ProgramRole role)
{
    // Every role other than App is named "update".
    return role == ProgramRole::App ? "app" : "update";
}

std::optional<ProgramRole> RoleNamed(std::string_view name)
{
    // Inverse of RoleName: the match is case-sensitive, and any other name gives nullopt.
    for (const ProgramRole role : {ProgramRole::App, ProgramRole::Update})
        if (name == RoleName(role)) return role;
    return std::nullopt;
}

std::string MessageHeader(ProgramRole role, std::int32_t version)
{
    // For role App and version 12, the header ends in " app 12" followed by a newline.
    return "mirvex " + std::string(RoleName(role)) + " " + std::to_string(version) + "\n";
}

Message ReadProgramMessage(const std::string& path, ProgramRole role, std::int32_t version)
{
    // The header comes first and the file's bytes are appended after it, so the checked message is
    // the header plus the file.
    Message message{MessageHeader(role, version), {}};
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // On an open or read failure, the error text comes from errno and the bytes are emptied, so no
    // partial message is left to check.
    if (!fd || !files::AppendWhole(fd.Get(), message.Bytes)) {
        message.Error = std::strerror(errno);
        message.Bytes.clear();
    }
    return message;
}

Check VerifyProgram(const std::string& path, ProgramRole role, std::int32_t version,
                    std::string_view signature, std::string_view publicKey)
{
    // Key and signature are parsed before the file is read, so a bad key or signature is reported
    // without opening the file.
    const Parsed parsed = ParseKeyAndSignature(signature, publicKey);
    if (!parsed.Refusal) return parsed.Refusal;
    const Message message = ReadProgramMessage(path, role, version);
    if (!message) return {false, "the file cannot be read: " + message.Error};
    const Check check = VerifyParsed(message.Bytes, parsed);
    // A mismatch names the role and version too, since a signature made for another role or
    // version fails here the same way.
    if (check) return check;
    return {false, "the signature does not match the file as " + std::string(RoleName(role)) +
                       " version " + std::to_string(version)};
}

} // namespace platform::signature
