// The worker base of the client's job-driven threads: a job of five fields
// handed over under a lock, and the event that wakes the worker for it.
#pragma once

#include "platform/Event.h"
#include "platform/Thread.h"

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

class ThreadBase : public platform::Thread {
public:
    // A job: the database file, the table and the three category values.
    struct Job {
        std::string DbFile;
        std::string TableName;
        std::string T1;
        std::string T2;
        std::string T3;
    };

    ~ThreadBase() override = default;

    // Hands a job over and wakes the worker. A bare database name (no folder
    // part) is taken from AppFolder. A second StartJob before the worker has
    // taken the first replaces it; the worker wakes once.
    void StartJob(std::string_view dbFile, std::string_view tableName, std::string_view t1,
                  std::string_view t2, std::string_view t3);

    // The current job, all five fields read together under JobLock.
    Job CurrentJob() const;

    std::atomic<bool> JobPending{false}; // a job was handed over and not yet taken up
    std::atomic<bool> Busy{false};       // the worker has a job in hand
    platform::Event JobEvent{platform::Event::Reset::Manual};

protected:
    ThreadBase() = default;

    // Guards the job fields: every write of one holds it, and the worker reads
    // them only while it holds it.
    mutable std::mutex JobLock;
    std::string DbFile;
    std::string TableName;
    std::string T1;
    std::string T2;
    std::string T3;
};
