#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace loomtide {

// The MIME types under which the clipboard's data kinds are offered.
namespace clipboard_mime {
inline const QString kUriList = QStringLiteral("text/uri-list");
inline const QString kPng = QStringLiteral("image/png");
inline const QString kJpeg = QStringLiteral("image/jpeg");
inline const QString kTiff = QStringLiteral("image/tiff");
inline const QString kWebp = QStringLiteral("image/webp");
inline const QString kBmp = QStringLiteral("image/bmp");
inline const QString kText = QStringLiteral("text/plain");
inline const QString kHtml = QStringLiteral("text/html");
} // namespace clipboard_mime

// One look at the clipboard's current item. Text and HTML as bytes are UTF-8.
class ClipboardReader {
public:
    virtual ~ClipboardReader() = default;
    virtual bool hasFormat(const QString& mimeType) const = 0;
    // Throws Error when the data cannot be read.
    virtual QByteArray data(const QString& mimeType) const = 0;
    // Text or HTML as a string; a clipboard that holds a string hands it over as it is.
    virtual QString text(const QString& mimeType) const { return QString::fromUtf8(data(mimeType)); }
};

// One format's data: bytes, or a string for text and HTML. A string stays a string on its way to
// the clipboard and back, so a long text is never turned into UTF-8 and decoded again.
class ClipboardData {
public:
    ClipboardData() = default;
    ClipboardData(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    ClipboardData(const char* bytes) : m_bytes(bytes) {}
    ClipboardData(QString text) : m_text(std::move(text)) {}

    bool isString() const { return m_text.has_value(); }
    bool isEmpty() const { return m_text ? m_text->isEmpty() : m_bytes.isEmpty(); }
    // A string as UTF-8.
    QByteArray bytes() const { return m_text ? m_text->toUtf8() : m_bytes; }
    // Bytes read as UTF-8.
    QString text() const { return m_text ? *m_text : QString::fromUtf8(m_bytes); }

    friend bool operator==(const ClipboardData& a, const ClipboardData& b)
    {
        if (a.isString() && b.isString()) return *a.m_text == *b.m_text;
        return a.bytes() == b.bytes();
    }

private:
    QByteArray m_bytes;
    std::optional<QString> m_text;
};

// What one write puts on the clipboard: one item with these formats, in order; none clears it.
struct ClipboardContent {
    std::vector<std::pair<QString, ClipboardData>> formats;
    bool operator==(const ClipboardContent&) const = default;
};

// The program's only door to the system clipboard, injected so that the headless node and the
// tests can use a clipboard of their own.
class ClipboardAccess : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Throws Error when the clipboard cannot be opened.
    virtual std::unique_ptr<ClipboardReader> open() = 0;
    // Replaces the contents; throws Error when the write fails. Supersedes every write asked before.
    void write(const ClipboardContent& content)
    {
        askToWrite();
        replace(content);
    }

    // Writes keep the order they were asked in. A write that must first wait (an image being
    // converted) takes its place in line when asked, and writes only while it is still the latest.
    quint64 askToWrite()
    {
        const quint64 place = ++m_lastAsked;
        emit writeAsked(place);
        return place;
    }
    bool isLatestWrite(quint64 place) const { return place == m_lastAsked; }

signals:
    // The contents changed, by this process or another one.
    void changed();
    // A write was asked for: those asked before it are superseded.
    void writeAsked(quint64 place);

protected:
    virtual void replace(const ClipboardContent& content) = 0;

private:
    quint64 m_lastAsked = 0;
};

} // namespace loomtide
