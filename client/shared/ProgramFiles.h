// The files the program keeps in its folder and the temporaries of their
// downloads: their names, the rule that keeps other names off them, and the
// clean-up of what a killed run left behind.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view SettingsFileName = "mirvex.xn";
// The two catalogues: the first, whose categories go on top, and the second,
// fetched in five parts.
inline constexpr std::string_view NDataFileName = "ndata.sqb";
inline constexpr std::string_view ADataFileName = "adata.sqb";
inline constexpr std::string_view CatalogueFileNames[] = {NDataFileName, ADataFileName};
// A new main program waiting for the updater, and the temporaries of the
// two program downloads.
inline constexpr std::string_view NewProgramName = "Mirvex.new";
// The new program's name as the updater is given it on its command line. The
// updater takes the entry of its current folder (the program folder) that
// this spelling resolves to (platform::files::Resolve), which is the one the
// start judges before it hands over.
inline constexpr std::string_view NewProgramArgument = "mirvex.new";
inline constexpr std::string_view NewProgramTemporary = "mirvex.etd";
inline constexpr std::string_view NewUpdaterTemporary = "update.ex~";

// The settings file's path: SettingsFileName in the program folder.
std::string SettingsFile();

// The updater's file name in the program folder ("update" with the
// platform's executable suffix).
std::string UpdaterFileName();

// The temporaries of a catalogue's install, beside it: the download
// (".td1") and the decoded file (".td2"); and the part files (".td1" and a
// digit 1 to 5) that earlier versions fetched the five ranges into, still
// removed at start and still reserved.
std::string CatalogueDownloadName(std::string_view catalogue);
std::string CataloguePartName(std::string_view catalogue, int part);
std::string CatalogueDecodedName(std::string_view catalogue);

// Whether a bare file name names, ignoring case, a file the program keeps
// in its folder: the catalogues, their temporaries and part files, SQLite's
// journal and WAL files of them, the programs (the running one, "Mirvex" and
// the updater), the update hand-off files, the settings file, and the
// temporaries of downloads. Names that come from the update description must
// not take any of them.
bool IsReservedFileName(std::string_view name);

// Removes what the downloads of a killed earlier run left behind: the
// temporaries of the catalogues and the programs in the program folder, and
// the download temporaries (the pictures' ".jmf" files included) where the
// cache files go. Run at start, before any worker exists.
void RemoveStaleDownloads();
