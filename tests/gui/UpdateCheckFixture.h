// The update check on the real window for tests: started by the first idle
// through the window's services with a test key and no start delay, against
// nginx with real description files, until the thread has freed itself.
#pragma once

#include "BuildConfig.h"
#include "ContentServer.h"
#include "FormFixture.h"
#include "LogCapture.h"
#include "platform/Signature.h"

#include <cctype>
#include <memory>
#include <string>
#include <vector>

namespace guitest {

// A version of the updater newer than the one built with the program.
inline constexpr int NewerUpdater = buildconfig::UpdaterVersion + 1;

bool IsExecutable(const std::string& path);
// A small program file, its bytes the same for the same seed.
std::string Program(unsigned seed);
// Compares file contents without printing them.
::testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected);

// A test name from a case's description (`what`): its letters and digits.
template <class Info>
std::string CaseName(const Info& info)
{
    std::string name;
    bool upper = true;
    for (const char c : std::string(info.param.what)) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

class UpdateCheckTest : public FormTest {
protected:
    // Settings that name the cache folder (so the window itself writes
    // nothing) and the description's URL on the test's server.
    UpdateCheckTest();

    // The description the server publishes; "@" stands for the server's base
    // URL. A description holds section [main]: it goes first unless the text
    // begins with it.
    void Publish(const std::string& description) const;
    void PublishAsIs(const std::string& reply) const;
    std::string Base() const;
    // The text with every "@" replaced by the server's base URL.
    std::string Fill(const std::string& text) const;
    // The signature of a program file as `role` at `version`.
    static std::string Signature(const std::string& bytes, const platform::signature::KeyPair& by,
                                 platform::signature::ProgramRole role, int version);

    // One pass, started by the window's first idle (the window is made
    // unless the test made it); waits until the thread has freed itself.
    void RunPass();
    // The next start of the program: the window goes, a new one is made, and
    // its first idle runs a pass as RunPass does; then both catalogues are
    // downloaded for real from the URLs that window read. Waits until all
    // three have ended.
    void RunSecondStart();

    // The targets requested, in order, once there are at least `atLeast`.
    std::vector<std::string> Targets(std::size_t atLeast = 1) const;

    bool Logged(const std::vector<std::string>& fragments) const;

    testsupport::ContentServer server;
    testsupport::LogCapture log;
    platform::signature::KeyPair key = platform::signature::MakeKeyPair();
    std::string trustedKey = key.PublicKey;
    std::unique_ptr<TFormMain> form;
};

} // namespace guitest
