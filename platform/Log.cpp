#include "Log.h"

#include <QDebugStateSaver>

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

std::string_view UserInfo(std::string_view url)
{
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    const auto start = scheme + 3;
    const auto authority = url.substr(start, url.find_first_of("/?#", start) - start);
    const auto at = authority.rfind('@');
    return at == std::string_view::npos ? std::string_view() : authority.substr(0, at + 1);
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
