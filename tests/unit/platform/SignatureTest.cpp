/*
 * Tests platform::signature: its strict base64 coding, key-pair making, and the signing and
 * verifying of bytes and of program files. A program's message is a header naming its role and
 * decimal version, followed by the file's bytes. A signature therefore holds only for the role and
 * version it was made with, and never for the bare file bytes. Every failed Verify or
 * VerifyProgram converts to false and carries a non-empty Reason.
 */
#include "platform/Signature.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace sig = platform::signature;

TEST(Signature, Base64IsTheStandardAlphabetWithPaddingAndNothingElse)
{
    struct Case {
        std::string bytes, text;
    };
    // The empty string and the one-, two- and six-byte inputs cover two, one and zero padding
    // characters.
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foobar", "Zm9vYmFy"},
                          Case{"\xfb\xff", "+/8="}}) {
        EXPECT_EQ(sig::ToBase64(c.bytes), c.text);
        EXPECT_EQ(sig::FromBase64(c.text), c.bytes) << c.text;
    }
    // FromBase64 refuses missing or extra padding, whitespace or newlines, the '-' and '_'
    // alphabet, other punctuation, and bytes outside ASCII.
    for (const char* bad : {"Zg", "Zg=", "Zg===", "Z g==", "Zg==\n", "-_8=", "Zm9v!", "Zm9vYmFy==",
                            "\xcaZZ\xca", "Zm9\xf6"})
        EXPECT_FALSE(sig::FromBase64(bad).has_value()) << bad;
}

TEST(Signature, ASignatureVerifiesOnlyForItsBytesAndItsKey)
{
    const auto pair = sig::MakeKeyPair();
    const auto other = sig::MakeKeyPair();
    const std::string data = testsupport::RandomBytes(100000, 7);
    const auto signature = sig::Sign(data, pair.SecretKey);
    ASSERT_TRUE(signature.has_value());
    EXPECT_TRUE(sig::Verify(data, *signature, pair.PublicKey));
    // The decoded public key is 32 bytes and the decoded signature 64 bytes. The "31 bytes" and
    // "63 bytes" cases below are one byte short of these sizes.
    EXPECT_EQ(sig::FromBase64(pair.PublicKey)->size(), 32u);
    EXPECT_EQ(sig::FromBase64(*signature)->size(), 64u);

    std::string changed = data;
    // Flips the lowest bit of a single byte in the middle of the data.
    changed[50000] ^= 1;
    const std::string signatureOfOther = *sig::Sign(data, other.SecretKey);
    // Drops the last byte of the decoded signature and encodes the rest again, so it is valid
    // base64 of the wrong size.
    const std::string shortSignature =
        sig::ToBase64(sig::FromBase64(*signature)->substr(0, 63));
    struct Case {
        const char* what;
        std::string data, signature, key;
    };
    for (const Case& c : {
             Case{"no trusted key", data, *signature, ""},
             Case{"key of another", data, *signature, other.PublicKey},
             Case{"key not base64", data, *signature, "not a key"},
             Case{"key of 31 bytes", data, *signature,
                  sig::ToBase64(sig::FromBase64(pair.PublicKey)->substr(1))},
             Case{"no signature", data, "", pair.PublicKey},
             Case{"signature not base64", data, "@@@@", pair.PublicKey},
             Case{"signature of 63 bytes", data, shortSignature, pair.PublicKey},
             Case{"signed by another", data, signatureOfOther, pair.PublicKey},
             Case{"one bit changed", changed, *signature, pair.PublicKey},
             Case{"truncated", data.substr(0, data.size() - 1), *signature, pair.PublicKey},
         }) {
        // The result converts to bool for the verdict. Each refusal must also explain itself
        // through Reason.
        const auto check = sig::Verify(c.data, c.signature, c.key);
        EXPECT_FALSE(check) << c.what;
        EXPECT_FALSE(check.Reason.empty()) << c.what;
    }
}

TEST(Signature, SigningNeedsASecretKey)
{
    const auto pair = sig::MakeKeyPair();
    // Signing refuses a public key, as it refuses an empty key.
    EXPECT_FALSE(sig::Sign("x", pair.PublicKey).has_value());
    EXPECT_FALSE(sig::Sign("x", "").has_value());
}

TEST(Signature, TheHeaderNamesTheRoleAndTheVersionInDecimal)
{
    struct Case {
        sig::ProgramRole role;
        std::int32_t version;
        const char* header;
    };
    // The version is written in signed decimal, so -1 and INT32_MIN keep their minus sign.
    for (const Case& c : {Case{sig::ProgramRole::App, 1006, "mirvex app 1006\n"},
                          Case{sig::ProgramRole::Update, 0, "mirvex update 0\n"},
                          Case{sig::ProgramRole::App, -1, "mirvex app -1\n"},
                          Case{sig::ProgramRole::Update, INT32_MIN, "mirvex update -2147483648\n"}})
        EXPECT_EQ(sig::MessageHeader(c.role, c.version), c.header);
    EXPECT_EQ(sig::RoleNamed("app"), sig::ProgramRole::App);
    EXPECT_EQ(sig::RoleNamed("update"), sig::ProgramRole::Update);
    // RoleNamed matches the exact lowercase name only. A different case, trailing space, empty
    // text or the program name all give no role.
    for (const char* other : {"App", "UPDATE", "", "app ", "mirvex"})
        EXPECT_FALSE(sig::RoleNamed(other).has_value()) << other;
}

TEST(Signature, AProgramSignatureHoldsForItsRoleAndVersionOnly)
{
    testsupport::TempDir dir;
    const std::string bytes = testsupport::RandomBytes(100000, 11);
    testsupport::WriteFile(dir / "program", bytes);
    const auto pair = sig::MakeKeyPair();

    const sig::Message message = sig::ReadProgramMessage(dir / "program", sig::ProgramRole::App, 1006);
    ASSERT_TRUE(message) << message.Error;
    // The message is the header followed by the file's bytes unchanged.
    EXPECT_EQ(message.Bytes, "mirvex app 1006\n" + bytes);
    const std::string signature = *sig::Sign(message.Bytes, pair.SecretKey);
    EXPECT_TRUE(sig::VerifyProgram(dir / "program", sig::ProgramRole::App, 1006, signature, pair.PublicKey));

    struct Case {
        const char* what;
        sig::ProgramRole role;
        std::int32_t version;
    };
    for (const Case& c : {Case{"the next version", sig::ProgramRole::App, 1007},
                          Case{"an older version", sig::ProgramRole::App, 1005},
                          Case{"the updater's role", sig::ProgramRole::Update, 1006}}) {
        const auto check = sig::VerifyProgram(dir / "program", c.role, c.version, signature, pair.PublicKey);
        EXPECT_FALSE(check) << c.what;
        // A mismatch of version or role is reported as "does not match" rather than as a bad key
        // or signature.
        EXPECT_NE(check.Reason.find("does not match"), std::string::npos) << check.Reason;
    }
    // A signature of the bare bytes holds for no role.
    const std::string bare = *sig::Sign(bytes, pair.SecretKey);
    EXPECT_FALSE(sig::VerifyProgram(dir / "program", sig::ProgramRole::App, 1006, bare, pair.PublicKey));
}

TEST(Signature, AProgramThatCannotBeReadIsRefusedWithTheReason)
{
    testsupport::TempDir dir;
    const auto pair = sig::MakeKeyPair();
    // This signature covers the header "mirvex app 1\n" alone, so it fits exactly an empty program
    // of role App, version 1.
    const std::string signature = *sig::Sign("mirvex app 1\n", pair.SecretKey);
    const sig::Message missing = sig::ReadProgramMessage(dir / "missing", sig::ProgramRole::App, 1);
    EXPECT_FALSE(missing);
    // A read failure leaves Bytes empty instead of holding the header alone.
    EXPECT_TRUE(missing.Bytes.empty());
    const auto check = sig::VerifyProgram(dir / "missing", sig::ProgramRole::App, 1, signature, pair.PublicKey);
    EXPECT_FALSE(check);
    EXPECT_NE(check.Reason.find("cannot be read"), std::string::npos) << check.Reason;
    // An empty file is an empty program: its message is the header alone.
    testsupport::WriteFile(dir / "empty", "");
    EXPECT_TRUE(sig::VerifyProgram(dir / "empty", sig::ProgramRole::App, 1, signature, pair.PublicKey));
}
