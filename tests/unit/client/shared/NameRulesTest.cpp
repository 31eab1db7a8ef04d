#include "shared/NameRules.h"

#include "shared/Globals.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

TEST(NameRules, LastUrlSegment)
{
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/corvale/pics/a.jpg", "a.jpg"},
        {"plain.jpg", "plain.jpg"},
        {"http://h/dir/", ""},
        {"", ""},
        {"http://h//x//y.png", "y.png"},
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
