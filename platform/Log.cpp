#include "Log.h"

#include <QDebugStateSaver>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>

namespace platform::log {

namespace {

void AppendEscape(std::string& out, const char* format, unsigned value)
{
    char escape[8];
    std::snprintf(escape, sizeof escape, format, value);
    out += escape;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at `at`, with its code point; 0
// for a byte that begins none (overlong forms, surrogates and code points
// beyond U+10FFFF included).
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t& codePoint)
{
    struct Lead {
        unsigned char first, last; // the lead bytes of this length
        std::size_t length;
        unsigned char bits;        // the code point's bits in the lead byte
        char32_t lowest;           // below it, the form is overlong
    };
    static constexpr Lead Leads[] = {
        {0xC2, 0xDF, 2, 0x1F, 0x80}, {0xE0, 0xEF, 3, 0x0F, 0x800}, {0xF0, 0xF4, 4, 0x07, 0x10000}};
    const auto lead = static_cast<unsigned char>(text[at]);
    const Lead* kind = nullptr;
    for (const Lead& l : Leads)
        if (lead >= l.first && lead <= l.last) kind = &l;
    if (!kind) return 0;
    const std::size_t length = kind->length;
    const char32_t lowest = kind->lowest;
    codePoint = lead & kind->bits;
    if (text.size() - at < length) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(text[at + i]);
        if (!IsContinuation(c)) return 0;
        codePoint = (codePoint << 6) | (c & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    if (codePoint < lowest || codePoint > 0x10FFFF || surrogate) return 0;
    return length;
}

void AppendAscii(std::string& out, unsigned char c)
{
    switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    case '\\': out += "\\\\"; return;
    default: break;
    }
    if (c < 0x20 || c == 0x7F)
        AppendEscape(out, "\\x%02x", c);
    else
        out += static_cast<char>(c);
}

} // namespace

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

namespace {

bool IsBlankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7F; }

// The characters of a host name as libcurl takes them in a URL, with
// percent escapes and 8-bit text (internationalised names).
bool IsHostCharacter(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~' || c == '%' || c >= 0x80;
}

// Hexadecimal digits, ":" and "." of the address, and a zone ("%25eth0").
bool IsIpv6Character(unsigned char c) { return c == ':' || IsHostCharacter(c); }

// Punctuation that may close a sentence or a bracket right after a URL in
// running text.
bool IsClosingPunctuation(char c)
{
    return c == ',' || c == '.' || c == ';' || c == ':' || c == '!' || c == ')' || c == ']' || c == '}' ||
           c == '>' || c == '\'' || c == '"';
}

// True when `run` is a host (a name, or an IPv6 literal in brackets) with
// an optional ":" and decimal port, and nothing else; with `closing`, also
// when closing punctuation follows.
bool IsHostAndPort(std::string_view run, bool closing)
{
    std::size_t at = 0;
    if (!run.empty() && run.front() == '[') {
        const auto close = run.find(']');
        if (close == std::string_view::npos) return false;
        for (std::size_t i = 1; i < close; ++i)
            if (!IsIpv6Character(static_cast<unsigned char>(run[i]))) return false;
        at = close + 1;
    } else {
        while (at < run.size() && IsHostCharacter(static_cast<unsigned char>(run[at]))) ++at;
    }
    if (at < run.size() && run[at] == ':')
        for (++at; at < run.size() && run[at] >= '0' && run[at] <= '9';) ++at;
    if (closing)
        while (at < run.size() && IsClosingPunctuation(run[at])) ++at;
    return at == run.size();
}

// Where the word at `from` ends: at the first "/", "?", "#", blank or
// control character, or at `limit`.
std::size_t WordEnd(std::string_view text, std::size_t from, std::size_t limit = std::string_view::npos)
{
    limit = std::min(limit, text.size());
    std::size_t end = from;
    while (end < limit && text[end] != '/' && text[end] != '?' && text[end] != '#' &&
           !IsBlankOrControl(static_cast<unsigned char>(text[end])))
        ++end;
    return end;
}

} // namespace

std::string_view UserInfo(std::string_view url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    // Up to the next URL: a user info never reaches into another one.
    std::string_view rest = url.substr(scheme + 3);
    rest = rest.substr(0, rest.find("://"));
    const std::size_t runEnd = WordEnd(rest, 0);
    const std::string_view run = rest.substr(0, runEnd);
    const bool blankAfter = runEnd < rest.size() && IsBlankOrControl(static_cast<unsigned char>(rest[runEnd]));
    // libcurl reads such an authority as a host: nothing of it is user info.
    if (!blankAfter && IsHostAndPort(run, false)) return {};
    const bool hostInText = blankAfter && IsHostAndPort(run, true);
    // The user info ends at the "@" after which the rest of the authority
    // holds none; it may hold "/", "?", "#" or a blank, which libcurl
    // refuses or takes as part of a password. Each stretch between two "@"
    // is looked at once, so that a long text costs no more than its length.
    for (auto at = rest.find('@'), next = at; at != std::string_view::npos; at = next) {
        next = rest.find('@', at + 1);
        if (next != std::string_view::npos && WordEnd(rest, at + 1, next) == next) continue;
        const std::string_view userInfo = rest.substr(0, at + 1);
        // A host followed by running text ("see http://h or write to
        // bob@h2"): only a ":" after the blank makes a password of it.
        if (hostInText && userInfo.find(':', runEnd) == std::string_view::npos) return {};
        return userInfo;
    }
    return {};
}

namespace {

// The text with the user name and password of each of its URLs taken out.
std::string WithoutUserInfo(std::string_view text)
{
    std::string clean;
    clean.reserve(text.size());
    for (auto scheme = text.find("://"); scheme != std::string_view::npos; scheme = text.find("://")) {
        clean += text.substr(0, scheme + 3);
        text.remove_prefix(scheme + 3 + UserInfo(text.substr(scheme)).size());
    }
    clean += text;
    return clean;
}

} // namespace

EscapedText Escaped(std::string_view withUserInfo)
{
    const std::string text = WithoutUserInfo(withUserInfo);
    EscapedText escaped;
    escaped.Text.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            AppendAscii(escaped.Text, c);
            ++at;
            continue;
        }
        char32_t codePoint = 0;
        const std::size_t length = Utf8Sequence(text, at, codePoint);
        if (length == 0) {
            AppendEscape(escaped.Text, "\\x%02x", c);
            ++at;
        } else if (codePoint <= 0x9F) {
            // C1 controls: some terminals take U+009B as the start of a
            // control sequence, as they take ESC [.
            AppendEscape(escaped.Text, "\\u%04x", static_cast<unsigned>(codePoint));
            at += length;
        } else {
            escaped.Text.append(text.substr(at, length));
            at += length;
        }
    }
    return escaped;
}

EscapedText Escaped(const char* text)
{
    return Escaped(std::string_view(text ? text : ""));
}

EscapedText Escaped(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return Escaped(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

QDebug operator<<(QDebug debug, const EscapedText& text)
{
    const QDebugStateSaver saver(debug);
    debug.noquote() << QString::fromUtf8(text.Text.data(), static_cast<qsizetype>(text.Text.size()));
    return debug;
}

} // namespace platform::log
