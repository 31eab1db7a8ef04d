/*
 * Sets the background of a GNOME-like desktop by running gsettings as a child process, one step at
 * a time. An unknown desktop or a missing gsettings gives a logged warning and a quiet return.
 * Otherwise the light picture is set first, the dark picture only where the schema has that key,
 * and the centred placement last. Each step may take up to ten seconds, and the first one that
 * fails throws.
 */
#include "Wallpaper.h"

#include "Log.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>
#include <string_view>

namespace platform {

namespace {

bool GnomeLikeDesktop()
{
    // An unset variable reads as empty, which matches no known name, so the desktop counts as not
    // GNOME-like.
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const std::string_view d(desktop ? desktop : "");
    for (std::string_view known : {"GNOME", "Unity", "Budgie", "Pantheon", "ubuntu"})
        if (d.find(known) != std::string_view::npos) return true;
    qCWarning(log::App) << "wallpaper not set: the desktop" << (desktop ? desktop : "(unnamed)")
                        << "is not GNOME-like";
    return false;
}

void RunStep(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    // waitForFinished is false when the tool could not start or ran longer than ten seconds; both
    // count as a refusal, just like a crash or a non-zero exit.
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw WallpaperError("the desktop refused: " + tool.toStdString() + " "
                             + args.join(' ').toStdString());
}

// Desktops of the dark style (GNOME 42 on) show picture-uri-dark instead of
// picture-uri; older ones do not know the key, and `writable` fails there.
bool HasKey(const QString& tool, const QString& schema, const QString& key)
{
    QProcess p;
    p.start(tool, {"writable", schema, key});
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

void SetWallpaper(const std::string& file)
{
    if (!GnomeLikeDesktop()) return;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (tool.isEmpty()) {
        qCWarning(log::App) << "wallpaper not set: gsettings is not installed";
        return;
    }
    const QString uri =
        QUrl::fromLocalFile(QFileInfo(QString::fromStdString(file)).absoluteFilePath())
            .toString(QUrl::FullyEncoded);
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    RunStep(tool, {"set", schema, "picture-uri", uri});
    const QString darkKey = QStringLiteral("picture-uri-dark");
    // The dark picture is set only after the light one succeeded, so a failure there leaves the
    // light picture changed.
    if (HasKey(tool, schema, darkKey)) RunStep(tool, {"set", schema, darkKey, uri});
    RunStep(tool, {"set", schema, "picture-options", "centered"});
}

} // namespace platform
