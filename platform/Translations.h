// Qt's own Simplified Chinese translations (package qt6-translations-l10n),
// so that what Qt itself shows (the buttons of message boxes, the open and
// save dialogs) speaks the interface's language.
#pragma once

namespace platform {

// Installs Qt's zh_CN catalogue on the application; call once the
// application object exists. True when it is installed (also when an
// earlier call installed it); false, with one log line, when the catalogue
// cannot be found or read, and Qt's texts stay English.
bool LoadChineseTranslations();

} // namespace platform
