#include "core/util/peer_name.h"

#include "core/util/text_form.h"

namespace loomtide {

namespace {

constexpr QChar kFirstStrongIsolate(0x2068);
constexpr QChar kPopDirectionalIsolate(0x2069);

bool shownAsBlank(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) return true; // C0, DEL, C1 (NEL among them)
    if (u == 0x2028 || u == 0x2029) return true;           // line and paragraph separators
    // Embeddings and overrides (LRE RLE PDF LRO RLO) and isolates (LRI RLI FSI PDI): a PDI of the
    // name would close the isolate around it, and an override would run on past it.
    if (u >= 0x202A && u <= 0x202E) return true;
    return u >= 0x2066 && u <= 0x2069;
}

} // namespace

QString peerNameForDisplay(const QString& name)
{
    QString shown = leftWithoutSplitting(name, kShownPeerNameMax);
    for (QChar& c : shown) {
        if (shownAsBlank(c)) c = u' ';
    }
    return kFirstStrongIsolate + shown + kPopDirectionalIsolate;
}

} // namespace loomtide
