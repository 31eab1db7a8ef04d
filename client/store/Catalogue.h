// The catalogue as the program uses it: the table and its columns, and every
// statement the program runs on a catalogue. Callers get rows as plain
// values and hand rows back; no statement text leaves this unit.
//
// A `Catalogue` is one connection with its one statement. It takes no lock:
// it is used by one thread at a time (callers hold DbLock where they share
// one).
#pragma once

#include "store/Tsdatabase.h"

#include <optional>
#include <string>
#include <vector>

class Catalogue {
public:
    // The table that every catalogue holds.
    static constexpr const char* Table = "pic_new";

    // A first-level category (T1) and its second-level categories (T2), each
    // listed once, newest first.
    struct Category {
        std::string T1;
        std::vector<std::string> T2s;
    };

    Catalogue() = default;
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // The categories of the catalogue `dbFile`, for the category tree. The
    // connection is opened on the file for this read and closed after it,
    // without a busy time-out. Nothing when the file cannot be read or holds
    // no category; the list ends before the first category whose
    // sub-categories cannot be read or are none.
    std::optional<std::vector<Category>> ReadCategories(const std::string& dbFile);

private:
    TSDatabase Db;
    TSRecordset Rs{&Db};
};
