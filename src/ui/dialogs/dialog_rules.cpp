/*
 * Holds the dialogs' calculations as free functions, with DialogRules as a thin layer that gives
 * QML their results. Address selection goes from a parsed host back to a position in the original
 * text.
 */
#include "ui/dialogs/dialog_rules.h"

#include <QUrl>
#include <algorithm>

namespace loomtide {
namespace dialog_rules {

QString submittedInput(const QString& text)
{
    return text.trimmed();
}

int textFieldHeight(int windowHeight)
{
    // A window height of 600 leaves 260, cut to 200; 450 gives 110; 300 leaves -40, raised to 40.
    return std::clamp(windowHeight - kTextFieldRoom, kTextFieldMinimumHeight, kTextFieldMaximumHeight);
}

QString exampleUrl()
{
    return QStringLiteral("https://www.example.com");
}

TextRange secondLevelDomain(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString host = parsed.host();
    if (!parsed.isValid() || host.isEmpty()) return {};
    // The host as written in the text (QUrl lowercases it; the position is what matters).
    const qsizetype authority = url.indexOf(QStringLiteral("://"));
    const qsizetype hostStart = url.indexOf(host, authority < 0 ? 0 : authority + 3, Qt::CaseInsensitive);
    if (hostStart < 0) return {};
    const qsizetype first = host.indexOf(u'.');
    const qsizetype last = host.lastIndexOf(u'.');
    if (first < 0 || first == last) return {};
    return {static_cast<int>(hostStart + first + 1), static_cast<int>(last - first - 1)};
}

} // namespace dialog_rules

QVariantMap DialogRules::urlSelection(const QString& url)
{
    const auto range = dialog_rules::secondLevelDomain(url);
    if (range.start < 0) return {{QStringLiteral("start"), 0}, {QStringLiteral("end"), 0}};
    // The end is exclusive: start 12 and length 7 give 12 and 19.
    return {{QStringLiteral("start"), range.start}, {QStringLiteral("end"), range.start + range.length}};
}

} // namespace loomtide
