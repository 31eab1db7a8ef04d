// Qt's Chinese catalogue: the standard buttons of dialogs and message boxes
// speak Chinese once it is loaded.
#include "platform/Translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

TEST(Translations, TheStandardButtonsSpeakChinese)
{
    ASSERT_TRUE(platform::LoadChineseTranslations());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("确定"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
}
