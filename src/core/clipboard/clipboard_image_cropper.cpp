#include "core/clipboard/clipboard_image_cropper.h"

#include "core/clipboard/bmp_image_writer.h"
#include "core/clipboard/image_decoder.h"
#include "core/clipboard/image_for_sending.h"
#include "core/clipboard/peer_image.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>

namespace loomtide {

namespace {

Logger logger()
{
    return Logger::get(QStringLiteral("ClipboardImageCropper"));
}

// The header's size; none for bytes that are no accepted image or too large to decode. Read by a child
// of the decode helper; the worker thread only waits for it.
std::optional<QSize> imageSizeOf(const QByteArray& bytes)
{
    try {
        ImageDecodeJob job;
        job.op = ImageDecodeOp::header;
        job.bytes = bytes;
        const ImageDecodeResult header = ImageDecoder::instance().run(job, ImageDecodeClass::clipboard);
        if (header.kind != ImageDecodeAnswerKind::header) return std::nullopt;
        return header.size;
    } catch (...) {
        logger().warning(QStringLiteral("Clipboard image header not read: %1").arg(imageJobFailureText()));
        return std::nullopt;
    }
}

// The cropper page may have styled the system bars for itself; give them back the theme's look once
// it has gone.
QCoro::Task<> restoreSystemBarsLater(UiServices& ui, TimeSource& time, ScreenRef context, ThemeBrightness brightness)
{
    co_await time.sleep(ClipboardImageCropper::kRestyleDelay);
    if (!context.isShown()) co_return;
    co_await ui.applySystemBarsStyle(brightness);
}

QCoro::Task<> writeCroppedImage(CroppedImage cropped, QByteArray original, BmpClipboardWriter writeBmp)
{
    if (!cropped.rgba) co_return;
    // The original's transparency decides whether the crop keeps its alpha: an opaque image stays opaque.
    QCoro::Task<bool> alphaTest = isDecodableImage(original);
    const bool keepAlpha = co_await std::move(alphaTest);
    const int width = cropped.size.width();
    const int height = cropped.size.height();
    BmpImageWriter writer;
    writer.writeHeader(qsizetype(4) * width * height, width, height);
    writer.writePixels(*cropped.rgba);
    if (!keepAlpha) writer.forceOpaque();
    co_await writeBmp(writer.bytes());
}

} // namespace

ClipboardImageCropper::ClipboardImageCropper(UiServices& ui, TimeSource& time, BmpClipboardWriter writeBmp)
    : m_ui(ui), m_time(time), m_writeBmp(std::move(writeBmp))
{}

QCoro::Task<> ClipboardImageCropper::cropClipboardImage(ClipboardState state, ScreenRef clipboardTab, ScreenRef context)
{
    if (!state.image || !state.imageFormat) co_return;
    // Owned by the application for the whole run; copied so nothing reads this after a suspension.
    UiServices& ui = m_ui;
    TimeSource& time = m_time;
    BmpClipboardWriter writeBmp = m_writeBmp;

    const ThemeBrightness brightness = ui.themeBrightness();
    const QByteArray original = *state.image;
    ui.hideSnackBar();

    // g++ 12 destroys the by-value arguments of an awaited call twice when that call suspends: the
    // task is made first.
    QCoro::Task<std::optional<CroppedImage>> opening = openImageCropper(context, original);
    std::optional<CroppedImage> cropped = co_await std::move(opening);
    startDetached(restoreSystemBarsLater(ui, time, context, brightness),
                  QStringLiteral("Restoring the system bars after cropping"), logger());
    if (!cropped) co_return;

    if (clipboardTab.isShown()) ui.markClipboardBusy();
    std::exception_ptr failure;
    try {
        QCoro::Task<> writing = writeCroppedImage(std::move(*cropped), original, writeBmp);
        co_await std::move(writing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (clipboardTab.isShown()) ui.clearClipboardBusy();
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<std::optional<CroppedImage>> ClipboardImageCropper::openImageCropper(ScreenRef context, QByteArray source)
{
    UiServices& ui = m_ui;
    // Off the event loop: even a header can cost the decoder much.
    QFuture<std::optional<QSize>> reading = QtConcurrent::run(&imageSizeOf, source);
    const std::optional<QSize> size = co_await reading;
    if (!size) throw Error(QStringLiteral("Failed to decode the clipboard image"));
    if (!context.isShown()) co_return std::nullopt;
    ImageCropRequest request;
    request.image = std::move(source);
    request.imageSize = *size;
    request.selection = QRect(QPoint(0, 0), *size);
    request.heroTag = kHeroTag;
    std::optional<CroppedImage> result = co_await ui.pushImageCropper(request);
    co_return result;
}

} // namespace loomtide
