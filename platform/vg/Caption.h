// Button and expander captions take "&" as the mark of a keyboard mnemonic
// ("S&P" shows as "SP" with an underlined P and answers Alt+P). Texts that
// come from outside the program (catalogue values, news) are shown as they
// stand: pass them through LiteralCaption before they become a caption.
#pragma once

#include <QString>

namespace vg {

// `text` with each "&" doubled, which a caption shows as one "&".
QString LiteralCaption(const QString& text);

} // namespace vg
