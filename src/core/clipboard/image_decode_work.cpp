#include "core/clipboard/image_decode_work.h"

#include "core/clipboard/clipboard_png.h"
#include "core/clipboard/image_codec.h"
#include "core/clipboard/image_for_sending.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <memory>

namespace loomtide {

namespace {

// The largest frame of the GIF on the device, walked by its blocks without decoding them (the device
// is put back where it was); 0 when it shows none. Qt's reader steps every pixel of a frame, off its
// screen too.
qint64 gifLargestFramePixels(QIODevice& device)
{
    const qint64 start = device.pos();
    qint64 largest = 0;
    const auto skipSubBlocks = [&device] {
        char size = 0;
        while (device.getChar(&size) && size != 0)
            if (!device.seek(device.pos() + quint8(size))) return false;
        return size == 0;
    };
    if (device.seek(0)) {
        const QByteArray head = device.read(13);
        bool ok = head.size() == 13;
        if (ok && (quint8(head[10]) & 0x80)) ok = device.seek(device.pos() + 3 * (2 << (quint8(head[10]) & 7)));
        char kind = 0;
        while (ok && device.getChar(&kind) && kind != 0x3B) {
            if (kind == 0x21) {
                ok = device.getChar(&kind) && skipSubBlocks();
            } else if (kind == 0x2C) {
                const QByteArray descriptor = device.read(9);
                if (descriptor.size() != 9) break;
                const qint64 pixels = qint64(qFromLittleEndian<quint16>(descriptor.constData() + 4)) *
                                      qFromLittleEndian<quint16>(descriptor.constData() + 6);
                largest = std::max(largest, pixels);
                const quint8 flags = quint8(descriptor[8]);
                if (flags & 0x80) ok = device.seek(device.pos() + 3 * (2 << (flags & 7)));
                ok = ok && device.getChar(&kind) && skipSubBlocks();
            } else {
                break;
            }
        }
    }
    device.seek(start);
    return largest;
}

// The pixels a decode of this picture steps through: its size, or for a GIF its largest frame or its
// screen, whichever is larger (the screen is what is allocated, filled and scaled).
qint64 steppedPixels(const PeerImageReader& reader, QIODevice& input)
{
    const qint64 pixels = qint64(reader.size().width()) * reader.size().height();
    if (reader.format() == PeerImageFormat::gif) return std::max(pixels, gifLargestFramePixels(input));
    return pixels;
}

// The job's image as a readable device: its file, or its bytes.
std::unique_ptr<QIODevice> openInput(const ImageDecodeJob& job, QString& error)
{
    if (!job.path.isEmpty()) {
        auto file = std::make_unique<QFile>(job.path);
        if (!file->open(QIODevice::ReadOnly)) {
            error = file->errorString();
            return nullptr;
        }
        return file;
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(job.bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// The picture as the job asks for it: only the expected format, at the size asked for.
ImageDecodeResult decodeHere(const ImageDecodeJob& job)
{
    QString error;
    const std::unique_ptr<QIODevice> input = openInput(job, error);
    if (!input) return ImageDecodeResult::failure(error);
    PeerImageReader reader(input.get());
    reader.setAutoTransform(job.autoTransform);
    if (!reader.readHeader()) return ImageDecodeResult::failure(reader.errorString());
    // Bytes of another format than the one expected do not decode.
    if (job.expected && reader.format() != job.expected)
        return ImageDecodeResult::failure(QStringLiteral("Unsupported image format"));
    if (job.beforePixels) job.beforePixels(reader.format(), steppedPixels(reader, *input));
    const QSize full = reader.size();
    if (job.maxSide > 0) {
        if (std::max(full.width(), full.height()) > job.maxSide)
            reader.setScaledSize(full.scaled(job.maxSide, job.maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    } else if (job.requestedSize.width() > 0 || job.requestedSize.height() > 0) {
        reader.setScaledSize(peerImageDecodeSize(full, job.requestedSize));
    }
    QImage image = reader.read();
    if (image.isNull()) return ImageDecodeResult::failure(reader.errorString());
    // Formats that cannot scale while decoding come back at full size.
    if (job.maxSide > 0 && std::max(image.width(), image.height()) > job.maxSide)
        image = image.scaled(job.maxSide, job.maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    ImageDecodeResult out;
    out.kind = ImageDecodeAnswerKind::image;
    out.image = std::move(image);
    return out;
}

ImageDecodeResult headerHere(const ImageDecodeJob& job)
{
    QString error;
    const std::unique_ptr<QIODevice> input = openInput(job, error);
    if (!input) return ImageDecodeResult::failure(error);
    PeerImageReader reader(input.get());
    if (!reader.readHeader()) return ImageDecodeResult::failure(reader.errorString());
    ImageDecodeResult out;
    out.kind = ImageDecodeAnswerKind::header;
    out.size = reader.size();
    out.format = reader.format();
    out.pixelFormat = reader.pixelFormat();
    return out;
}

// Whatever the file's format, the clipboard gets PNG, which every desktop program reads: encoded
// afresh from the decoded pixels, never the file's own bytes, and fast, since the clipboard is memory.
ImageDecodeResult pngOf(const QImage& image)
{
    QByteArray png = encodeClipboardPng(image);
    if (png.isEmpty()) return ImageDecodeResult::failure(QStringLiteral("Failed to encode image"));
    ImageDecodeResult out;
    out.kind = ImageDecodeAnswerKind::bytes;
    out.bytes = std::move(png);
    return out;
}

ImageDecodeResult decodeFailure(const QString& reason)
{
    return ImageDecodeResult::failure(QStringLiteral("Failed to decode image: %1").arg(reason));
}

// A received or stored image: only the raster formats its first bytes show.
ImageDecodeResult clipboardPngHere(const ImageDecodeJob& job)
{
    ImageDecodeJob full = job;
    full.maxSide = 0;
    full.requestedSize = QSize(-1, -1);
    const ImageDecodeResult decoded = decodeHere(full);
    if (decoded.failed()) return decodeFailure(decoded.error);
    return pngOf(decoded.image);
}

// Whether a file name's suffix names that format.
bool suffixNames(const QByteArray& suffix, PeerImageFormat format)
{
    return suffix == peerImageFormatName(format) || (format == PeerImageFormat::jpeg && suffix == "jpg") ||
           (format == PeerImageFormat::tiff && suffix == "tif");
}

// A file the user chose: any format this machine reads, but only the one its name says, so that an
// SVG saved under a raster name (say, from a peer) is refused rather than rendered with the local
// files it points at. One of the accepted raster formats is read as a peer's image is, its container
// walked first: a picked file may well have come from a peer.
ImageDecodeResult pickedClipboardPngHere(const ImageDecodeJob& job)
{
    const QString& path = job.path;
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const std::optional<PeerImageFormat> format = recognizePeerImageFormat(file.peek(kPeerImageSignatureBytes));
        if (format && suffixNames(suffix, *format)) {
            PeerImageReader peerReader(&file);
            if (peerReader.readHeader() && job.beforePixels)
                job.beforePixels(peerReader.format(), steppedPixels(peerReader, file));
            const QImage image = peerReader.read();
            if (image.isNull()) return decodeFailure(peerReader.errorString());
            return pngOf(image);
        }
        file.close();
    }
    QImageReader reader(path, suffix);
    reader.setAutoDetectImageFormat(false);
    if (job.beforePixels) {
        const QSize size = reader.size();
        job.beforePixels(std::nullopt, size.isValid() ? qint64(size.width()) * size.height() : 0);
    }
    const QImage image = readIntoClearedImage(reader);
    if (image.isNull()) return decodeFailure(reader.errorString());
    return pngOf(image);
}

std::optional<QImage> decodedAs(const ImageDecodeJob& job, std::optional<PeerImageFormat> format)
{
    ImageDecodeJob full = job;
    full.expected = format;
    full.maxSide = 0;
    full.requestedSize = QSize(-1, -1);
    full.autoTransform = false;
    ImageDecodeResult decoded = decodeHere(full);
    if (decoded.failed()) return std::nullopt;
    return std::move(decoded.image);
}

bool compressesPoorly(const QImage& image, qsizetype encodedBytes)
{
    const double pixels = double(image.width()) * double(image.height());
    return pixels / double(encodedBytes) < kJpegBelowPixelsPerByte;
}

ImageDecodeResult someBytes(QByteArray bytes)
{
    ImageDecodeResult out;
    out.kind = ImageDecodeAnswerKind::bytes;
    out.bytes = std::move(bytes);
    return out;
}

ImageDecodeResult noBytes()
{
    ImageDecodeResult out;
    out.kind = ImageDecodeAnswerKind::noBytes;
    return out;
}

ImageDecodeResult normalizeForSendingHere(const ImageDecodeJob& job)
{
    const auto image = decodedAs(job, PeerImageFormat::png);
    if (!image || hasVaryingAlpha(*image)) return noBytes();
    if (!compressesPoorly(*image, job.bytes.size())) return noBytes();
    QByteArray jpeg = encodeJpeg(*image);
    // A failed encoder leaves the PNG to be sent unchanged.
    if (jpeg.isEmpty()) return noBytes();
    return someBytes(std::move(jpeg));
}

ImageDecodeResult convertBmpForSendingHere(const ImageDecodeJob& job)
{
    const auto image = decodedAs(job, PeerImageFormat::bmp);
    if (!image) return noBytes();
    const bool varyingAlpha = hasVaryingAlpha(*image);
    QByteArray png = encodePng(*image);
    // Without a PNG there is nothing to compare; the bitmap then goes out unchanged.
    if (png.isEmpty()) return noBytes();
    if (!varyingAlpha && compressesPoorly(*image, png.size())) {
        QByteArray jpeg = encodeJpeg(*image);
        if (!jpeg.isEmpty()) return someBytes(std::move(jpeg));
    }
    return someBytes(std::move(png));
}

ImageDecodeResult alphaTestHere(const ImageDecodeJob& job)
{
    const auto image = decodedAs(job, std::nullopt);
    ImageDecodeResult out;
    out.kind = ImageDecodeAnswerKind::flag;
    out.flag = image && hasVaryingAlpha(*image);
    return out;
}

ImageDecodeResult runUnguarded(const ImageDecodeJob& job)
{
    switch (job.op) {
    case ImageDecodeOp::decode:
        return decodeHere(job);
    case ImageDecodeOp::header:
        return headerHere(job);
    case ImageDecodeOp::clipboardPng:
        return clipboardPngHere(job);
    case ImageDecodeOp::pickedClipboardPng:
        return pickedClipboardPngHere(job);
    case ImageDecodeOp::normalizeForSending:
        return normalizeForSendingHere(job);
    case ImageDecodeOp::convertBmpForSending:
        return convertBmpForSendingHere(job);
    case ImageDecodeOp::alphaTest:
        return alphaTestHere(job);
    }
    return ImageDecodeResult::failure(QStringLiteral("Unknown request"));
}

} // namespace

QSize peerImageDecodeSize(QSize full, QSize requested)
{
    const int width = requested.width();
    const int height = requested.height();
    if (full.isEmpty() || (width <= 0 && height <= 0)) return full;
    double ratio = 0;
    if (width > 0 && height > 0)
        ratio = std::min(double(width) / full.width(), double(height) / full.height());
    else if (width > 0)
        ratio = double(width) / full.width();
    else
        ratio = double(height) / full.height();
    // Past any allocation limit already, and kept within int.
    const auto side = [ratio](int length) { return int(std::clamp(std::round(length * ratio), 1.0, 1e9)); };
    return QSize(side(full.width()), side(full.height()));
}

ImageDecodeResult imageDecodeFailure(ImageDecodeOp op, const QString& reason)
{
    switch (op) {
    case ImageDecodeOp::clipboardPng:
    case ImageDecodeOp::pickedClipboardPng:
        return decodeFailure(reason);
    // Bytes that do not convert are sent as they are.
    case ImageDecodeOp::normalizeForSending:
    case ImageDecodeOp::convertBmpForSending:
        return noBytes();
    case ImageDecodeOp::alphaTest: {
        ImageDecodeResult out;
        out.kind = ImageDecodeAnswerKind::flag;
        return out;
    }
    case ImageDecodeOp::decode:
    case ImageDecodeOp::header:
        break;
    }
    return ImageDecodeResult::failure(reason);
}

ImageDecodeResult runImageDecodeJob(const ImageDecodeJob& job)
{
    try {
        return runUnguarded(job);
    } catch (...) {
        return imageDecodeFailure(job.op, imageJobFailureText());
    }
}

} // namespace loomtide
