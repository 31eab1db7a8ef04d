/*
 * Tests RangeReply, which checks an HTTP reply to a byte-range request and maps each piece of its
 * body to a file offset. For every Case, Feed calls Accept with the status and headers, then hands
 * the body to Place in 7-byte chunks and writes each placement into a string standing in for the
 * file, and finally calls Finish. The parameterised test then requires one of two outcomes: the
 * exact range at its own offsets with no refusal, or a refusal whose reason holds the expected
 * fragment, with any bytes placed before it lying inside the range at their true offsets.
 */
#include "platform/RangeReply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <string>

using platform::RangeReply;

namespace {

// This is the length of the served file. It is not a multiple of 7, so the final chunk is shorter
// than the rest.
constexpr std::uint64_t FileLength = 1003;
// Passed as contentLength when the reply carries no Content-Length.
constexpr std::int64_t NoLength = -1;

// The served file: every byte tells its offset apart from its neighbours'.
std::string ServedFile()
{
    std::string data;
    // Cycling through 23 letters gives neighbouring offsets different bytes: 0 is 'a', 22 is 'w',
    // 23 is 'a' again. A body shifted by one byte therefore never matches.
    for (std::uint64_t i = 0; i < FileLength; ++i) data += static_cast<char>('a' + i % 23);
    return data;
}

struct Case {
    const char* what;
    // An end of 0 means "to the end of the file", as the computation of last in the test shows.
    std::uint32_t start, end;  // asked for
    // A length of 0 means the length was not known.
    std::uint64_t length;      // as the HEAD reported it
    long status;
    const char* contentRange;
    std::int64_t contentLength;
    // The body is data.substr(bodyFrom, bodySize), with '#' added for any part that runs past the
    // served file.
    std::uint64_t bodyFrom, bodySize; // the bytes of the served file the body carries
    const char* refusal;       // "" when the whole range arrives; else a fragment of the reason
};

// gtest uses this overload to print a parameter, so a failure names the case by its description.
void PrintTo(const Case& c, std::ostream* out) { *out << c.what; }

// What a file receives from one reply, fed to RangeReply in small chunks as
// libcurl hands a body over.
struct Received {
    std::string refusal;
    std::string file;                 // the file's bytes after the reply
    // lowest starts at UINT64_MAX and highest at 0, so a Received with highest 0 had nothing
    // placed.
    std::uint64_t lowest = UINT64_MAX; // the first and one past the last
    std::uint64_t highest = 0;         // offset anything was placed at
};

// Stops at the first refusal from Accept or Place, so out.file holds only what was placed before
// it. Finish runs only when the whole body was handed over.
Received Feed(const Case& c, const std::string& data)
{
    Received out;
    RangeReply reply(c.start, c.end, c.length);
    out.refusal = reply.Accept(c.status, c.contentRange, c.contentLength);
    if (!out.refusal.empty()) return out;
    // Pads the body when it runs past the served file. For example, bodyFrom 0 and bodySize 1100
    // add 97 '#' bytes after the 1003 real ones.
    const std::string body = data.substr(c.bodyFrom, c.bodySize) + std::string(
        c.bodyFrom + c.bodySize > data.size() ? c.bodyFrom + c.bodySize - data.size() : 0, '#');
    for (std::size_t at = 0; at < body.size(); at += 7) {
        const std::size_t size = std::min<std::size_t>(7, body.size() - at);
        RangeReply::Placement where;
        if (!reply.Place(size, where, out.refusal)) return out;
        // A placement with Count 0 covers bytes outside the range, which are skipped rather than
        // written.
        if (where.Count == 0) continue;
        if (out.file.size() < where.Offset + where.Count) out.file.resize(where.Offset + where.Count, '\0');
        // Skip counts the chunk's leading bytes that fall before the range. When a whole file
        // arrives for 200-399, the chunk at body offset 196 must yield Skip 4, Offset 200 and
        // Count 3 for the file to match.
        out.file.replace(where.Offset, where.Count, body, at + where.Skip, where.Count);
        out.lowest = std::min(out.lowest, where.Offset);
        out.highest = std::max(out.highest, where.Offset + where.Count);
    }
    // Finish runs after the last chunk so that a body shorter than announced is refused as well.
    out.refusal = reply.Finish();
    return out;
}

const Case Cases[] = {
    // Partial replies.
    {"the range asked for", 200, 399, FileLength, 206, "bytes 200-399/1003", 200, 200, 200, ""},
    {"the last range, its end cut to the file", 800, 1003, FileLength, 206, "bytes 800-1002/1003", 203, 800, 203, ""},
    {"a range to the end", 1000, 0, FileLength, 206, "bytes 1000-1002/1003", 3, 1000, 3, ""},
    {"the length not known", 0, 0xFFFFFFFFu, 0, 206, "bytes 0-1002/1003", 1003, 0, 1003, ""},
    {"no total in the reply", 200, 399, FileLength, 206, "bytes 200-399/*", 200, 200, 200, ""},
    {"without a Content-Length", 200, 399, FileLength, 206, "BYTES 200-399/1003", NoLength, 200, 200, ""},
    {"other bytes", 200, 399, FileLength, 206, "bytes 201-400/1003", 200, 201, 200, "not the range asked for"},
    {"a range ending early", 200, 399, FileLength, 206, "bytes 200-398/1003", 199, 200, 199, "not the range asked for"},
    {"a range of another file's length", 200, 399, FileLength, 206, "bytes 200-399/1004", 200, 200, 200, "of a file of 1004"},
    {"an end cut short of the file", 800, 1003, 2000, 206, "bytes 800-1002/1003", 203, 800, 203, "of a file of 1003"},
    {"no Content-Range", 200, 399, FileLength, 206, "", 200, 200, 200, "without a readable Content-Range"},
    {"a Content-Range without its total", 200, 399, FileLength, 206, "bytes 200-399", 200, 200, 200, "readable"},
    {"another unit", 200, 399, FileLength, 206, "items 200-399/1003", 200, 200, 200, "readable"},
    {"an end past the total", 200, 399, FileLength, 206, "bytes 200-1003/1003", 200, 200, 200, "readable"},
    {"a longer body announced", 200, 399, FileLength, 206, "bytes 200-399/1003", 300, 200, 300, "in a body of 300"},
    {"a longer body", 200, 399, FileLength, 206, "bytes 200-399/1003", NoLength, 200, 250, "past its range"},
    {"a shorter body", 200, 399, FileLength, 206, "bytes 200-399/1003", NoLength, 200, 150, "after 150 bytes of 200"},
    // Whole files.
    {"the whole file where a range was asked for", 200, 399, FileLength, 200, "", 1003, 0, 1003, ""},
    {"the whole file, no length anywhere", 0, 0xFFFFFFFFu, 0, 200, "", NoLength, 0, 1003, ""},
    {"the whole file asked for", 0, 0, FileLength, 200, "", 1003, 0, 1003, ""},
    {"the whole file of another length", 200, 399, 1002, 200, "", 1003, 0, 1003, "not 1002 bytes"},
    {"a whole file that goes on", 200, 399, FileLength, 200, "", NoLength, 0, 1100, "past the file's 1003 bytes"},
    {"a whole file that ends early", 200, 399, FileLength, 200, "", NoLength, 0, 900, "after 900 bytes of 1003"},
    {"a range past the file's end", 2000, 2100, FileLength, 200, "", 1003, 0, 1003, "starts past the file"},
    {"a file of unknown length ending before the range", 800, 0, 0, 200, "", NoLength, 0, 500, "ended before the range"},
};

class RangeReplyTest : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(RangeReplyTest, PlacesOnlyTheRangeAskedForAndRefusesAnythingElse)
{
    const Case& c = GetParam();
    const std::string data = ServedFile();
    const Received got = Feed(c, data);
    // The expected last byte is end capped at the file's last offset, with an end of 0 meaning no
    // cap. For example, 800-1003 gives 1002, and 1000-0 gives 1002.
    const std::uint64_t last = std::min<std::uint64_t>(c.end == 0 ? UINT64_MAX : c.end, FileLength - 1);
    if (*c.refusal == '\0') {
        EXPECT_EQ(got.refusal, "");
        // Nothing is placed before start, so the leading bytes stay as the '\0' that resize filled
        // in.
        const std::string expected = std::string(c.start, '\0') + data.substr(c.start, last + 1 - c.start);
        EXPECT_TRUE(got.file == expected) << got.file.size() << " bytes placed";
        return;
    }
    EXPECT_NE(got.refusal.find(c.refusal), std::string::npos) << got.refusal;
    // Whatever was placed before the refusal lies inside the range, each
    // byte at its own offset.
    if (got.highest == 0) return;
    EXPECT_GE(got.lowest, c.start);
    EXPECT_LE(got.highest, last + 1);
    EXPECT_TRUE(got.file.substr(got.lowest, got.highest - got.lowest) ==
                data.substr(got.lowest, got.highest - got.lowest));
}

// gtest names may hold only letters, digits and underscores, so the description is reduced to its
// alphanumeric characters.
INSTANTIATE_TEST_SUITE_P(Replies, RangeReplyTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) {
                             std::string name;
                             for (const char* p = info.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });
