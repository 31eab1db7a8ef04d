/*
 * Rethrows the stored exception only to read its text, then shows that text in a critical box.
 */
#include "ShowException.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

void ShowException(std::exception_ptr exception)
{
    QString message;
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& e) {
        // what() is read as locally encoded 8-bit text.
        message = QString::fromLocal8Bit(e.what());
    } catch (...) {
        // Anything else is shown with an empty message.
    }
    QMessageBox::critical(nullptr, QCoreApplication::applicationName(), message);
}
