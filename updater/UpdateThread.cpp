#include "UpdateThread.h"

#include "CommandLine.h"
#include "UnitMain.h"
#include "platform/Log.h"
#include "platform/Process.h"
#include "platform/SingleInstance.h"
#include "platform/Tick.h"

#include <QString>

#include <cerrno>
#include <cstring>
#include <thread>

std::string NewProgramPath;

namespace {

// The main program's single-copy guard: taken while it runs.
constexpr std::string_view MainProgramGuard = "_mir_vex_pro_";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// A new program that was not put in place is removed, so that the next start
// of the program does not hand it over again; the name of the program file
// itself stays, whatever it holds. One line says why and what became of it.
void DropNewProgram(const std::string& source, const std::string& target, const std::string& refusal)
{
    namespace files = platform::files;
    std::string outcome = "nothing replaced";
    if (files::Resolve(source) != files::Resolve(target)) {
        if (files::RemoveEntry(source))
            outcome = "removed, nothing replaced";
        else if (errno != ENOENT)
            outcome = std::string("nothing replaced; it cannot be removed: ") + std::strerror(errno);
    }
    qCWarning(platform::log::Updater).noquote()
        << "new program" << Q(source) << Q(refusal) << "-" << Q(outcome);
}

// Starts what stands under the program's name: the new program once it is
// in place, else the one that was there.
void StartProgram(const std::string& target, bool replaced)
{
    // The file keeps the spelling of the program file it replaced.
    const std::string program = platform::files::Resolve(target);
    const auto started = platform::process::Start(program);
    if (!started)
        qCWarning(platform::log::Updater).noquote()
            << (replaced ? "cannot start the new program" : "cannot start the program") << Q(program)
            << ":" << Q(started.Error);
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
    // While the main program still runs the new one stays for the next start.
    if (WaitForMainProgramToEnd()) {
        const auto installed = platform::files::InstallProgram(source, target);
        if (!installed) DropNewProgram(source, target, installed.Refusal);
        StartProgram(target, static_cast<bool>(installed));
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
