#include "core/util/text_form.h"

namespace loomtide {

QString leftWithoutSplitting(const QString& text, qsizetype n)
{
    if (n >= text.size()) return text;
    if (n <= 0) return QString();
    if (text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate()) --n;
    return text.left(n);
}

qsizetype utf8Length(QStringView text)
{
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    qsizetype bytes = 0;
    while (p < end) {
        const char16_t c = *p++;
        if (c < 0x80) {
            ++bytes;
        } else if (c < 0x800) {
            bytes += 2;
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            ++p;
            bytes += 4;
        } else if (QChar::isSurrogate(c)) {
            ++bytes; // written as "?"
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

QString textForm(const QString& value)
{
    return value;
}
QString textForm(const char* value)
{
    return QString::fromUtf8(value);
}
QString textForm(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString textForm(const QDateTime& value)
{
    if (!value.isValid()) return QStringLiteral("null");
    const QString text = value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    return value.timeSpec() == Qt::UTC ? text + u'Z' : text;
}

QString textForm(const QStringList& value)
{
    return joinedTextForm(value, u'[', u']');
}

} // namespace loomtide
