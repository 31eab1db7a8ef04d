#include "shared/Globals.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

TEST(Globals, FixedValuesAndDefaultUrls)
{
    EXPECT_EQ(ClientVersion, 1005);
    EXPECT_EQ(MessageServerPort, 7539);
    EXPECT_FALSE(MessageServerHost.empty());
    for (const auto& [url, path] : {std::pair{DefaultNDataUrl(), "/corvale/ndata.rar"},
                                    std::pair{DefaultADataUrl(), "/corvale/adata.rar"},
                                    std::pair{DefaultUpdateUrl(), "/corvale/dt.rar"}}) {
        EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
        EXPECT_EQ(url.substr(url.size() - std::string(path).size()), path) << url;
        EXPECT_EQ(url.find("//corvale"), std::string::npos) << url;
    }
}

TEST(Globals, AppFolderIsTheExecutablesFolder)
{
    EXPECT_TRUE(InitAppFolder());
    ASSERT_FALSE(AppFolder.empty());
    EXPECT_EQ(AppFolder.back(), '/');
    EXPECT_TRUE(testsupport::ReadFile(AppFolder + "GlobalsTest").size() > 0);
}
