// The catalogue as the program uses it: the table and its columns, and every
// statement the program runs on a catalogue. Callers get rows as plain
// values and hand rows back; no statement text leaves this unit.
//
// A `Catalogue` is one connection with its one statement; the workers' reads
// and writes keep it open on the file they name, and open it anew when a
// call names another file. It takes no lock: it is used by one thread at a
// time (callers hold DbLock where they share one).
#pragma once

#include "store/CatalogueWriter.h"
#include "store/Tsdatabase.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class Catalogue {
public:
    // The table that every catalogue holds.
    static constexpr const char* Table = "pic_new";
    // How long a statement on a worker's connection waits for another
    // connection's lock on the catalogue before it is refused.
    static constexpr std::chrono::milliseconds BusyTimeout{2000};

    // A first-level category (T1) and its second-level categories (T2), each
    // listed once, newest first.
    struct Category {
        std::string T1;
        std::vector<std::string> T2s;
    };
    // A row of a selection as the picture pass reads it.
    struct PictureRow {
        std::int64_t Id = 0;
        std::string Url;         // URLT
        std::string Description; // KT
        std::string LocalFile;   // LCLT
    };
    // A row with a song, as the song workers read it.
    struct SongRow {
        std::int64_t Id = 0;
        std::string IdText;    // the ID as text
        std::string Url;       // UMP3
        std::string LocalFile; // LMP3
    };
    // Where the program put the file of a row (its ID): handed back to be
    // recorded.
    struct RowFile {
        std::int64_t Id = 0;
        std::string File;
    };

    // Whether `file` may serve as a catalogue: an SQLite database that passes
    // the quick integrity check and holds the table. "" when it may, else the
    // reason why not. Uses a connection of its own; logs nothing.
    static std::string CheckFile(const std::string& file);

    Catalogue() = default;
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // The categories of the catalogue `dbFile`, for the category tree. The
    // connection is opened on the file for this read and closed after it,
    // without a busy time-out. Nothing when the file cannot be read or holds
    // no category; the list ends before the first category whose
    // sub-categories cannot be read or are none.
    std::optional<std::vector<Category>> ReadCategories(const std::string& dbFile);

    // ---- Reads of the picture scheduler ----------------------------------------
    // Both open the connection on `dbFile` with the busy time-out, unless it
    // is open on that file already, and close their statement before they
    // return: an open statement would keep the file locked for reading while
    // the workers write to it.
    // The rows of `table` whose T1 is `t1`, and T2 `t2` and T3 `t3` where
    // those are not empty, in the order the catalogue gives them.
    std::vector<PictureRow> PictureRows(const std::string& dbFile, const std::string& table,
                                        const std::string& t1, const std::string& t2,
                                        const std::string& t3);
    // The songs recorded (LMP3 not empty) in the rows whose T1 is `t1` and
    // T2 `t2`. Read from the catalogue's own table, whatever table a job
    // names.
    std::vector<std::string> CategorySongs(const std::string& dbFile, const std::string& t1,
                                           const std::string& t2);

    // ---- Reads of the song workers ------------------------------------------------
    // The rows of `table` that have a song URL (UMP3 not empty), on the
    // catalogue `dbFile` (opened as for the scheduler's reads). The statement
    // is finished before it returns. Nothing when the query fails: LastError
    // tells why.
    std::optional<std::vector<SongRow>> SongRows(const std::string& dbFile, const std::string& table);
    // SQLite's reason for the last refused statement of the connection.
    const std::string& LastError() const { return Rs.LastError(); }

    // ---- Updates: made from rows, then written as one batch ---------------------
    // The updates that record in `table` where the pictures of rows were put
    // (LCLT).
    static std::vector<CatalogueUpdate> PictureUpdates(const std::string& table,
                                                       const std::vector<RowFile>& pictures);
    // The updates that record in `table` where the songs of rows were put
    // (LMP3).
    static std::vector<CatalogueUpdate> SongUpdates(const std::string& table, const std::vector<RowFile>& songs);
    // Runs `updates` on the catalogue `dbFile` as one transaction, retried
    // while the catalogue is busy (CatalogueWriter). Logs nothing.
    CatalogueWriter::Outcome Write(const std::string& dbFile, const std::vector<CatalogueUpdate>& updates);

private:
    // Opens the connection on `dbFile` with the busy time-out, unless it is
    // open on that file already. A file that cannot be opened is not tried
    // again until another one is named: its statements fail.
    void Use(const std::string& dbFile);
    // The update of `column` to each row's file, in `table`.
    static std::vector<CatalogueUpdate> FileUpdates(const char* column, const std::string& table,
                                                    const std::vector<RowFile>& files);

    TSDatabase Db;
    TSRecordset Rs{&Db};
    std::string File; // the file Use last opened the connection on; "" when none
};
