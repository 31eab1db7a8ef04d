#pragma once
// Logging categories, one per area. Every error the program swallows on
// purpose leaves one line with its reason through one of these:
//
//     qCWarning(platform::log::Http) << "GET" << url << "failed:" << message;
//
// The lines go to stderr as Qt's standard diagnostics; QT_LOGGING_RULES
// filters them (for example "mirvex.*.debug=true" or "mirvex.http=false").
// The categories are never destroyed, so detached workers can still log
// while the process exits.
#include <QLoggingCategory>
#include <QString>

#include <exception>

#include <string>

namespace platform::log {

const QLoggingCategory& Http();     // "mirvex.http": transfers
const QLoggingCategory& Db();       // "mirvex.db": catalogue files and SQL
const QLoggingCategory& Pictures(); // "mirvex.pictures": picture downloads, cache, viewer files
const QLoggingCategory& Music();    // "mirvex.music": songs and the player
const QLoggingCategory& News();     // "mirvex.news": the message-server client
const QLoggingCategory& Update();   // "mirvex.update": the update check
const QLoggingCategory& Updater();  // "mirvex.updater": the updater program
const QLoggingCategory& App();      // "mirvex.app": start-up, settings, files, processes

// The message of an exception for a log line: what() of a std::exception,
// else a fixed text.
QString ExceptionText(std::exception_ptr error = std::current_exception());

} // namespace platform::log
