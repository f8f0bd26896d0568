#include "core/clipboard/image_for_sending.h"

#include "core/clipboard/image_decoder.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

namespace loomtide {

namespace {

// The whole conversion runs in a child of the decode helper, within the clipboard's limits; the worker
// thread only waits for its answer.
ImageDecodeResult convertInChild(ImageDecodeOp op, const QByteArray& bytes)
{
    ImageDecodeJob job;
    job.op = op;
    job.bytes = bytes;
    return ImageDecoder::instance().run(job, ImageDecodeClass::clipboard);
}

// On a worker thread whatever fails (out of memory above all) counts as bytes that do not convert: an
// exception leaving the worker would end the application.
std::optional<QByteArray> convertedBytes(ImageDecodeOp op, const QByteArray& bytes)
{
    try {
        ImageDecodeResult converted = convertInChild(op, bytes);
        if (converted.kind != ImageDecodeAnswerKind::bytes || converted.bytes.isEmpty()) return std::nullopt;
        return std::move(converted.bytes);
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// g++ 12 destroys the temporaries of a co_await expression twice: each future is named first.
QCoro::Task<std::optional<QByteArray>> normalizeImageForSending(QByteArray png)
{
    QFuture<std::optional<QByteArray>> work = QtConcurrent::run(
        [bytes = std::move(png)] { return convertedBytes(ImageDecodeOp::normalizeForSending, bytes); });
    auto result = co_await work;
    co_return result;
}

QCoro::Task<std::optional<QByteArray>> convertBmpForSending(QByteArray bmp)
{
    QFuture<std::optional<QByteArray>> work = QtConcurrent::run(
        [bytes = std::move(bmp)] { return convertedBytes(ImageDecodeOp::convertBmpForSending, bytes); });
    auto result = co_await work;
    co_return result;
}

QCoro::Task<bool> isDecodableImage(QByteArray bytes)
{
    QFuture<bool> work = QtConcurrent::run([image = std::move(bytes)] {
        try {
            const ImageDecodeResult tested = convertInChild(ImageDecodeOp::alphaTest, image);
            return tested.kind == ImageDecodeAnswerKind::flag && tested.flag;
        } catch (...) {
            return false;
        }
    });
    const bool result = co_await work;
    co_return result;
}

} // namespace loomtide
