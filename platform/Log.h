#pragma once
// Logging categories, one per area. Every error the program swallows on
// purpose leaves one line with its reason through one of these:
//
//     qCWarning(platform::log::Db) << "cannot open" << file << ":" << reason;
//
// The lines go to stderr as Qt's standard diagnostics; QT_LOGGING_RULES
// filters them (for example "mirvex.*.debug=true" or "mirvex.http=false").
// The categories are never destroyed, so detached workers can still log
// while the process exits.
//
// Text that came from the network (answers, names, URLs, server messages,
// paths built from such names) goes into a line only through Escaped:
//
//     qCWarning(platform::log::News) << "answer:" << platform::log::Escaped(answer);
//
// It is also the one way a URL goes into a line, alone or inside another
// text: no URL's user name and password get past it.
//
//     qCWarning(platform::log::Music) << "song" << platform::log::Escaped(url) << "not downloaded";
#include <QDebug>
#include <QLoggingCategory>
#include <QString>

#include <exception>
#include <string>
#include <string_view>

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

// The user name and password of the URL that begins at the first "://" of
// `url`, with the "@" after them; empty when it carries none, or the text
// holds no "://". The URL may stand alone or inside running text; what is
// left names the host a request to it goes to, as libcurl reads it:
// - The authority's first word runs to the first "/", "?", "#", blank or
//   control character. When that word is a host (a name, or an IPv6
//   literal in brackets) with an optional ":" and decimal port, and no
//   blank or control character ends it, there is no user info: an "@" in
//   the path, query or fragment ("http://h/pic@2x.jpg") is none.
// - Otherwise the user info runs to the first "@" after which the next
//   word holds no "@". It may hold "/", "?", "#", blanks and control
//   characters: a password written unencoded ("http://u:a/b@h/").
// - A host word that a blank or control character ends (perhaps after
//   closing punctuation) is followed by running text: a later "@" ends a
//   user info only when a ":" stands between the blank and it ("see
//   http://h or write to bob@h2" keeps every word).
// It never reaches into the next URL of the text (the next "://").
std::string_view UserInfo(std::string_view url);

// A text for a log line: every URL in it without its user name and password
// (each "://" begins one), and every character that could end the line or
// steer the terminal written as an escape: C0 controls as \n, \r, \t or
// \x1b, DEL as \x7f, C1 controls as \u009b, a backslash as \\, and each
// byte that is not part of valid UTF-8 as \xNN. Everything else, Chinese
// included, stays as it is. Streamed into a line without quotes.
struct EscapedText {
    std::string Text;
};
EscapedText Escaped(std::string_view text);
EscapedText Escaped(const char* text);
EscapedText Escaped(const QString& text);
QDebug operator<<(QDebug debug, const EscapedText& text);

} // namespace platform::log
