/*
 * Finds web and mail addresses in plain text and renders the text as escaped rich text with those
 * addresses as anchors. A broad pattern proposes candidates, web ones lose their trailing
 * punctuation, and isOpenableLink decides which targets remain. linkedRichText then copies the
 * text piece by piece around the links, relying on their being in order and not overlapping, as
 * left-to-right matching gives them.
 */
#include "ui/pages/clipboard/clipboard_links.h"

#include "ui/kit/url_opener.h"

#include <QRegularExpression>

namespace loomtide {

namespace {

// Candidates only; each is checked again as a URL. A web address runs to the next blank or to a
// character that cannot stand in an address written in prose.
const QRegularExpression& candidatePattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"((?<web>\b(?:https?://|www\.)[^\s<>"'`]+))"
                       R"(|(?<mail>\b[A-Za-z0-9._%+-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)"
                       R"((?:\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*\.[A-Za-z]+\b))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Drops what ends a sentence rather than the address: full stops, commas and the like, and a
// closing bracket that has no opening one inside the address.
qsizetype trimmedLength(QStringView candidate)
{
    qsizetype length = candidate.size();
    while (length > 0) {
        const QChar last = candidate[length - 1];
        if (QStringView(u".,;:!?").contains(last)) {
            --length;
            continue;
        }
        const QChar open = last == u')' ? u'(' : last == u']' ? u'[' : last == u'}' ? u'{' : QChar();
        if (!open.isNull()) {
            const QStringView body = candidate.first(length);
            if (body.count(open) < body.count(last)) {
                --length;
                continue;
            }
        }
        break;
    }
    return length;
}

QString htmlText(QStringView text)
{
    return text.toString().toHtmlEscaped();
}

} // namespace

std::vector<TextLink> findTextLinks(const QString& text)
{
    std::vector<TextLink> links;
    auto it = candidatePattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // A group that took no part in the match starts at -1.
        const bool web = match.capturedStart(u"web") >= 0;
        const qsizetype start = match.capturedStart();
        QStringView written = QStringView(text).sliced(start, match.capturedLength());
        // Mail matches need no trimming, as their pattern already ends on a letter.
        if (web) written = written.first(trimmedLength(written));
        if (written.isEmpty()) continue;
        QUrl target;
        if (!web) {
            target = QUrl(QStringLiteral("mailto:") + written.toString(), QUrl::StrictMode);
        } else if (written.startsWith(u"www.", Qt::CaseInsensitive)) {
            target = QUrl(QStringLiteral("https://") + written.toString(), QUrl::TolerantMode);
        } else {
            target = QUrl(written.toString(), QUrl::TolerantMode);
        }
        if (!isOpenableLink(target)) continue;
        // The length is the trimmed one, so characters cut off fall back into the plain text that
        // follows.
        links.push_back(TextLink{start, written.size(), target});
    }
    return links;
}

QString linkedRichText(const QString& text, const QColor& linkColor)
{
    const QString colour = linkColor.name(QColor::HexRgb);
    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    qsizetype at = 0;
    for (const TextLink& link : findTextLinks(text)) {
        html += htmlText(QStringView(text).sliced(at, link.start - at));
        // One call with three arguments fills all places in a single pass; chained calls would
        // take the "%2" of an encoded "%2F" in the address for a placeholder.
        html += QStringLiteral("<a href=\"%1\" style=\"color:%2;text-decoration:underline\">%3</a>")
                    .arg(link.target.toString(QUrl::FullyEncoded).toHtmlEscaped(), colour,
                         htmlText(QStringView(text).sliced(link.start, link.length)));
        at = link.start + link.length;
    }
    html += htmlText(QStringView(text).sliced(at));
    html += QStringLiteral("</span>");
    return html;
}

} // namespace loomtide
