// The main of every test executable: a Qt application on this (the UI)
// thread, the synchronised-call dispatcher installed, and a private runtime
// folder for lock files, so tests never meet a running copy of the program.
#include "TestSupport.h"
#include "platform/UiThread.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#if defined(__SANITIZE_THREAD__)
// Qt's libraries are not built with ThreadSanitizer, so the hand-overs inside
// them (futex-based mutexes, the thread pool's queue, the event queue) are
// invisible to it, and memory that passes between Qt's own threads (thread
// pool, file-dialog gatherer) and the UI thread through them looks
// unsynchronised. GLib, which Qt's event dispatcher and file-system code use
// on those threads, allocates through its own locks, which are just as
// invisible. Calls that Qt's libraries make into the sanitizer's
// interceptors are therefore ignored. The program's own hand-overs through
// Qt's thread pool and event queue are marked in its code (platform/HandOver.h);
// races between the program's own threads stay visible. glibc frees the
// thread-local storage of a loaded library (Qt's image plugins) that a
// finished thread set up, in a thread it later hands that memory to; the
// hand-over happens inside glibc, unseen, so those frees are ignored too.
// The song player's media back end runs threads of its own that hand data
// over through GLib's locks and their own in the same way: Qt Multimedia and
// its GStreamer plugin, GStreamer with GObject, the elements of a song's
// pipeline with their decoder and code generator, the sound outputs it tries
// (PulseAudio, JACK, OSS, ALSA) and the device monitor's video probe. The
// program's own hand-overs with its player thread go through a standard
// mutex, or are marked where they pass Qt's event queue.
extern "C" const char* __tsan_default_suppressions()
{
    return "race:_dl_deallocate_tls\n"
           "called_from_lib:libQt6Core.so.6\n"
           "called_from_lib:libQt6Gui.so.6\n"
           "called_from_lib:libQt6Widgets.so.6\n"
           "called_from_lib:libglib-2.0.so.0\n"
           "called_from_lib:libgobject-2.0.so.0\n"
           "called_from_lib:liborc-0.4.so.0\n"
           "called_from_lib:libQt6Multimedia.so.6\n"
           "called_from_lib:libgstreamermediaplugin.so\n"
           "called_from_lib:libgstreamer-1.0.so.0\n"
           "called_from_lib:libgstbase-1.0.so.0\n"
           "called_from_lib:libgstaudio-1.0.so.0\n"
           "called_from_lib:libgstpbutils-1.0.so.0\n"
           "called_from_lib:libgstplayback.so\n"
           "called_from_lib:libgstapp-1.0.so.0\n"
           "called_from_lib:libgsttag-1.0.so.0\n"
           "called_from_lib:libgstcoreelements.so\n"
           "called_from_lib:libgsttypefindfunctions.so\n"
           "called_from_lib:libgstid3demux.so\n"
           "called_from_lib:libgstaudioparsers.so\n"
           "called_from_lib:libgstmpg123.so\n"
           "called_from_lib:libmpg123.so.0\n"
           "called_from_lib:libgstaudioconvert.so\n"
           "called_from_lib:libgstaudioresample.so\n"
           "called_from_lib:libgstvolume.so\n"
           "called_from_lib:libgstautodetect.so\n"
           "called_from_lib:libgstvideo4linux2.so\n"
           "called_from_lib:libgstpulseaudio.so\n"
           "called_from_lib:libpulse.so.0\n"
           "called_from_lib:libpulsecommon-16.1.so\n"
           "called_from_lib:libgstjack.so\n"
           "called_from_lib:libjack.so.0\n"
           "called_from_lib:libgstoss4.so\n"
           "called_from_lib:libgstossaudio.so\n"
           "called_from_lib:libgstalsa.so\n"
           "called_from_lib:libasound.so.2\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// PulseAudio's client library, which the song player's GStreamer output
// loads, keeps objects for the whole process that it never frees; they are
// no leak of the program's, and the program is never called from that
// library, so no allocation of its own is matched. GLib is not listed: Qt's
// event loop runs on it, so every allocation made in an event handler has
// GLib in its stack.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libpulse.so.0\n";
}
#endif

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt's FFmpeg media back end crashes without an audio device.
    ::setenv("QT_MEDIA_BACKEND", "gstreamer", 0);
    testsupport::TempDir runtime;
    std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);

    QApplication app(argc, argv);
    platform::UiThread::Install();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
