/*
 * Names the files the program keeps beside itself and the temporaries of its downloads. One list
 * of these names, built from the catalogue names, SQLite's side files, the program names and the
 * settings file, answers IsReservedFileName. RemoveStaleDownloads sweeps the temporaries from the
 * program folder and from where the cache workers write.
 */
#include "shared/ProgramFiles.h"

#include "platform/FileDownload.h"
#include "platform/Files.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "shared/Globals.h"

#include <functional>
#include <vector>

std::string SettingsFile()
{
    return AppFolder + std::string(SettingsFileName);
}

std::string UpdaterFileName()
{
    return "update" + std::string(platform::paths::ExecutableSuffix);
}

namespace {

bool EqualsAny(std::string_view name, const std::vector<std::string>& names)
{
    for (const std::string& n : names)
        if (!n.empty() && platform::text::EqualsIgnoringAsciiCase(name, n)) return true;
    return false;
}

bool EndsWithIgnoringCase(std::string_view name, std::string_view end)
{
    return name.size() >= end.size() &&
           platform::text::EqualsIgnoringAsciiCase(name.substr(name.size() - end.size()), end);
}

// The temporaries of the catalogues' installs and of the program downloads.
std::vector<std::string> InstallTemporaries()
{
    std::vector<std::string> names{std::string(NewProgramTemporary), std::string(NewUpdaterTemporary)};
    for (const std::string_view catalogue : CatalogueFileNames) {
        names.push_back(CatalogueDownloadName(catalogue));
        names.push_back(CatalogueDecodedName(catalogue));
        // Five part files per catalogue, numbered 1 to 5 after the ".td1" name.
        for (int part = 1; part <= 5; ++part) names.push_back(CataloguePartName(catalogue, part));
    }
    return names;
}

std::vector<std::string> ReservedNames()
{
    std::vector<std::string> names = InstallTemporaries();
    // SQLite keeps these beside a database it writes; the decoded file is
    // opened as one too.
    for (const std::string_view catalogue : CatalogueFileNames) {
        for (const std::string& db : {std::string(catalogue), CatalogueDecodedName(catalogue)}) {
            names.push_back(db);
            // Each catalogue and its decoded file get the three SQLite side-file names, for
            // example "ndata.sqb-wal".
            for (const char* suffix : {"-journal", "-wal", "-shm"}) names.push_back(db + suffix);
        }
    }
    const std::string suffix(platform::paths::ExecutableSuffix);
    names.push_back(platform::paths::FileName(platform::paths::ExecutablePath()));
    names.push_back("Mirvex" + suffix);
    names.push_back(UpdaterFileName());
    names.push_back(std::string(NewProgramName));
    names.push_back(std::string(SettingsFileName));
    return names;
}

// Removes the files of `folder` whose names `stale` picks.
void RemoveFiles(const std::string& folder, const std::function<bool(std::string_view)>& stale)
{
    for (const platform::files::FolderEntry& entry : platform::files::ListFolder(folder)) {
        if (entry.IsFolder || !stale(entry.Name)) continue;
        if (!platform::files::DeleteFile(folder + entry.Name))
            qCWarning(platform::log::App) << "cannot remove the unfinished download"
                                          << (folder + entry.Name).c_str();
    }
}

} // namespace

std::string CatalogueDownloadName(std::string_view catalogue)
{
    return platform::paths::ChangeExtension(catalogue, ".td1");
}

std::string CataloguePartName(std::string_view catalogue, int part)
{
    return CatalogueDownloadName(catalogue) + std::to_string(part);
}

std::string CatalogueDecodedName(std::string_view catalogue)
{
    return platform::paths::ChangeExtension(catalogue, ".td2");
}

bool IsReservedFileName(std::string_view name)
{
    // Built on the first call and never destroyed, so a worker still calling at process exit finds
    // the list intact.
    static const auto& names = *new std::vector<std::string>(ReservedNames());
    // Download temporaries are recognised by FileDownload's own rule rather than by this list.
    return EqualsAny(name, names) || platform::FileDownload::IsTemporaryName(name);
}

void RemoveStaleDownloads()
{
    const auto install = InstallTemporaries();
    // An empty AppFolder, as before InitAppFolder runs, is skipped rather than taken as a folder.
    if (!AppFolder.empty()) {
        RemoveFiles(AppFolder, [&](std::string_view name) {
            return EqualsAny(name, install) || platform::FileDownload::IsTemporaryName(name);
        });
    }
    if (CacheFolder.empty()) return;
    const std::string pictures = platform::paths::WithTrailingSeparator(CacheFolder);
    RemoveFiles(pictures, [](std::string_view name) {
        // The pictures' ".jmf" files are matched ignoring case.
        return EndsWithIgnoringCase(name, ".jmf") || platform::FileDownload::IsTemporaryName(name);
    });
    // Songs are named after the folder exactly as stored: without its
    // closing separator they lie beside it, their names led by the folder's.
    const std::string songs = platform::paths::FolderPart(CacheFolder);
    // When CacheFolder already ends in a separator, both folders are the same and the second sweep
    // is skipped.
    if (songs == pictures) return;
    // Only download temporaries whose names begin with "." followed by the cache folder's own name
    // are removed, so other hidden files beside the folder stay.
    const std::string lead = "." + platform::paths::FileName(CacheFolder);
    RemoveFiles(songs, [&lead](std::string_view name) {
        return platform::FileDownload::IsTemporaryName(name) &&
               platform::text::EqualsIgnoringAsciiCase(name.substr(0, lead.size()), lead);
    });
}
