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
    // One pass without branches the compiler can vectorise: 1, 2 or 3 bytes by the unit's value, a
    // surrogate 2 (a pair makes 4). A lone surrogate is written as one byte: those only exist when
    // surrogates do, and a second pass finds them.
    const char16_t* const begin = text.utf16();
    const qsizetype size = text.size();
    qsizetype bytes = 0;
    qsizetype surrogates = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = begin[i];
        const qsizetype surrogate = (c & 0xF800) == 0xD800;
        bytes += 1 + (c >= 0x80) + (c >= 0x800) - surrogate;
        surrogates += surrogate;
    }
    if (surrogates == 0) return bytes;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = begin[i];
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(begin[i + 1]))
            ++i;
        else if (QChar::isSurrogate(c))
            --bytes;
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
