/*
 * Hands a job to the worker and reads it back whole: StartJob writes all five fields under JobLock
 * and sets JobPending, then JobEvent, and CurrentJob copies the fields together.
 */
#include "workers/ThreadBase.h"

#include "platform/Paths.h"
#include "shared/Globals.h"

void ThreadBase::StartJob(std::string_view dbFile, std::string_view tableName, std::string_view t1,
                          std::string_view t2, std::string_view t3)
{
    {
        std::lock_guard lock(JobLock);
        Busy = true;
        DbFile = platform::paths::HasFolderPart(dbFile) ? std::string(dbFile)
                                                        : AppFolder + std::string(dbFile);
        JobPending = true;
        TableName = tableName;
        T1 = t1;
        T2 = t2;
        T3 = t3;
    }
    // Set after the lock is released, so the woken worker finds every field of the job written.
    JobEvent.Set();
}

ThreadBase::Job ThreadBase::CurrentJob() const
{
    std::lock_guard lock(JobLock);
    return Job{DbFile, TableName, T1, T2, T3};
}
