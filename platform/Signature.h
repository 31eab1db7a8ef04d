// Ed25519 detached signatures (libsodium) in the text form the update
// description carries: keys and signatures as standard base64 ("+/" with
// "=" padding). A public key is 32 bytes, a secret key 64, a signature 64.
//
// Verify is a pure function of its three texts, so any input, however
// malformed, only yields a refusal with its reason.
#pragma once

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

} // namespace platform::signature
