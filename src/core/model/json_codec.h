#pragma once

#include "core/model/json_parse.h"
#include "core/util/error.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace loomtide {

// A JSON value that does not decode into the expected record; names the record and the field.
class JsonDecodeError : public Error {
public:
    JsonDecodeError(const QString& record, const QString& field, const QString& problem)
        : Error(field.isEmpty() ? record + QStringLiteral(": ") + problem
                                : record + u'.' + field + QStringLiteral(": ") + problem)
    {}
};

Json toJson(const QString& text);
// None becomes null.
Json optionalToJson(const std::optional<QString>& text);
QString jsonToQString(const std::string& utf8);
// Date-times travel as UTC ISO-8601 texts with milliseconds ("2025-03-01T09:30:00.000Z").
Json dateTimeToJson(const QDateTime& value);
// The JSON text of a value; invalid UTF-8 never makes it fail.
QByteArray jsonText(const Json& value);
// Parses JSON text from outside with parseJson; a malformed or too deeply nested text raises
// JsonDecodeError naming the record.
Json parseJsonText(const QByteArray& text, const char* record);

// Reads the fields of one record with the lenient rules that peers and stored files rely on:
// a missing key or null gives the default or none, and fails only for a field that may never be
// absent; numbers may come as texts, texts as any JSON value; unknown keys are ignored.
class JsonReader {
public:
    JsonReader(const Json& object, const char* record);

    // The raw value, or null when missing.
    const Json* value(const char* key) const;

    QString text(const char* key) const;
    std::optional<QString> optionalText(const char* key) const;
    qint64 integer(const char* key) const;
    std::optional<qint64> optionalInteger(const char* key) const;
    // An integer that must fit 32 bits (ports, codes).
    int int32(const char* key) const;
    bool boolean(const char* key, bool defaultValue) const;
    QDateTime dateTime(const char* key) const;
    QStringList textList(const char* key) const;

    [[noreturn]] void fail(const char* key, const QString& problem) const;
    const char* record() const { return m_record; }

    // The lenient conversions, usable on nested values.
    QString textOf(const Json& v, const char* key) const;
    qint64 integerOf(const Json& v, const char* key) const;
    bool booleanOf(const Json& v) const;
    QDateTime dateTimeOf(const Json& v, const char* key) const;

private:
    const Json& required(const char* key) const;

    const Json& m_object;
    const char* m_record;
};

} // namespace loomtide
