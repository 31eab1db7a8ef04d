#include "Log.h"

#include <exception>

namespace platform::log {

// Each category is built on first use and never destroyed (see the header).
#define MIRVEX_LOG_CATEGORY(Function, Name)                                      \
    const QLoggingCategory& Function()                                           \
    {                                                                            \
        static const auto& c = *new QLoggingCategory(Name);                      \
        return c;                                                                \
    }

MIRVEX_LOG_CATEGORY(Http, "mirvex.http")
MIRVEX_LOG_CATEGORY(Db, "mirvex.db")
MIRVEX_LOG_CATEGORY(Pictures, "mirvex.pictures")
MIRVEX_LOG_CATEGORY(Music, "mirvex.music")
MIRVEX_LOG_CATEGORY(News, "mirvex.news")
MIRVEX_LOG_CATEGORY(Update, "mirvex.update")
MIRVEX_LOG_CATEGORY(Updater, "mirvex.updater")
MIRVEX_LOG_CATEGORY(App, "mirvex.app")

#undef MIRVEX_LOG_CATEGORY

QString ExceptionText(std::exception_ptr error)
{
    if (!error) return QStringLiteral("no exception");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("an exception that is not a std::exception");
    }
}

} // namespace platform::log
