// Builds catalogue databases for tests and the demo content: an SQLite file
// with the table pic_new and the given rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// One row of pic_new. A column left nullopt is NULL in the database; the
// local paths start out NULL (not downloaded).
struct CatalogueRow {
    std::int64_t ID = 0;
    std::optional<std::string> T1 = "";
    std::optional<std::string> T2 = "";
    std::optional<std::string> T3 = "";
    std::optional<std::string> KT = "";
    std::optional<std::string> URLT = "";
    std::optional<std::string> LCLT;
    std::optional<std::string> UMP3 = "";
    std::optional<std::string> LMP3;

    bool operator==(const CatalogueRow&) const = default;
};

// A row of the category `t1`, `t2` with nothing else set.
CatalogueRow CategoryRow(std::int64_t id, std::optional<std::string> t1, std::optional<std::string> t2);

// Creates the database file `path` (replacing any file there) holding the
// table pic_new (ID INTEGER PRIMARY KEY, then T1, T2, T3, KT, URLT, LCLT,
// UMP3, LMP3 as TEXT) with `rows`. Throws std::runtime_error on failure.
void BuildCatalogue(const std::string& path, const std::vector<CatalogueRow>& rows);

// The rows of pic_new in the database file `path`, by ascending ID; waits up
// to 10 s for another connection's write to end. Throws std::runtime_error
// when the file or the table cannot be read.
std::vector<CatalogueRow> ReadCatalogue(const std::string& path);

// The file change counter in the header of the database file `path`: SQLite
// adds one for every transaction that changed the file. It is read with a
// plain descriptor, and closing any descriptor of a file drops the process's
// locks on it: call it only while no connection of the process is using the
// file. Throws std::runtime_error when the header cannot be read.
std::uint32_t ChangeCounter(const std::string& path);

} // namespace testsupport
