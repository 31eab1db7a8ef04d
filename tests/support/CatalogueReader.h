// Another program that uses a catalogue database while the client runs: a
// python3 process with its own SQLite connection (tests/support/
// catalogue_reader.py). SQLite keeps the two programs apart only through the
// file locks that each holds on the database, so this is what sees a lock of
// the client's that has gone missing.
#pragma once

#include "ChildProcess.h"
#include "TestSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

class CatalogueReader {
public:
    // Starts reading `file` again and again (each read waits up to two
    // seconds for a lock) and returns once the first read succeeded. Throws
    // std::runtime_error when it does not start reading.
    explicit CatalogueReader(const std::string& file);
    ~CatalogueReader();
    CatalogueReader(const CatalogueReader&) = delete;
    CatalogueReader& operator=(const CatalogueReader&) = delete;

    // Stops the reads and returns the reasons of those that failed other
    // than by waiting too long for a lock ("disk I/O error", ...).
    std::vector<std::string> Stop();

    // Whether another program could begin writing `file` right now: it tries
    // once, without waiting. False while a connection of this process holds
    // the file's write lock.
    static bool CanStartWriting(const std::string& file);

    // Another program that crashes in the middle of a write to `file`: it
    // rewrites every row in one transaction, large enough for SQLite to
    // write part of it into the file, and is killed before the commit. The
    // file is left half-written with its hot journal beside it. Throws
    // std::runtime_error when the program does not get that far.
    static void CrashWhileWriting(const std::string& file);

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
};

} // namespace testsupport
