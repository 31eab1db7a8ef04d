// Qt's own Simplified Chinese catalogues (package qt6-translations-l10n), so
// that the standard dialogs and message boxes speak the interface's language.
#pragma once

namespace platform {

// Installs Qt's zh_CN catalogue on the running application. Call once after
// the application object exists. False (with one log line) when the
// catalogue cannot be loaded; the dialogs then stay in English.
bool LoadChineseTranslations();

} // namespace platform
