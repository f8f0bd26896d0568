#pragma once

#include "core/clipboard/image_decode_protocol.h"
#include "core/clipboard/peer_image.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <optional>

// The work of one decode, done in this process. Only the decode helper's children run it: the
// application hands every image from outside to them (image_decoder.h).
namespace loomtide {

// One image from outside and what to do with it.
struct ImageDecodeJob {
    ImageDecodeOp op = ImageDecodeOp::decode;
    // The image is the file at path, or else these bytes.
    QString path;
    QByteArray bytes;
    // Only this format decodes (none: any accepted one).
    std::optional<PeerImageFormat> expected;
    // With maxSide > 0 the longer side is at most that many pixels (smaller pictures as they are).
    int maxSide = 0;
    // Else, when valid in either side, the size an item asks for (peerImageDecodeSize).
    QSize requestedSize{-1, -1};
    bool autoTransform = false;
    // Called once the picture's header is read, before any pixel is decoded, with its format (none for
    // one outside the accepted formats) and the pixels the decoder will step through (0: unknown).
    // A child declares them to the application here and waits for its time bound.
    std::function<void(std::optional<PeerImageFormat>, qint64)> beforePixels;
};

// What came of it. A failure has its reason in error.
struct ImageDecodeResult {
    ImageDecodeAnswerKind kind = ImageDecodeAnswerKind::failure;
    QString error;
    QImage image;
    QSize size;
    std::optional<PeerImageFormat> format;
    QImage::Format pixelFormat = QImage::Format_Invalid;
    QByteArray bytes;
    bool flag = false;

    bool failed() const { return kind == ImageDecodeAnswerKind::failure; }
    static ImageDecodeResult failure(QString reason)
    {
        ImageDecodeResult out;
        out.error = std::move(reason);
        return out;
    }
};

// The size a picture of this full size is decoded at for an item's requested size: the full size
// without a request; one requested side scales the picture to it; both fit it inside them. The aspect
// ratio is kept, and a picture may grow, as an `Image` with PreserveAspectFit does.
QSize peerImageDecodeSize(QSize full, QSize requested);

// A job that failed for this reason, as its operation reports failures: a clipboard PNG as "Failed to
// decode image: " and the reason, a conversion for sending as bytes to send unchanged, the alpha test
// as false, a decode or a header as the reason itself.
ImageDecodeResult imageDecodeFailure(ImageDecodeOp op, const QString& reason);

// Runs the job here. Whatever the decoders throw is a failure with its reason.
ImageDecodeResult runImageDecodeJob(const ImageDecodeJob& job);

} // namespace loomtide
