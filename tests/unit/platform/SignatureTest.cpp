#include "platform/Signature.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace sig = platform::signature;

TEST(Signature, Base64IsTheStandardAlphabetWithPaddingAndNothingElse)
{
    struct Case {
        std::string bytes, text;
    };
    for (const Case& c : {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foobar", "Zm9vYmFy"},
                          Case{"\xfb\xff", "+/8="}}) {
        EXPECT_EQ(sig::ToBase64(c.bytes), c.text);
        EXPECT_EQ(sig::FromBase64(c.text), c.bytes) << c.text;
    }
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
    EXPECT_EQ(sig::FromBase64(pair.PublicKey)->size(), 32u);
    EXPECT_EQ(sig::FromBase64(*signature)->size(), 64u);

    std::string changed = data;
    changed[50000] ^= 1;
    const std::string signatureOfOther = *sig::Sign(data, other.SecretKey);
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
        const auto check = sig::Verify(c.data, c.signature, c.key);
        EXPECT_FALSE(check) << c.what;
        EXPECT_FALSE(check.Reason.empty()) << c.what;
    }
}

TEST(Signature, SigningNeedsASecretKey)
{
    const auto pair = sig::MakeKeyPair();
    EXPECT_FALSE(sig::Sign("x", pair.PublicKey).has_value());
    EXPECT_FALSE(sig::Sign("x", "").has_value());
}
