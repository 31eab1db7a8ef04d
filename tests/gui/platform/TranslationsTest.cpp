// Qt's own texts in Simplified Chinese once the translations are loaded: the
// buttons of a message box and of the file dialogs the window uses.
#include "platform/Translations.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

TEST(Translations, QtsDialogsSpeakChinese)
{
    ASSERT_TRUE(platform::LoadChineseTranslations());
    EXPECT_TRUE(platform::LoadChineseTranslations()); // once is enough; again changes nothing

    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Qorim"), QStringLiteral("text"),
                    QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QStringLiteral("取消"));

    const std::pair<QFileDialog::AcceptMode, QString> dialogs[] = {
        {QFileDialog::AcceptOpen, QStringLiteral("打开(&O)")},
        {QFileDialog::AcceptSave, QStringLiteral("保存(&S)")},
    };
    for (const auto& [mode, accept] : dialogs) {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(mode);
        const auto* buttons = dialog.findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        EXPECT_EQ(buttons->button(mode == QFileDialog::AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save)
                      ->text(),
                  accept);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    }
}
