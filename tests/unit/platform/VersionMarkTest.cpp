/*
 * Tests versionmark::ReadMark, which scans a file for the first whole version mark that ends
 * within a byte limit. A mark is Lead, then decimal digits, then a zero byte. Files are written
 * into a temporary folder and read back, and one test reads the mark from the built updater
 * itself. Broken marks, marks split across the 64 KiB read pieces, marks past the limit and things
 * that are not regular files are all covered.
 */
#include "platform/VersionMark.h"

#include "BuildConfig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

using platform::versionmark::Lead;
using platform::versionmark::ReadMark;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// One GiB is a limit no test file reaches.
constexpr std::uint64_t NoLimit = 1ull << 30;

std::string MarkText(const std::string& digits)
{
    // Writes the mark by hand to test ReadMark apart from MakeMark. Marks with empty, non-digit or
    // overlong digits can be built this way.
    return std::string(Lead) + digits + std::string(1, '\0');
}

// Bytes of a program around the mark, none of them zero or a lead.
std::string Filler(std::size_t size)
{
    return std::string(size, 'x');
}

} // namespace

TEST(VersionMark, TheBuiltUpdaterCarriesTheVersionItWasBuiltWith)
{
    // The updater built alongside the tests must carry exactly the version it was built with.
    EXPECT_EQ(ReadMark(MIRVEX_UPDATE_EXE, NoLimit), buildconfig::UpdaterVersion);
}

TEST(VersionMark, TheMarkAsMadeReadsBack)
{
    // MakeMark is constexpr, so the mark's bytes exist at compile time. Here it is written between
    // other bytes to show it is found inside a program.
    constexpr auto mark = platform::versionmark::MakeMark(2147483647);
    TempDir dir;
    WriteFile(dir / "update", "ELF" + std::string(mark.Bytes, sizeof mark.Bytes) + "tail");
    EXPECT_EQ(ReadMark(dir / "update", NoLimit), 2147483647);
    constexpr auto zero = platform::versionmark::MakeMark(0);
    WriteFile(dir / "update", std::string(zero.Bytes, sizeof zero.Bytes));
    EXPECT_EQ(ReadMark(dir / "update", NoLimit), 0);
}

TEST(VersionMark, OnlyAWholeMarkWithinTheLimitCounts)
{
    struct Case {
        const char* what;
        std::string content;
        std::uint64_t limit;
        std::optional<std::int32_t> version;
    };
    // The file is read in pieces of 64 KiB.
    const std::size_t piece = 64 * 1024;
    // The limit counts bytes from the file's start, and a mark must end at or before it.
    // Filler(1000) plus the four-byte mark for "5" needs a limit of at least 1000 plus that size.
    const std::vector<Case> cases = {
        {"no mark", Filler(200000), NoLimit, std::nullopt},
        {"empty file", "", NoLimit, std::nullopt},
        {"at the start", MarkText("5") + Filler(10), NoLimit, 5},
        {"at the very end", Filler(10) + MarkText("6"), NoLimit, 6},
        {"lead cut by a piece's end", Filler(piece - 5) + MarkText("17"), NoLimit, 17},
        {"digits cut by a piece's end", Filler(piece - Lead.size() - 1) + MarkText("123"), NoLimit, 123},
        {"far in", Filler(5 * piece + 77) + MarkText("4"), NoLimit, 4},
        {"the first whole mark wins", Filler(3) + MarkText("4") + MarkText("9"), NoLimit, 4},
        {"no digits, then a whole one", std::string(Lead) + "x" + MarkText("5"), NoLimit, 5},
        {"no zero byte after the digits, then a whole one", std::string(Lead) + "5x" + MarkText("6"), NoLimit, 6},
        {"a lead inside a lead", std::string(Lead) + MarkText("7"), NoLimit, 7},
        {"eleven digits", MarkText("12345678901"), NoLimit, std::nullopt},
        {"beyond a 32-bit version", MarkText("2147483648"), NoLimit, std::nullopt},
        {"a lead and digits at the end, no zero byte", Filler(9) + std::string(Lead) + "12", NoLimit, std::nullopt},
        {"beyond the limit", Filler(1000) + MarkText("5"), 1000, std::nullopt},
        {"ending at the limit", Filler(1000) + MarkText("5"), 1000 + MarkText("5").size(), 5},
        {"cut by the limit", Filler(1000) + MarkText("5"), 1000 + MarkText("5").size() - 1, std::nullopt},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "update", c.content);
        EXPECT_EQ(ReadMark(dir / "update", c.limit), c.version);
    }
}

TEST(VersionMark, WhatIsNoRegularFileCarriesNoVersion)
{
    TempDir dir;
    EXPECT_EQ(ReadMark(dir / "update", NoLimit), std::nullopt);
    EXPECT_EQ(ReadMark("", NoLimit), std::nullopt);
    // A folder is refused as not being a regular file.
    ASSERT_EQ(::mkdir((dir / "folder").c_str(), 0755), 0);
    EXPECT_EQ(ReadMark(dir / "folder", NoLimit), std::nullopt);
    // A FIFO with no writer would block a reader for good.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
    EXPECT_EQ(ReadMark(dir / "fifo", NoLimit), std::nullopt);
    // Names compare ignoring case.
    WriteFile(dir / "Update", MarkText("8"));
    EXPECT_EQ(ReadMark(dir / "update", NoLimit), 8);
}
