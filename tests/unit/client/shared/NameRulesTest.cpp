#include "shared/NameRules.h"

#include "shared/Globals.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>

// The segment follows the last "/" after the authority; user name,
// password, host and port never give one. A URL without a "/" after its
// authority names no file.
TEST(NameRules, LastUrlSegment)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"http://h/corvale/pics/a.jpg", "a.jpg"},
        {"plain.jpg", "plain.jpg"},
        {"http://h/dir/", ""},
        {"", ""},
        {"http://h//x//y.png", "y.png"},
        {"http://h/s/b.mp3?x=1", "b.mp3?x=1"},
        {"http://h/p.php?f=a/b.jpg", "b.jpg"},
        {"http://h?d/x.jpg", "x.jpg"},
        {"http://h/img/pic@2x.jpg", "pic@2x.jpg"},
        {"http://u:p@h/img/pic@2x.jpg", "pic@2x.jpg"},
        {"http://u1:Zq7/Xk9@127.0.0.1:8082/a.jpg", "a.jpg"},
        {"http://[::1]:8080/a.jpg", "a.jpg"},
        {"HTTP://h/A.JPG", "A.JPG"},
        {"http://su:Zq7%40Xk9@127.0.0.1:8080", std::nullopt},
        {"http://su:Zq7%40Xk9@127.0.0.1:8080?x.jpg", std::nullopt},
        {"http://su:Zq7%40Xk9@127.0.0.1:8080#x.jpg", std::nullopt},
        {"http://u1:Zq7/Xk9@127.0.0.1:8082", std::nullopt},
        {"http://u1:Zq7/Xk9@127.0.0.1:8082?x.jpg", std::nullopt},
        {"http://h", std::nullopt},
        {"http://[::1]:8080", std::nullopt},
        {"http://", std::nullopt},
    };
    for (const auto& [url, segment] : cases) EXPECT_EQ(LastUrlSegment(url), segment) << url;
}

TEST(NameRules, IsInCacheFolderTakesOnlyEntriesDirectlyInsideIt)
{
    const std::string saved = CacheFolder;
    struct Case { const char* folder; const char* path; bool inside; };
    const Case cases[] = {
        {"/c/cache/", "/c/cache/ndatapic_new1sea.jpg", true},
        {"/c/cache", "/c/cache/ndatapic_new1sea.jpg", true}, // a setting without the separator
        {"/c/cache", "/c/cachendata12b.mp3", true},          // a song beside it, as the song workers name it
        {"/c/cache/", "/c/cachendata12b.mp3", false},
        {"/c/cache", "/c/cachex/y.jpg", false},
        {"/c/cache", "/c/cache", false},
        {"/c/cache/", "/c/cache/sub/x.jpg", false},
        {"/c/cache/", "/c/cache/../etc/passwd", false},
        {"/c/cache/", "/c/cache/..", false},
        {"/c/cache/", "/c/cache/", false},
        {"/c/cache/", "/c/cachex/y.jpg", false},
        {"/c/cache/", "/any/path.jpg", false},
        {"/c/cache/", "", false},
        {"", "/any/path.jpg", false},
    };
    for (const Case& c : cases) {
        CacheFolder = c.folder;
        EXPECT_EQ(IsInCacheFolder(c.path), c.inside) << c.folder << " " << c.path;
    }
    CacheFolder = saved;
}
