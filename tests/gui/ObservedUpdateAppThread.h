// An update check for tests: no wait before its pass, the test's own trusted
// key, and a flag that tells when it has freed itself.
#pragma once

#include "workers/UpdateAppThread.h"

#include <atomic>
#include <chrono>
#include <string>
#include <utility>

class ObservedUpdateAppThread : public UpdateAppThread {
public:
    ObservedUpdateAppThread(WorkerWindow* window, std::atomic<bool>& ended, std::string key)
        : UpdateAppThread(window, std::move(key), std::chrono::milliseconds(0)), ended_(ended)
    {
    }
    ~ObservedUpdateAppThread() override { ended_ = true; }

private:
    std::atomic<bool>& ended_;
};
