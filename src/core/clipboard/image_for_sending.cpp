#include "core/clipboard/image_for_sending.h"

#include "core/clipboard/image_codec.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace loomtide {

namespace {

bool compressesPoorly(const QImage& image, qsizetype encodedBytes)
{
    const double pixels = double(image.width()) * double(image.height());
    return pixels / double(encodedBytes) < kJpegBelowPixelsPerByte;
}

std::optional<QByteArray> normalizeImageBytesForSending(const QByteArray& png)
{
    const auto image = decodePngBytes(png);
    if (!image || hasVaryingAlpha(*image)) return std::nullopt;
    if (!compressesPoorly(*image, png.size())) return std::nullopt;
    QByteArray jpeg = encodeJpeg(*image);
    // A failed encoder leaves the PNG to be sent unchanged.
    if (jpeg.isEmpty()) return std::nullopt;
    return jpeg;
}

std::optional<QByteArray> convertBmpBytesForSending(const QByteArray& bmp)
{
    const auto image = decodeBmpBytes(bmp);
    if (!image) return std::nullopt;
    const bool varyingAlpha = hasVaryingAlpha(*image);
    QByteArray png = encodePng(*image);
    // Without a PNG there is nothing to compare; the bitmap then goes out unchanged.
    if (png.isEmpty()) return std::nullopt;
    if (!varyingAlpha && compressesPoorly(*image, png.size())) {
        QByteArray jpeg = encodeJpeg(*image);
        if (!jpeg.isEmpty()) return jpeg;
    }
    return png;
}

bool isDecodableImageBytes(const QByteArray& bytes)
{
    const auto image = decodeImageBytes(bytes);
    return image && hasVaryingAlpha(*image);
}

// On a worker thread whatever the work throws (out of memory above all) counts as bytes that do not
// convert: an exception leaving the worker would end the application.
template <typename Result>
Result guardedImageWork(Result (*work)(const QByteArray&), const QByteArray& bytes, const Result& failed)
{
    try {
        return work(bytes);
    } catch (...) {
        return failed;
    }
}

} // namespace

// g++ 12 destroys the temporaries of a co_await expression twice: each future is named first.
QCoro::Task<std::optional<QByteArray>> normalizeImageForSending(QByteArray png)
{
    QFuture<std::optional<QByteArray>> work = QtConcurrent::run(
        [bytes = std::move(png)] { return guardedImageWork(&normalizeImageBytesForSending, bytes, {}); });
    auto result = co_await work;
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> convertBmpForSending(QByteArray bmp)
{
    QFuture<std::optional<QByteArray>> work =
        QtConcurrent::run([bytes = std::move(bmp)] { return guardedImageWork(&convertBmpBytesForSending, bytes, {}); });
    auto result = co_await work;
    co_return result;
}

QCoro::Task<bool> isDecodableImage(QByteArray bytes)
{
    QFuture<bool> work = QtConcurrent::run(
        [image = std::move(bytes)] { return guardedImageWork(&isDecodableImageBytes, image, false); });
    const bool result = co_await work;
    co_return result;
}

} // namespace loomtide
