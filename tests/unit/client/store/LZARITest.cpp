#include "store/LZARI.h"

#include "CatalogueBuilder.h"
#include "LzariPacker.h"
#include "LzariReference.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <thread>

using testsupport::LzariToken;
using testsupport::PackLzari;
using testsupport::PackLzariTokens;
using testsupport::ReadFile;
using testsupport::WriteFile;

using testsupport::RandomBytes;

namespace {

// Catalogue-like text: Chinese and ASCII phrases in a random order, so that
// there are literals and matches of many lengths and distances.
std::string Text(std::size_t n, unsigned seed)
{
    static const char* const phrases[] = {"风景", "山水画", "http://127.0.0.1/pics/", ".jpg", " ", "人物",
                                          "INSERT", "动物世界", "0123", "\n", "美丽的", "Qorim"};
    std::mt19937 rng(seed);
    std::string s;
    while (s.size() < n) s += phrases[rng() % std::size(phrases)];
    s.resize(n);
    return s;
}

std::string Bytes(std::initializer_list<unsigned> bytes)
{
    std::string s;
    for (unsigned b : bytes) s.push_back(static_cast<char>(b));
    return s;
}

int OpenFileCount()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

class LzariTest : public ::testing::Test {
protected:
    // Decodes `packed` from a file; the decoded file's content.
    std::string Decode(const std::string& packed)
    {
        WriteFile(in, packed);
        auto lzari = std::make_unique<LZARI>();
        EXPECT_TRUE(lzari->UnpackFile(in, out));
        return ReadFile(out);
    }

    testsupport::TempDir dir;
    const std::string in = dir / "ndata.td1";
    const std::string out = dir / "ndata.td2";
};

} // namespace

TEST_F(LzariTest, RoundTripsVariedData)
{
    std::string allBytes;
    for (unsigned i = 0; i < 70000; ++i) allBytes.push_back(static_cast<char>((i * 7 + i / 256) & 0xFF));
    const std::string window = RandomBytes(4096, 7);
    struct Case { const char* name; std::string data; };
    std::vector<Case> cases = {
        {"empty", ""},
        {"one byte", "x"},
        {"three bytes", "abc"},
        {"text", Text(20000, 1)},
        {"long run", std::string(10000, 'a')},
        {"zeros", std::string(5000, '\0')},
        {"blanks, matched from the initial ring", std::string(300, ' ') + "x"},
        {"random bytes, halving the model again and again", RandomBytes(120000, 2)},
        {"every byte value", allBytes},
        {"a block repeated 4096 bytes later", window + window + window.substr(0, 100)},
    };
    for (std::size_t n : {4035u, 4036u, 4037u, 4095u, 4096u, 4097u, 8193u}) {
        cases.push_back({"text around the ring size", Text(n, static_cast<unsigned>(n))});
        cases.push_back({"random around the ring size", RandomBytes(n, static_cast<unsigned>(n))});
    }
    for (const Case& c : cases) {
        const std::string packed = PackLzari(c.data);
        ASSERT_EQ(Decode(packed), c.data) << c.name << ", " << c.data.size() << " bytes";
    }
}

TEST_F(LzariTest, RoundTripsARealCatalogue)
{
    std::vector<testsupport::CatalogueRow> rows;
    for (int i = 1; i <= 400; ++i) {
        rows.push_back({i, "风景", "山水" + std::to_string(i % 7), "", "第" + std::to_string(i) + "张美丽的图片",
                        "http://127.0.0.1/pics/" + std::to_string(i) + ".jpg", std::nullopt,
                        "http://127.0.0.1/music/" + std::to_string(i % 3) + ".mp3", std::nullopt});
    }
    testsupport::BuildCatalogue(dir / "plain.sqb", rows);
    const std::string database = ReadFile(dir / "plain.sqb");
    ASSERT_EQ(Decode(PackLzari(database)), database);
    EXPECT_EQ(testsupport::ReadCatalogue(out), rows);
}

TEST_F(LzariTest, PackerDataReachesTheLimitsOfTheModels)
{
    // The round trips above are only as strong as what they code: make sure
    // the shortest and longest matches and the nearest and farthest
    // positions all occur.
    const std::string window = RandomBytes(4096, 7);
    const std::string data = std::string(200, ' ') + "abcXabc" + std::string(100, 'z') + window + window;
    const auto tokens = testsupport::LzariTokensFor(data);
    const auto has = [&](auto predicate) { return std::any_of(tokens.begin(), tokens.end(), predicate); };
    EXPECT_TRUE(has([](const LzariToken& t) { return t.length == 3; }));
    EXPECT_TRUE(has([](const LzariToken& t) { return t.length == 60; }));
    EXPECT_TRUE(has([](const LzariToken& t) { return t.length > 1 && t.position == 0; }));
    EXPECT_TRUE(has([](const LzariToken& t) { return t.length > 1 && t.position == 4095; }));
    EXPECT_EQ(tokens.front().length, 60u); // the leading blanks come from the initial ring
    EXPECT_EQ(Decode(PackLzari(data)), data);
}

TEST_F(LzariTest, HandCheckedStreams)
{
    struct Case { const char* name; std::string packed; std::string decoded; };
    const Case cases[] = {
        // "A" is code 65, symbol 66 of 314 equally likely ones: the interval
        // [103521, 103939) of 0x20000, sent as 1100101 01 and seven 0 pad bits.
        {"one literal", Bytes({1, 0, 0, 0, 0xCA, 0x80}), "A"},
        // Code value 103938, the top of "A"'s interval, then only 1-bits: the
        // raised "A" has swapped places with code 0 and is now symbol 1,
        // which is what all further 1-bits select.
        {"raised code takes the lower symbol", Bytes({3, 0, 0, 0, 0xCB, 0x01, 0x7F}), "AAA"},
        // No stream at all: every bit reads as 1, the top of the range,
        // symbol 1, which stays code 0.
        {"stream cut before its first bit", Bytes({5, 0, 0, 0}), std::string(5, '\0')},
        {"zero length: nothing after the header is read", Bytes({0, 0, 0, 0, 0xFF, 0x12}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(c.packed), c.decoded) << c.name;
    EXPECT_EQ(PackLzari("A"), cases[0].packed);
}

TEST_F(LzariTest, HandMadeMatches)
{
    using T = LzariToken;
    struct Case { const char* name; std::uint32_t declared; std::vector<T> tokens; std::string decoded; };
    const Case cases[] = {
        {"first match copies the initial blanks", 60, {T::Match(60, 0)}, std::string(60, ' ')},
        {"first match from the oldest blank", 60, {T::Match(60, 4035)}, std::string(60, ' ')},
        {"match over its own output repeats the last byte", 11, {T::Literal('x'), T::Match(10, 0)},
         std::string(11, 'x')},
        {"match over its own output repeats a pair", 9, {T::Literal('a'), T::Literal('b'), T::Match(7, 1)},
         "ababababa"},
        {"last match is copied whole past the declared length", 2, {T::Literal('q'), T::Match(60, 0)},
         std::string(61, 'q')},
    };
    for (const Case& c : cases) EXPECT_EQ(Decode(PackLzariTokens(c.declared, c.tokens)), c.decoded) << c.name;
}

TEST_F(LzariTest, MatchesAtEveryKindOfDistance)
{
    // Near matches overlap their own output and repeat it; far ones copy
    // several bytes at a time. Each is followed by literals and another
    // match, so that a copy that wrote past its end would show.
    std::vector<LzariToken> prefix;
    for (char c : RandomBytes(5000, 21)) prefix.push_back(LzariToken::Literal(static_cast<std::uint8_t>(c)));
    for (std::uint32_t distance : {1u, 2u, 3u, 7u, 8u, 15u, 16u, 17u, 31u, 32u, 33u, 100u, 4095u, 4096u}) {
        for (std::uint32_t length : {3u, 15u, 16u, 17u, 31u, 32u, 33u, 59u, 60u}) {
            std::vector<LzariToken> tokens = prefix;
            tokens.push_back(LzariToken::Match(length, distance - 1));
            tokens.push_back(LzariToken::Literal('#'));
            tokens.push_back(LzariToken::Match(length, distance - 1));
            const std::string packed = PackLzariTokens(static_cast<std::uint32_t>(5001 + 2 * length), tokens);
            const std::string decoded = Decode(packed);
            ASSERT_EQ(decoded, lzari_reference::Decode(packed)) << "distance " << distance << ", length " << length;
            ASSERT_EQ(decoded.size(), 5001 + 2 * length);
        }
    }
}

TEST_F(LzariTest, OutputWrittenInPiecesJoinsUp)
{
    // The output goes out 64 KiB at a time: matches that run over the end of
    // a piece, and matches that reach back across it, must come out as the
    // plain algorithm writes them, also where the declared length ends at or
    // near the end of a piece.
    constexpr std::uint32_t Piece = 1 << 16;
    const std::string bytes = RandomBytes(3 * Piece, 22);
    for (std::uint32_t declared : {Piece - 1, Piece, Piece + 1, 3 * Piece - 30, 3 * Piece + 5}) {
        std::vector<LzariToken> tokens;
        std::uint32_t produced = 0;
        std::uint32_t k = 0;
        while (produced < declared) {
            // Literals up to just before the end of a piece, then matches
            // from the far end of the ring and from close by across it.
            const std::uint32_t intoPiece = produced % Piece;
            const bool nearEnd = intoPiece >= Piece - 50 || (produced >= Piece && intoPiece < 200);
            if (!nearEnd) {
                tokens.push_back(LzariToken::Literal(static_cast<std::uint8_t>(bytes[k++ % bytes.size()])));
                produced += 1;
            } else {
                const std::uint32_t length = 20 + produced % 41;
                tokens.push_back(LzariToken::Match(length, produced % 2 ? 4095 : 16 + produced % 64));
                produced += length;
            }
        }
        const std::string packed = PackLzariTokens(declared, tokens);
        ASSERT_EQ(Decode(packed), lzari_reference::Decode(packed)) << "declared " << declared;
    }
}

TEST_F(LzariTest, HalvingAtTheThresholdKeepsEncoderAndDecoderInStep)
{
    // 314 symbols of frequency 1 make a total of 314; after 32453 more raises
    // it is 32767 and the next raise halves first: "b" (2) becomes 1, "c" (3)
    // becomes 2, every 1 stays 1. The symbols after it are coded with the
    // halved model, so any other rounding decodes different bytes.
    std::string data = "bcc" + std::string(32450, 'a') + "dbcebcfbbccge";
    data += RandomBytes(500, 3);
    std::vector<LzariToken> tokens;
    for (char c : data) tokens.push_back(LzariToken::Literal(static_cast<std::uint8_t>(c)));
    EXPECT_EQ(Decode(PackLzariTokens(static_cast<std::uint32_t>(data.size()), tokens)), data);
}

TEST_F(LzariTest, AnyInputDecodesAsThePlainAlgorithmDoes)
{
    // Streams that no encoder made drive the coder into every corner; the
    // decoder must still follow the algorithm bit for bit.
    std::mt19937 rng(11);
    std::vector<std::string> inputs = {Bytes({9, 0, 0, 0}) + std::string(50, '\0'),
                                       Bytes({200, 0, 0, 0}) + std::string(50, '\xFF'),
                                       PackLzari(Text(5000, 12)), PackLzari(RandomBytes(40000, 13))};
    inputs.push_back(inputs[2].substr(0, 900));
    for (int i = 0; i < 150; ++i) {
        const std::string stream = RandomBytes(rng() % 3000, static_cast<unsigned>(i));
        const auto limit = std::min<std::uint64_t>(30000, LZARI::MaxDecodedLength(stream.size() + 4) + 1);
        const auto length = static_cast<std::uint32_t>(rng() % limit);
        inputs.push_back(Bytes({length & 0xFF, (length >> 8) & 0xFF, 0, 0}) + stream);
    }
    for (const std::string& packed : inputs) {
        ASSERT_EQ(Decode(packed), lzari_reference::Decode(packed)) << packed.size() << " bytes in";
    }
}

TEST_F(LzariTest, CutStreamStillYieldsTheDeclaredLength)
{
    const std::string data = Text(3000, 9);
    const std::string packed = PackLzari(data);
    const std::string decoded = Decode(packed.substr(0, packed.size() / 2));
    EXPECT_GE(decoded.size(), data.size());
    EXPECT_LT(decoded.size(), data.size() + 60);
    EXPECT_EQ(decoded.substr(0, 1000), data.substr(0, 1000)); // coded well before the cut
    EXPECT_NE(decoded, data);
}

TEST_F(LzariTest, DeclaredLengthBeyondWhatTheInputCanCodeIsRefused)
{
    const std::string page = "<!DOCTYPE html><html><body>Please log in</body></html>\n";
    const std::string tenOnes = std::string(10, '\xFF');
    const auto bound = static_cast<std::uint32_t>(LZARI::MaxDecodedLength(14));
    const auto le = [](std::uint32_t n) { return Bytes({n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF, n >> 24}); };
    struct Case { const char* name; std::string packed; };
    const Case cases[] = {
        {"a captive portal's page declares 1.3 GB", page},
        {"FF FF FF FF declares 4 GiB", Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"one byte past the bound", le(bound + 1) + tenOnes},
    };
    for (const Case& c : cases) {
        WriteFile(in, c.packed);
        LZARI lzari;
        testing::internal::CaptureStdout();
        try {
            lzari.UnpackFile(in, out);
            ADD_FAILURE() << "no exception: " << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Length Error") << c.name;
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nLength Error\n") << c.name;
        EXPECT_FALSE(lzari.OutputWriteFailed()) << c.name;
        EXPECT_EQ(ReadFile(out), "") << c.name << ": nothing decoded";
    }
    // At the bound itself the stream decodes: all 1-bits select code 0, whose
    // frequency rises fastest, which is the cheapest output there is.
    EXPECT_EQ(Decode(le(bound) + tenOnes), std::string(bound, '\0'));
}

TEST_F(LzariTest, ShortHeaderFailsWithReadError)
{
    for (const std::string& packed : {std::string(), Bytes({1}), Bytes({1, 0, 0})}) {
        WriteFile(in, packed);
        WriteFile(out, "old content");
        const int files = OpenFileCount();
        LZARI lzari;
        testing::internal::CaptureStdout();
        try {
            lzari.UnpackFile(in, out);
            ADD_FAILURE() << "no exception for " << packed.size() << " bytes";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Read Error");
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nRead Error\n");
        EXPECT_EQ(OpenFileCount(), files) << "both files are closed";
        EXPECT_TRUE(std::filesystem::exists(out));
        EXPECT_EQ(ReadFile(out), "");
    }
}

TEST_F(LzariTest, FilesThatCannotBeOpened)
{
    WriteFile(in, PackLzari("payload"));
    const int files = OpenFileCount();
    {
        LZARI lzari;
        EXPECT_FALSE(lzari.UnpackFile(dir / "missing.td1", out));
        EXPECT_TRUE(std::filesystem::exists(out)) << "the output is created before the input is known missing";
        EXPECT_EQ(ReadFile(out), "");
    }
    {
        LZARI lzari;
        EXPECT_FALSE(lzari.UnpackFile(in, dir / "no-such-folder/ndata.td2"));
    }
    {
        LZARI lzari;
        EXPECT_FALSE(lzari.UnpackFile(dir.path(), out)) << "a folder is no input file";
    }
    EXPECT_EQ(OpenFileCount(), files);
}

TEST_F(LzariTest, NamesMatchIgnoringCase)
{
    WriteFile(in, PackLzari("payload"));
    WriteFile(out, "old");
    LZARI lzari;
    EXPECT_TRUE(lzari.UnpackFile(dir / "NDATA.TD1", dir / "NData.td2"));
    EXPECT_EQ(ReadFile(out), "payload");
    EXPECT_FALSE(std::filesystem::exists(dir / "NData.td2"));
}

TEST_F(LzariTest, FullDiskFailsTheDecode)
{
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    WriteFile(in, PackLzari(Text(1000, 4)));
    LZARI lzari;
    testing::internal::CaptureStdout();
    EXPECT_THROW(lzari.UnpackFile(in, "/dev/full"), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nWrite Error\n");
}

TEST_F(LzariTest, TwoObjectsDecodeAtOnce)
{
    const std::string a = Text(300000, 5);
    const std::string b = RandomBytes(200000, 6);
    WriteFile(dir / "a.td1", PackLzari(a));
    WriteFile(dir / "b.td1", PackLzari(b));
    const auto decode = [&](const char* name) {
        auto lzari = std::make_unique<LZARI>();
        lzari->UnpackFile(dir / (std::string(name) + ".td1"), dir / (std::string(name) + ".td2"));
    };
    std::thread first(decode, "a");
    std::thread second(decode, "b");
    first.join();
    second.join();
    EXPECT_EQ(ReadFile(dir / "a.td2"), a);
    EXPECT_EQ(ReadFile(dir / "b.td2"), b);
}
