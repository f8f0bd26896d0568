#pragma once

#include <QString>

namespace loomtide {

// The longest peer name shown, in UTF-16 units; longer ones are cut (the stored name stays whole).
inline constexpr qsizetype kShownPeerNameMax = 256;

// A name another device chose, ready to be shown or filled into a message: control characters,
// line and paragraph separators and the bidi controls that embed, override or isolate become
// blanks (so a name can neither break a line nor reorder or escape the text around it), the result
// is cut to kShownPeerNameMax units (never inside a surrogate pair) and isolated in U+2068 ...
// U+2069, so its own script neither sets nor upsets the direction of the surrounding text.
QString peerNameForDisplay(const QString& name);

} // namespace loomtide
