// What a name taken from the catalogue or a URL may be before a file is
// named after it: one plain name that stays inside its folder.
#pragma once

#include <string>
#include <string_view>

// The text after the last "/" of a URL; the whole text when it has none.
std::string LastUrlSegment(std::string_view url);

// A name part taken from the catalogue must stay one plain name: no
// separator, which would lead out of its folder, and no control character,
// which no file name should carry. "" and the dot names pass: callers put
// them behind a prefix of their own.
bool IsPlainNamePart(std::string_view part);

// The name of a cache file taken from the catalogue: `prefix` (the worker's
// own part: database, table, row ID) followed by the URL's last segment. ""
// when the segment would not keep the name a plain name part.
std::string CacheNameFromUrl(std::string_view prefix, std::string_view url);
// A whole file name that stays inside its folder: a plain name part other
// than "", "." and "..".
bool IsPlainFileName(std::string_view name);

// True when `path` names a cache file: CacheFolder with a separator added
// when it lacks one (where the picture workers put their files), or
// CacheFolder exactly as stored (where the song workers put theirs),
// followed by a plain name part other than "", "." and "..". A local path
// recorded in a catalogue counts as a cached file only then.
bool IsInCacheFolder(std::string_view path);
