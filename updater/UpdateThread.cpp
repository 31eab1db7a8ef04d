#include "UpdateThread.h"

#include "CommandLine.h"
#include "UnitMain.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "platform/Tick.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

std::string NewProgramPath;

namespace {

// The main program's single-copy guard: taken while it runs.
constexpr std::string_view MainProgramGuard = "_mir_vex_pro_";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// True when `source` can replace `target`: a regular, non-empty file that is
// not the target itself, and a target that is no folder. Logs the refusal.
bool UsableNewProgram(const std::string& source, const std::string& target)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path from = platform::files::Resolve(source);
    const fs::path to = platform::files::Resolve(target);
    const char* refusal = nullptr;
    if (target.empty() || platform::paths::FileName(target).empty())
        refusal = "names no program file to replace";
    else if (!fs::is_regular_file(from, error))
        refusal = "is missing or not a regular file";
    else if (fs::file_size(from, error) == 0)
        refusal = "is empty";
    else if (fs::equivalent(from, to, error))
        refusal = "is the program file itself";
    else if (fs::is_directory(to, error))
        refusal = "would replace a folder";
    if (!refusal) return true;
    qCWarning(platform::log::Updater).noquote()
        << "new program" << Q(source) << refusal << "- nothing replaced";
    return false;
}

// Gives `source` the execute bit, then renames it over `target` in one step,
// so that a runnable program stands under the target's name at every moment.
bool PutInPlace(const std::string& source, const std::string& target)
{
    if (!platform::files::MakeExecutable(source)) {
        qCWarning(platform::log::Updater).noquote()
            << "cannot make" << Q(source) << "executable:" << std::strerror(errno)
            << "- nothing replaced";
        return false;
    }
    if (!platform::files::ReplaceFile(source, target)) {
        qCWarning(platform::log::Updater).noquote()
            << "cannot rename" << Q(source) << "to" << Q(target) << ":" << std::strerror(errno)
            << "- nothing replaced";
        return false;
    }
    return true;
}

} // namespace

UpdateThread::UpdateThread(UpdateTiming timing) : timing_(timing)
{
    SetFreeOnTerminate(true);
    SetLogCategory(platform::log::Updater);
}

void UpdateThread::Execute()
{
    WaitStartDelay();
    const std::string source = NewProgramPath;
    const std::string target = TargetName(source);
    if (WaitForMainProgramToEnd() && UsableNewProgram(source, target) &&
        PutInPlace(source, target)) {
        // The replaced file keeps the spelling of the program file it replaced.
        const std::string program = platform::files::Resolve(target);
        if (!platform::process::Start(program))
            qCWarning(platform::log::Updater).noquote()
                << "cannot start the new program" << Q(program);
    }
    Synchronize([this] { CloseMainForm(); });
}

void UpdateThread::WaitStartDelay() const
{
    // Tick differences in unsigned 32-bit arithmetic: a wrap of the counter
    // neither ends nor stretches the wait.
    const std::uint32_t start = platform::TickCount();
    const auto delay = static_cast<std::uint32_t>(timing_.startDelay.count());
    for (std::uint32_t passed = 0; passed < delay; passed = platform::TicksSince(start))
        std::this_thread::sleep_for(std::chrono::milliseconds(delay - passed));
}

// A running program's file can be replaced on this platform, so the old
// program's end is seen through its single-copy guard: once the updater can
// take the guard, no copy of the main program runs any more. The guard is let
// go at once, before the new program starts and takes it.
bool UpdateThread::WaitForMainProgramToEnd() const
{
    for (int attempt = 1;; ++attempt) {
        const platform::SingleInstance probe(MainProgramGuard);
        switch (probe.state()) {
        case platform::SingleInstance::State::Acquired:
            return true;
        case platform::SingleInstance::State::Failed:
            qCWarning(platform::log::Updater).noquote()
                << "cannot tell whether the main program still runs:" << Q(probe.error())
                << "- going on";
            return true;
        case platform::SingleInstance::State::AlreadyRunning:
            break;
        }
        if (attempt == 1) qCInfo(platform::log::Updater) << "waiting for the main program to end";
        if (attempt >= timing_.mainProgramEnd.attempts) {
            qCWarning(platform::log::Updater) << "the main program still runs - nothing replaced";
            return false;
        }
        std::this_thread::sleep_for(timing_.mainProgramEnd.pace);
    }
}

void UpdateThread::CloseMainForm()
{
    if (FormMain) FormMain->close();
}
