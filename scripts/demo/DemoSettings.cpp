// Points a demo program folder's settings file at the demo content server
// that scripts/run started: the two catalogue URLs (DB/URL, DB/URL1) and the
// update description's URL (main/url) name BASE_URL. The file's other keys
// (window, sound, skin, cache folder) are kept; a missing file is created.
// Usage: mirvex_demo_settings SETTINGS_FILE BASE_URL
#include "platform/IniFile.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SETTINGS_FILE BASE_URL\n", argv[0]);
        return 2;
    }
    std::string base = argv[2];
    while (!base.empty() && base.back() == '/') base.pop_back();
    try {
        platform::IniFile settings(argv[1]);
        settings.WriteString("DB", "URL", base + "/corvale/ndata.rar");
        settings.WriteString("DB", "URL1", base + "/corvale/adata.rar");
        settings.WriteString("main", "url", base + "/corvale/dt.rar");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mirvex_demo_settings: %s\n", e.what());
        return 1;
    }
    return 0;
}
