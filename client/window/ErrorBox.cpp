/*
 * Turns an exception into the error box's text by rethrowing it and matching its type, and logs
 * the error before showing the box.
 */
#include "window/ErrorBox.h"

#include "platform/IniFile.h"
#include "platform/Log.h"
#include "platform/Text.h"
#include "platform/Wallpaper.h"
#include "window/FileCreateError.h"
#include "window/ProductName.h"

#include <QMessageBox>

#include <cstring>
#include <system_error>

namespace {

QString SystemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString ErrorBoxText(std::exception_ptr error)
{
    try {
        // Rethrowing is how the type inside an exception_ptr is examined; the first catch that
        // matches picks the text.
        std::rethrow_exception(error);
    } catch (const platform::IniWriteError& e) {
        const QString file = platform::text::ToQString(e.File());
        // A system error of 0 means the system gave no reason, so the text ends without one.
        if (e.SystemError() == 0) return QStringLiteral("无法写入设置文件“%1”。").arg(file);
        return QStringLiteral("无法写入设置文件“%1”：%2")
            .arg(file, SystemReason(e.SystemError()));
    } catch (const FileCreateError& e) {
        return QStringLiteral("无法创建文件“%1”。").arg(platform::text::ToQString(e.File()));
    } catch (const platform::WallpaperError&) {
        return QStringLiteral("无法设置桌面壁纸。");
    } catch (const std::system_error& e) {
        return QStringLiteral("操作未能完成：%1")
            .arg(QString::fromLocal8Bit(e.code().message().c_str()));
    } catch (...) {
        // The program's own text of any other error is not the user's
        // language; it is in the log line.
        return QStringLiteral("操作未能完成。");
    }
}

void ShowErrorBox(QWidget* parent, const char* action, std::exception_ptr error)
{
    // The log line is written before the modal box blocks, so the full error text is kept whatever
    // the user does with the box.
    qCWarning(platform::log::App) << action << "failed:" << platform::log::ExceptionText(error);
    QMessageBox::critical(parent, ProductName(), ErrorBoxText(error));
}
