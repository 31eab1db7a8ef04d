// Bounds how long a call on the test's thread may take, without waiting for
// it on that thread: a watching thread of its own ends the test process,
// with a line naming the call, when a call has not returned within the
// bound. A test whose calls must never block (the window's calls into the
// song player) fails at once then, instead of hanging until ctest kills it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace guitest {

class ReturnWatch {
public:
    explicit ReturnWatch(std::chrono::milliseconds bound);
    ~ReturnWatch();
    ReturnWatch(const ReturnWatch&) = delete;
    ReturnWatch& operator=(const ReturnWatch&) = delete;

    // Runs `call` on this thread, watched; `name` says what it was.
    void Run(const std::string& name, const std::function<void()>& call);

private:
    void Watch();

    const std::chrono::milliseconds bound_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string running_; // the call under way; empty between calls
    unsigned long calls_ = 0;
    bool ending_ = false;
    std::thread watcher_;
};

} // namespace guitest
