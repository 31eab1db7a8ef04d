// What a name taken from the catalogue or a URL may be before a file is
// named after it: one plain name that stays inside its folder.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text after the last "/" of a URL that follows its authority (user
// name, password, host and port: platform::log::UserInfo tells where its
// user info ends, the first "/", "?" or "#" after it ends the host), so
// that no part of the authority ever names a file. What follows the last
// "/" stays whole, a query or fragment included ("http://h/s/b.mp3?x=1"
// gives "b.mp3?x=1", the name that cache files already carry); a URL
// that ends with "/" gives "". std::nullopt when no "/" follows the
// authority: the URL names no file ("http://u:p@h:8080", "http://h?x.jpg").
// A text without "://" is all path: the text after its last "/", or the
// whole text.
std::optional<std::string> LastUrlSegment(std::string_view url);

// A name part taken from the catalogue must stay one plain name: no
// separator, which would lead out of its folder, and no control character,
// which no file name should carry. "" and the dot names pass: callers put
// them behind a prefix of their own.
bool IsPlainNamePart(std::string_view part);

// The name of a cache file taken from the catalogue: `prefix` (the worker's
// own part: database, table, row ID) followed by the URL's last segment. ""
// when the URL names no file or the segment would not keep the name a plain
// name part.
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
