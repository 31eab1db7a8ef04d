// Ed25519 detached signatures (libsodium) in the text form the update
// description carries: keys and signatures as standard base64 ("+/" with
// "=" padding). A public key is 32 bytes, a secret key 64, a signature 64.
//
// A program file is signed for one role and one version: its signed message
// is the line "mirvex <role> <version>" and a line feed, then the file's
// bytes, so a signature of the updater does not pass for the main program,
// nor one of version N for version N+1.
//
// Verify is a pure function of its three texts, so any input, however
// malformed, only yields a refusal with its reason.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::signature {

// Standard base64 of `bytes`.
std::string ToBase64(std::string_view bytes);
// The bytes of a standard base64 text; nullopt when the text is not exactly
// that (other characters, wrong padding, blanks).
std::optional<std::string> FromBase64(std::string_view text);

struct KeyPair {
    std::string PublicKey; // base64 of 32 bytes
    std::string SecretKey; // base64 of 64 bytes
};
// A fresh random key pair.
KeyPair MakeKeyPair();

// The base64 signature of `data` with the base64 secret key; nullopt when the
// key is not a secret key.
std::optional<std::string> Sign(std::string_view data, std::string_view secretKey);

struct Check {
    bool Valid = false;
    std::string Reason; // why it was refused; empty when valid
    explicit operator bool() const noexcept { return Valid; }
};
// Whether `signature` (base64) is a valid signature of `data` by the holder
// of `publicKey` (base64). An empty key, an empty or malformed signature and
// a signature of other bytes are all refusals.
Check Verify(std::string_view data, std::string_view signature, std::string_view publicKey);

// What a program file is signed to be: the main program ("app") or the
// updater ("update"), the sections of the update description.
enum class ProgramRole { App, Update };
std::string_view RoleName(ProgramRole role);
// The role of a name as RoleName writes it; nullopt for anything else.
std::optional<ProgramRole> RoleNamed(std::string_view name);

// The first line of a program's signed message, line feed included:
// "mirvex app 1006\n". The version is written in decimal.
std::string MessageHeader(ProgramRole role, std::int32_t version);

struct Message {
    std::string Bytes;  // MessageHeader, then the file's bytes
    std::string Error;  // why the file could not be read; empty when it was
    explicit operator bool() const noexcept { return Error.empty(); }
};
// The signed message of the program file at `path`, read once into a buffer
// that starts with the header, so the file is in memory only once.
Message ReadProgramMessage(const std::string& path, ProgramRole role, std::int32_t version);

// Whether `signature` is a valid signature of the program file at `path` for
// `role` and `version` by the holder of `publicKey`. The key and the
// signature are checked before the file is read.
Check VerifyProgram(const std::string& path, ProgramRole role, std::int32_t version,
                    std::string_view signature, std::string_view publicKey);

} // namespace platform::signature
