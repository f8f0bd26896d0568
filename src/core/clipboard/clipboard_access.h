#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>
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

// One look at the clipboard's current item. Text and HTML are UTF-8.
class ClipboardReader {
public:
    virtual ~ClipboardReader() = default;
    virtual bool hasFormat(const QString& mimeType) const = 0;
    // Throws Error when the data cannot be read.
    virtual QByteArray data(const QString& mimeType) const = 0;
};

// What one write puts on the clipboard: one item with these formats, in order; none clears it.
struct ClipboardContent {
    std::vector<std::pair<QString, QByteArray>> formats;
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
    // Replaces the contents; throws Error when the write fails.
    virtual void write(const ClipboardContent& content) = 0;

signals:
    // The contents changed, by this process or another one.
    void changed();
};

} // namespace loomtide
