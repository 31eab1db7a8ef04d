#include "Translations.h"

#include "Log.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace platform {

bool LoadChineseTranslations()
{
    // Installed for the life of the process, once.
    static QTranslator* installed = nullptr;
    if (installed) return true;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // "qt_zh_CN" gathers the catalogues of Qt's modules (base, multimedia).
    auto* translator = new QTranslator;
    if (!translator->load(QStringLiteral("qt_zh_CN"), folder)) {
        qCWarning(log::App) << "Qt's Chinese translations not found in" << folder
                            << "(package qt6-translations-l10n); Qt's dialogs stay English";
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

} // namespace platform
