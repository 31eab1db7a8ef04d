// The updater's worker: waits five seconds, waits for the main program to
// end, puts the new program in place of the old one in one step and starts
// it, then closes the waiting window. It frees itself when it ends.
//
// The new program is opened once without following a link and checked and
// made executable through that descriptor (platform::files::InstallProgram).
// A new program it refuses or cannot put in place is removed, and the program
// that is there is started instead: no state of the hand-off files keeps the
// main program from starting.
#pragma once

#include "platform/Files.h"
#include "platform/Thread.h"

#include <chrono>
#include <string>

// The new main program's file, as the command line names it (relative to the
// current folder). Set once by the entry routine before the window exists.
extern std::string NewProgramPath;

// The updater's waits. Only tests pass other values than these.
struct UpdateTiming {
    // Nothing is touched before this has passed.
    std::chrono::milliseconds startDelay{5000};
    // How long and how often to look whether the main program still runs:
    // 30 seconds at most.
    platform::files::Retry mainProgramEnd{std::chrono::milliseconds(100), 300};
};

class UpdateThread : public platform::Thread {
public:
    // Starts running at once (through Thread::Create) and frees itself.
    explicit UpdateThread(UpdateTiming timing = {});

protected:
    void Execute() override;

private:
    void WaitStartDelay() const;
    bool WaitForMainProgramToEnd() const;
    void CloseMainForm();

    UpdateTiming timing_;
};
