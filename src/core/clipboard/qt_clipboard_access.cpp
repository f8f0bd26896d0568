/*
 * Serves clipboard reads and replacements through QClipboard, translating between MIME types and
 * QMimeData. open() hands out a reader that asks for the current QMimeData on each call, so two
 * calls on one reader may see different contents. replace() gathers all formats in one QMimeData
 * and hands them over together. Both throw when no GUI application exists.
 */
#include "core/clipboard/qt_clipboard_access.h"

#include "core/util/error.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <array>

namespace loomtide {

namespace {

QClipboard* systemClipboard()
{
    // The cast gives null for a plain QCoreApplication and for no application at all, so
    // QClipboard is touched only once a GUI application is known to exist.
    auto* clipboard =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) throw Error(QStringLiteral("Clipboard is not available"));
    return clipboard;
}

// Encoded types that rule out the PNG conversion: if one of them is on the clipboard,
// onlyDecodedImage() answers false.
const std::array<QString, 5>& rawImageFormats()
{
    static const std::array<QString, 5> formats = {clipboard_mime::kPng, clipboard_mime::kJpeg, clipboard_mime::kTiff,
                                                   clipboard_mime::kWebp, clipboard_mime::kBmp};
    return formats;
}

class QtClipboardReader final : public ClipboardReader {
public:
    explicit QtClipboardReader(QClipboard* clipboard) : m_clipboard(clipboard) {}

    // Has to agree with data(): the PNG promised here for a decoded image is the one encoded there
    // on request.
    bool hasFormat(const QString& mimeType) const override
    {
        const QMimeData* data = mimeData();
        if (mimeType == clipboard_mime::kText) return data->hasText();
        if (mimeType == clipboard_mime::kHtml) return data->hasHtml();
        if (mimeType == clipboard_mime::kUriList) return data->hasUrls();
        if (data->hasFormat(mimeType)) return true;
        // An image this process put there as a QImage has no encoded form yet: offer it as PNG.
        return mimeType == clipboard_mime::kPng && onlyDecodedImage(data);
    }

    QByteArray data(const QString& mimeType) const override
    {
        const QMimeData* data = mimeData();
        if (mimeType == clipboard_mime::kText) return data->text().toUtf8();
        if (mimeType == clipboard_mime::kHtml) return data->html().toUtf8();
        if (mimeType == clipboard_mime::kUriList) {
            QByteArray list = data->data(clipboard_mime::kUriList);
            if (!list.isEmpty()) return list;
            for (const QUrl& url : data->urls())
                list += url.toEncoded() + "\r\n";
            return list;
        }
        // Tests the same conditions as hasFormat() again, since a caller may come here without
        // asking first or the clipboard may have changed in between. The picture is encoded anew
        // on each such call.
        if (mimeType == clipboard_mime::kPng && !data->hasFormat(mimeType) && onlyDecodedImage(data)) {
            const QImage image = qvariant_cast<QImage>(data->imageData());
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            if (image.isNull() || !image.save(&buffer, "PNG"))
                throw Error(QStringLiteral("Failed to encode clipboard image"));
            return png;
        }
        return data->data(mimeType);
    }

    QString text(const QString& mimeType) const override
    {
        const QMimeData* data = mimeData();
        if (mimeType == clipboard_mime::kText) return data->text();
        if (mimeType == clipboard_mime::kHtml) return data->html();
        return QString::fromUtf8(data->data(mimeType));
    }

private:
    const QMimeData* mimeData() const
    {
        // Fetched anew for every read: the object belongs to the clipboard and is replaced on change.
        // None after a clear on some platforms: an empty clipboard.
        const QMimeData* data = m_clipboard->mimeData(QClipboard::Clipboard);
        return data ? data : &m_empty;
    }

    static bool onlyDecodedImage(const QMimeData* data)
    {
        if (!data->hasImage()) return false;
        for (const QString& format : rawImageFormats())
            if (data->hasFormat(format)) return false;
        return true;
    }

    QClipboard* m_clipboard;
    // Returned in place of a null QMimeData, so the methods above need no null check: it reports
    // no formats and gives empty data.
    QMimeData m_empty;
};

} // namespace

QtClipboardAccess::QtClipboardAccess(QObject* parent) : ClipboardAccess(parent)
{
    // Without a GUI application nothing is connected, but the object is still built; open() and
    // replace() are what throw then.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        connect(app->clipboard(), &QClipboard::dataChanged, this, &ClipboardAccess::changed);
    }
}

std::unique_ptr<ClipboardReader> QtClipboardAccess::open()
{
    return std::make_unique<QtClipboardReader>(systemClipboard());
}

void QtClipboardAccess::replace(const ClipboardContent& content)
{
    QClipboard* clipboard = systemClipboard();
    if (content.formats.empty()) {
        clipboard->clear(QClipboard::Clipboard);
        return;
    }
    // Has no parent and is not deleted here, because setMimeData() takes ownership of it.
    auto* data = new QMimeData;
    for (const auto& [mimeType, value] : content.formats) {
        // Text and HTML go through their setters so that Qt offers the platform's text targets too.
        if (mimeType == clipboard_mime::kText)
            data->setText(value.text());
        else if (mimeType == clipboard_mime::kHtml)
            data->setHtml(value.text());
        else
            data->setData(mimeType, value.bytes());
    }
    clipboard->setMimeData(data, QClipboard::Clipboard);
}

} // namespace loomtide
