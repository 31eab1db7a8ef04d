// The updater's error box for an exception that escapes its start-up.
#include "ShowException.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <stdexcept>

// Each case pairs an exception with the text the box must show: a std::runtime_error shows its
// message, and a thrown int, which carries no message, shows an empty text.
TEST(ShowException, ShowsTheMessageOrNothingInAnErrorBox)
{
    const struct {
        std::exception_ptr exception;
        QString text;
    } cases[] = {
        {std::make_exception_ptr(std::runtime_error("磁盘已满")), QStringLiteral("磁盘已满")},
        {std::make_exception_ptr(42), QString()},
    };
    for (const auto& c : cases) {
        QString caption, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // ShowException blocks in a modal box, so this repeating 10 ms timer answers it from
        // inside that box's event loop: ticks before a box is active do nothing, and the first
        // tick that finds one records it and accepts it.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            box->accept();
        });
        answer.start(10);
        ShowException(c.exception);
        EXPECT_EQ(caption, QCoreApplication::applicationName());
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(icon, QMessageBox::Critical);
    }
}
