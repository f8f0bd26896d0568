#pragma once

#include "core/util/ordered_map.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <concepts>
#include <optional>
#include <set>
#include <vector>

namespace loomtide {

// The first n UTF-16 units of text, one fewer when the cut would split a surrogate pair.
QString leftWithoutSplitting(const QString& text, qsizetype n);

// The size of text in UTF-8 bytes, the same as text.toUtf8().size() (a lone surrogate is written as
// "?", one byte), without building the bytes.
qsizetype utf8Length(QStringView text);

// Text forms of field values inside a record's text form: "null" for none, lists in brackets,
// maps in braces, date-times as "2025-03-01 09:30:00.000Z" (Z only for UTC).
QString textForm(const QString& value);
QString textForm(const char* value);
QString textForm(bool value);
QString textForm(const QDateTime& value);
QString textForm(const QStringList& value);
template <std::integral T>
requires(!std::same_as<T, bool>) QString textForm(T value)
{
    return QString::number(value);
}
// Records and enumerations print through their own toString.
template <typename T>
requires requires(const T& v)
{
    {
        toString(v)
        } -> std::convertible_to<QString>;
}
QString textForm(const T& value)
{
    return toString(value);
}
template <typename T>
QString textForm(const std::optional<T>& value)
{
    return value ? textForm(*value) : QStringLiteral("null");
}
template <typename Range>
QString joinedTextForm(const Range& range, QChar open, QChar close)
{
    QString out(open);
    bool first = true;
    for (const auto& v : range) {
        if (!first) out += QStringLiteral(", ");
        first = false;
        out += textForm(v);
    }
    return out + close;
}
template <typename T>
QString textForm(const std::vector<T>& value)
{
    return joinedTextForm(value, u'[', u']');
}
template <typename T>
QString textForm(const std::set<T>& value)
{
    return joinedTextForm(value, u'[', u']');
}
template <typename K, typename V>
QString textForm(const OrderedMap<K, V>& value)
{
    QString out(u'{');
    bool first = true;
    for (const auto& [k, v] : value) {
        if (!first) out += QStringLiteral(", ");
        first = false;
        out += textForm(k) + QStringLiteral(": ") + textForm(v);
    }
    return out + u'}';
}

// Builds "Name(a: 1, b: null)".
class RecordText {
public:
    explicit RecordText(const char* typeName) : m_text(QString::fromLatin1(typeName) + u'(') {}
    template <typename T>
    RecordText& field(const char* name, const T& value)
    {
        return raw(name, textForm(value));
    }
    RecordText& raw(const char* name, const QString& text)
    {
        if (!m_first) m_text += QStringLiteral(", ");
        m_first = false;
        m_text += QString::fromLatin1(name) + QStringLiteral(": ") + text;
        return *this;
    }
    QString str() const { return m_text + u')'; }

private:
    QString m_text;
    bool m_first = true;
};

} // namespace loomtide
