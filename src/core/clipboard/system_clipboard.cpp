/*
 * Turns the clipboard into a ClipboardState and writes text, HTML and images back, both through
 * m_access. A read gathers files first, from the URI list and from a text that is itself a file
 * URI, and looks for an image only when there are none; text and HTML are read either way. A
 * failed read is logged and gives none. The write methods let exceptions out, and the clear and
 * edit coroutines report failures in the UI while their screen is shown.
 */
#include "core/clipboard/system_clipboard.h"

#include "core/util/error.h"
#include "core/util/file_utils.h"

#include <QDir>
#include <QUrl>
#include <array>
#include <utility>

namespace loomtide {

namespace {

// Offered image kinds, in the order they are tried: only the first one offered is read.
const std::array<std::pair<ClipboardImageFormat, QString>, 5>& readableImageFormats()
{
    // The order decides what is read: a clipboard offering both JPEG and PNG is read as PNG, and
    // its JPEG is never fetched.
    static const std::array<std::pair<ClipboardImageFormat, QString>, 5> formats = {{
        {ClipboardImageFormat::png, clipboard_mime::kPng},
        {ClipboardImageFormat::jpeg, clipboard_mime::kJpeg},
        {ClipboardImageFormat::tiff, clipboard_mime::kTiff},
        {ClipboardImageFormat::webp, clipboard_mime::kWebp},
        {ClipboardImageFormat::bmp, clipboard_mime::kBmp},
    }};
    return formats;
}

QStringList parseUriList(const QByteArray& data)
{
    QStringList uris;
    for (const QByteArray& raw : data.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#')) continue;
        uris << QString::fromUtf8(line);
    }
    return uris;
}

// Whether the text can be an absolute URI in QUrl's strict parsing at all: it starts with a scheme
// and a colon and holds no blank or control character. Parsing a text of megabytes takes seconds.
bool mayBeAbsoluteUri(QStringView text)
{
    // Compares against ASCII ranges because QChar's own letter test also accepts letters that no
    // URI scheme may hold.
    auto isAsciiLetter = [](char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    auto isSchemeChar = [&](char16_t c) {
        return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
    };
    if (text.isEmpty() || !isAsciiLetter(text.front().unicode())) return false;
    qsizetype i = 1;
    while (i < text.size() && isSchemeChar(text.at(i).unicode()))
        ++i;
    // "hello" runs to its end without a colon and "two words" stops at the blank, so both fail
    // here after a few characters, however long the text behind them is.
    if (i == text.size() || text.at(i) != u':') return false;
    for (; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c <= 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Accepts any scheme, so a web link counts too; fileUriToPath() later drops what is not a file.
bool isAbsoluteUri(const QString& text)
{
    if (!mayBeAbsoluteUri(text)) return false;
    const QUrl url(text, QUrl::StrictMode);
    return url.isValid() && !url.isRelative();
}

// Makes an offered but empty format read the same as a missing one, so a text that is present
// holds at least one character.
std::optional<QString> nonEmpty(QString text)
{
    if (text.isEmpty()) return std::nullopt;
    return text;
}

} // namespace

Logger clipboardLogger()
{
    return Logger::get(QStringLiteral("ClipboardInfo"));
}

std::optional<QString> fileUriToPath(const QString& uri)
{
    const QUrl url(uri, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QStringLiteral("file"), Qt::CaseInsensitive) != 0) return std::nullopt;
    const QString path = url.toLocalFile();
    if (path.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(path);
}

QString imageFormatMimeType(ClipboardImageFormat format)
{
    switch (format) {
    case ClipboardImageFormat::png:
        return clipboard_mime::kPng;
    case ClipboardImageFormat::jpeg:
        return clipboard_mime::kJpeg;
    case ClipboardImageFormat::gif:
        return QStringLiteral("image/gif");
    case ClipboardImageFormat::tiff:
        return clipboard_mime::kTiff;
    case ClipboardImageFormat::webp:
        return clipboard_mime::kWebp;
    case ClipboardImageFormat::svg:
        return QStringLiteral("image/svg+xml");
    case ClipboardImageFormat::bmp:
        return clipboard_mime::kBmp;
    case ClipboardImageFormat::ico:
        return QStringLiteral("image/vnd.microsoft.icon");
    case ClipboardImageFormat::heic:
        return QStringLiteral("image/heic");
    case ClipboardImageFormat::heif:
        return QStringLiteral("image/heif");
    }
    // Reached only by a value outside the enumerators above. The switch has no default, so
    // compilers can warn when a new format is not handled.
    return clipboard_mime::kPng;
}

QString clipboardStateLogText(const ClipboardState& s)
{
    const QString null = QStringLiteral("null");
    // Only sizes, counts and the format's extension go into the text, never what the clipboard
    // holds. One arg() call fills all five places in a single pass, so a percent sign in a value
    // is not taken for a place marker.
    return QStringLiteral("ClipboardState(text: %1, html: %2, image: %3, imageFormat: %4, files: %5)")
        .arg(s.text ? QStringLiteral("%1 characters").arg(s.text->size()) : null,
             s.html ? formatByteSize(s.html->size()) : null, s.image ? formatByteSize(s.image->size()) : null,
             s.imageFormat ? imageFormatExtension(*s.imageFormat) : null,
             QStringLiteral("%1 files").arg(s.files.size()));
}

// None means the read failed; an empty clipboard gives a state with nothing set instead.
std::optional<ClipboardState> SystemClipboard::readClipboard()
{
    try {
        std::unique_ptr<ClipboardReader> reader = m_access.open();
        ClipboardState state;
        auto addUri = [&state](const QString& uri) {
            if (auto path = fileUriToPath(uri)) state.files << *path;
        };

        // The platform clipboard holds one item.
        if (reader->hasFormat(clipboard_mime::kUriList)) {
            for (const QString& uri : parseUriList(reader->data(clipboard_mime::kUriList)))
                addUri(uri);
        }
        std::optional<QString> text;
        if (reader->hasFormat(clipboard_mime::kText)) text = nonEmpty(reader->text(clipboard_mime::kText));
        // A text that is a file URI adds to the files and still stays in the state as text.
        if (text && isAbsoluteUri(*text)) addUri(*text);

        // Files win over pictures: an image offered beside a copied file is not read.
        if (state.files.isEmpty() && !state.image) {
            for (const auto& [format, mimeType] : readableImageFormats()) {
                if (!reader->hasFormat(mimeType)) continue;
                const QByteArray bytes = reader->data(mimeType);
                if (!bytes.isEmpty()) state.image = bytes;
                state.imageFormat = format;
                break;
            }
        }
        state.text = text;
        if (reader->hasFormat(clipboard_mime::kHtml)) state.html = nonEmpty(reader->text(clipboard_mime::kHtml));
        return state;
    } catch (const std::exception& e) {
        clipboardLogger().warning(QStringLiteral("Failed to read clipboard: ") + errorText(e));
        return std::nullopt;
    }
}

// The content replaces the whole clipboard, so a format passed as none is gone afterwards. With
// both none it has no formats, the same content clearClipboard() writes.
void SystemClipboard::writeTextAndHtml(const std::optional<QString>& text, const std::optional<QString>& html)
{
    ClipboardContent content;
    // As strings: the clipboard takes them as they are.
    if (text) content.formats.emplace_back(clipboard_mime::kText, *text);
    if (html) content.formats.emplace_back(clipboard_mime::kHtml, *html);
    m_access.write(content);
}

// The bytes are stored as given, under the MIME type of the format named; they are not checked
// against it.
void SystemClipboard::writeImageToClipboard(const QByteArray& bytes, ClipboardImageFormat format)
{
    m_access.write(ClipboardContent{{{imageFormatMimeType(format), bytes}}});
}

QCoro::Task<> SystemClipboard::clearClipboard(ScreenRef context)
{
    try {
        m_access.write(ClipboardContent{});
        // On the desktop the watcher's change event refreshes the state.
        if (context.isShown()) m_ui.showInfoSnackBar(m_texts.clipboardCleared());
    } catch (const std::exception& e) {
        if (context.isShown()) m_ui.showErrorSnackBar(errorText(e));
    }
    // The only coroutine keyword in this body: without it the function would be an ordinary one
    // that returns no task.
    co_return;
}

// The parameters are taken by value because the coroutine suspends while the dialog is open, and
// references to a caller's objects might not outlive that.
QCoro::Task<> SystemClipboard::editClipboardText(ScreenRef context, std::optional<QString> initialText)
{
    std::optional<QString> edited = co_await m_ui.showTextEditDialog(std::move(initialText));
    // None leaves the clipboard as it is, unlike an empty text, which clears it.
    if (!edited) co_return;
    if (edited->isEmpty()) {
        // The screen may have gone while the dialog was open, so it is asked again.
        // clearClipboard() shows its own message and catches its own failures, so this stands
        // outside the try block.
        if (context.isShown()) co_await clearClipboard(context);
        co_return;
    }
    try {
        // Written even if the screen is gone; only the message depends on it. Passing no HTML
        // drops the old markup, which would no longer match the edited text.
        writeTextAndHtml(*edited, std::nullopt);
        if (context.isShown()) m_ui.showInfoSnackBar(m_texts.copiedToClipboard());
    } catch (const std::exception& e) {
        if (context.isShown()) m_ui.showErrorSnackBar(errorText(e));
    }
}

} // namespace loomtide
