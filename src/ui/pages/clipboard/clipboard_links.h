#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace loomtide {

// One link found in a text: where it stands (UTF-16 offsets) and where it leads.
struct TextLink {
    qsizetype start = 0;
    qsizetype length = 0;
    QUrl target;
    bool operator==(const TextLink&) const = default;
};

// The web and mail addresses of a text: http and https addresses, "www." addresses (opened as
// https) and e-mail addresses (opened as mailto). Nothing else becomes a link, whatever its scheme.
// Trailing punctuation (a full stop ending the sentence, an unbalanced closing bracket) stays out.
std::vector<TextLink> findTextLinks(const QString& text);

// The text as rich text that reads exactly as written: everything escaped, blanks and line breaks
// kept, and only the links of findTextLinks marked up, in the given colour and underlined.
QString linkedRichText(const QString& text, const QColor& linkColor);

// For the clipboard's text view ("ClipboardLinks" in QML).
class ClipboardLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    Q_INVOKABLE static QString richText(const QString& text, const QColor& linkColor)
    {
        return linkedRichText(text, linkColor);
    }
};

} // namespace loomtide
