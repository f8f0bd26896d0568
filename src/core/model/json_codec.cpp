/*
 * Converts between JSON values and Qt types, accepting several spellings of the same scalar. The
 * getters of JsonReader fetch a field through value or required and pass it to the matching
 * conversion, which also works on nested values. A value that cannot be converted ends in fail,
 * which throws, so no getter returns a half-read result. The reader holds a reference to the
 * object and a pointer to the record name, so both must outlive it.
 */
#include "core/model/json_codec.h"

#include <QTimeZone>
#include <cmath>

namespace {
// Roughly 270,000 years either side of 1970; far beyond any real timestamp, inside what Qt represents.
constexpr qint64 kMaxDateMillis = 8'500'000'000'000'000;

// limit is the number of container levels still allowed: with 1, [1] passes and [[1]] does not.
// The recursion ends when the limit is used up, so the check cannot itself run deep.
bool nestedDeeperThan(const loomtide::Json& v, int limit)
{
    if (!v.is_structured()) return false;
    if (limit == 0) return true;
    for (const loomtide::Json& child : v)
        if (nestedDeeperThan(child, limit - 1)) return true;
    return false;
}

// Only four-digit years survive the ISO text form both ways.
bool inIsoRange(const QDateTime& value)
{
    // The year is taken in UTC because that is how dateTimeToJson writes it:
    // 9999-12-31T23:30:00-01:00 already falls in year 10000 and is refused.
    const int year = value.toUTC().date().year();
    return year >= 1 && year <= 9999;
}
} // namespace

namespace loomtide {

Json toJson(const QString& text)
{
    return text.toStdString();
}

Json optionalToJson(const std::optional<QString>& text)
{
    return text ? toJson(*text) : Json();
}

QString jsonToQString(const std::string& utf8)
{
    // The explicit size keeps whatever follows an embedded NUL.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

Json dateTimeToJson(const QDateTime& value)
{
    // The Z in the pattern is a literal character, so the conversion to UTC is what makes it true.
    return value.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
}

QByteArray jsonText(const Json& value)
{
    // Indent -1 prints everything on one line. The replace handler puts U+FFFD in place of invalid
    // bytes, where the default handler would throw.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

Json parseJsonText(const QByteArray& text, const char* record)
{
    std::optional<Json> parsed = parseJson(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!parsed)
        throw JsonDecodeError(QString::fromLatin1(record), {}, QStringLiteral("not JSON or nested too deeply"));
    // Moved out, since returning *parsed would copy the whole tree.
    return std::move(*parsed);
}

JsonReader::JsonReader(const Json& object, const char* record) : m_object(object), m_record(record)
{
    // Checked once here so that value can search for keys without testing the type again. The null
    // key leaves the field name out of the message.
    if (!object.is_object()) fail(nullptr, QStringLiteral("not a JSON object"));
}

void JsonReader::fail(const char* key, const QString& problem) const
{
    throw JsonDecodeError(QString::fromLatin1(m_record), key ? QString::fromLatin1(key) : QString(), problem);
}

const Json* JsonReader::value(const char* key) const
{
    auto it = m_object.find(key);
    // The result points into m_object, so it is valid only as long as that object is alive and
    // unchanged.
    if (it == m_object.end() || it->is_null()) return nullptr;
    return &*it;
}

const Json& JsonReader::required(const char* key) const
{
    const Json* v = value(key);
    if (!v) fail(key, QStringLiteral("missing or null"));
    return *v;
}

QString JsonReader::textOf(const Json& v, const char* key) const
{
    if (v.is_string()) return jsonToQString(v.get_ref<const std::string&>());
    // Reached by list elements and direct calls; for single fields, value has already turned null
    // into absence.
    if (v.is_null()) fail(key, QStringLiteral("null"));
    // Any other value stands for its own JSON text (true, 12, 1.5, {...}); printing is recursive,
    // so a peer's deeply nested value is refused instead of exhausting the stack.
    if (nestedDeeperThan(v, kMaxTextNesting)) fail(key, QStringLiteral("nested too deeply"));
    return QString::fromUtf8(jsonText(v));
}

qint64 JsonReader::integerOf(const Json& v, const char* key) const
{
    if (v.is_number_integer()) {
        // Above INT64_MAX the conversion below would wrap to a negative number, so such values are
        // refused first.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
            fail(key, QStringLiteral("integer out of range"));
        return v.get<qint64>();
    }
    double d = 0;
    if (v.is_number_float()) {
        d = v.get<double>();
    } else if (v.is_string()) {
        const QString s = jsonToQString(v.get_ref<const std::string&>()).trimmed();
        bool ok = false;
        // Tried as a whole number first because a double has only 53 bits of precision:
        // "9007199254740993" stays exact this way. Texts such as "1e3" fall through to the double
        // and give 1000.
        const qint64 whole = s.toLongLong(&ok);
        if (ok) return whole;
        d = s.toDouble(&ok);
        if (!ok) fail(key, QStringLiteral("not a number"));
    } else {
        fail(key, QStringLiteral("not a number"));
    }
    // Whole numbers sent as 41282.0 are common; round the rest, halves away from zero.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) fail(key, QStringLiteral("integer out of range"));
    // The bound just checked lies below 2^63, about 9.223e18, so llround cannot overflow. 2.5
    // gives 3 and -2.5 gives -3.
    return static_cast<qint64>(std::llround(d));
}

bool JsonReader::booleanOf(const Json& v) const
{
    // A JSON boolean is itself; the number and text rules serve peers that send other types.
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    // Only the exact text "true" counts, so "True" and "1" are false. Arrays and objects end as
    // false too, without an error.
    if (v.is_string()) return v.get_ref<const std::string&>() == "true";
    return false;
}

QDateTime JsonReader::dateTimeOf(const Json& v, const char* key) const
{
    if (v.is_string()) {
        const QString s = jsonToQString(v.get_ref<const std::string&>());
        // A text without a zone or offset is taken as local time.
        QDateTime parsed = QDateTime::fromString(s, Qt::ISODateWithMs);
        if (!parsed.isValid()) fail(key, QStringLiteral("not an ISO-8601 date-time"));
        if (!inIsoRange(parsed)) fail(key, QStringLiteral("date-time out of range"));
        return parsed;
    }
    if (v.is_number()) {
        const qint64 ms = integerOf(v, key);
        // This coarse bound keeps the date construction within what Qt can represent; inIsoRange
        // then makes the narrower cut to four-digit years.
        if (ms < -kMaxDateMillis || ms > kMaxDateMillis) fail(key, QStringLiteral("date-time out of range"));
        QDateTime value = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::systemTimeZone());
        if (!inIsoRange(value)) fail(key, QStringLiteral("date-time out of range"));
        return value;
    }
    // fail never returns, so no value is needed after it.
    fail(key, QStringLiteral("not a date-time"));
}

QString JsonReader::text(const char* key) const
{
    return textOf(required(key), key);
}

std::optional<QString> JsonReader::optionalText(const char* key) const
{
    const Json* v = value(key);
    if (!v) return std::nullopt;
    return textOf(*v, key);
}

qint64 JsonReader::integer(const char* key) const
{
    return integerOf(required(key), key);
}

std::optional<qint64> JsonReader::optionalInteger(const char* key) const
{
    // Only absence gives none; a present value that is not a number still throws.
    const Json* v = value(key);
    if (!v) return std::nullopt;
    return integerOf(*v, key);
}

int JsonReader::int32(const char* key) const
{
    const qint64 v = integer(key);
    // The range is checked after rounding: 2147483647.4 fits, 2147483647.5 becomes 2147483648 and
    // fails.
    if (v < INT32_MIN || v > INT32_MAX) fail(key, QStringLiteral("integer out of range"));
    return static_cast<int>(v);
}

bool JsonReader::boolean(const char* key, bool defaultValue) const
{
    const Json* v = value(key);
    return v ? booleanOf(*v) : defaultValue;
}

QDateTime JsonReader::dateTime(const char* key) const
{
    return dateTimeOf(required(key), key);
}

QStringList JsonReader::textList(const char* key) const
{
    const Json* v = value(key);
    if (!v) return {};
    if (!v->is_array()) fail(key, QStringLiteral("not a list"));
    QStringList out;
    // Elements convert like single texts, so [1, "a"] gives "1" and "a". A null element fails the
    // whole list instead of being skipped.
    for (const Json& element : *v)
        out.append(textOf(element, key));
    return out;
}

} // namespace loomtide
