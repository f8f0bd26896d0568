// libFuzzer target for the intake of images from outside: arbitrary bytes are recognised by their
// first bytes, their container is walked (a PNG's chunks filtered, a JPEG's scans counted), their
// header is read and too large pictures are refused, never crashing, and never accepting anything but
// the six raster formats or a size a full decode could not allocate. No pixels are decoded, so a
// header that claims a huge picture costs nothing.
#include "core/clipboard/peer_image.h"
#include "core/clipboard/peer_image_walk.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QtEndian>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace loomtide;

namespace {

// stderr is closed while fuzzing (see below): the crash report's stack names the broken rule.
[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "image intake: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what)
{
    if (!condition) broken(what);
}

// The PNG chunk filter over any bytes: the signature as it was, then whole chunks of the kept types
// only, no more than one profile, nothing after IEND, and never more than came in (but a restored
// IEND CRC).
void checkPngChunkFilter(const QByteArray& bytes)
{
    QBuffer source;
    source.setData(bytes);
    source.open(QIODevice::ReadOnly);
    PngPixelChunks chunks(&source);
    chunks.open(QIODevice::ReadOnly);
    QByteArray out;
    char piece[97];
    for (qint64 got = 0; (got = chunks.read(piece, sizeof piece)) > 0;)
        out.append(piece, got);
    require(out.size() <= bytes.size() + 4, "the chunk filter made bytes up");
    require(out.left(8) == bytes.left(8), "the chunk filter changed the signature");
    qsizetype at = 8;
    int profiles = 0;
    bool ended = false;
    while (at < out.size()) {
        require(!ended, "the chunk filter passed bytes after IEND");
        require(at + 12 <= out.size() || (at + 8 <= out.size() && out.mid(at + 4, 4) != "iCCP"),
                "the chunk filter cut a header or a profile short");
        if (at + 8 > out.size()) break;
        const quint32 length = qFromBigEndian<quint32>(out.constData() + at);
        const QByteArray type = out.mid(at + 4, 4);
        require(isPngPixelChunk(type), "the chunk filter passed a chunk the pixels do not need");
        if (type == "iCCP") require(++profiles == 1, "the chunk filter passed a second profile");
        ended = type == "IEND";
        at += 12 + qsizetype(length);
    }
}

// The JPEG walk over any bytes: it ends, puts the device back, and counts no further than one scan
// past the limit.
void checkJpegWalk(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const std::optional<JpegLayout> layout = walkJpeg(buffer);
    require(buffer.pos() == 0, "the JPEG walk moved the device");
    if (!layout) return;
    require(bytes.startsWith("\xff\xd8"), "the JPEG walk took bytes without SOI");
    require(layout->scans >= 0 && layout->scans <= kJpegMaxScans + 1, "the JPEG walk counted past the limit");
    require(layout->coefficientBytes >= 0, "a negative coefficient buffer");
    if (layout->scans == 0) require(layout->coefficientBytes == 0, "a coefficient buffer without a scan");
    // At most 4 x 4 sampling of 255 components of 65535 x 65535 pixels.
    require(layout->coefficientBytes <= qint64(255) * 8196 * 8196 * 128, "a coefficient buffer past any frame");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The format plugins (JPEG, GIF, TIFF, WebP) are found through the application's library paths.
    static QCoreApplication app(*argc, *argv);
    // The decoders' complaints about broken headers are expected here and would flood the log:
    // Qt's go nowhere, and libtiff's, written straight to stderr, go with stderr, which libFuzzer
    // closes on this flag while its own reports still come through.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static std::vector<char*> arguments(*argv, *argv + *argc);
    static char quiet[] = "-close_fd_mask=2";
    arguments.push_back(quiet);
    arguments.push_back(nullptr);
    *argc = int(arguments.size()) - 1;
    *argv = arguments.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<PeerImageFormat> recognized = recognizePeerImageFormat(bytes.left(kPeerImageSignatureBytes));

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    PeerImageReader reader(&buffer);
    const bool accepted = reader.readHeader();
    require(reader.format() == recognized, "the reader's format differs from the recognised one");
    if (!recognized) require(!accepted, "bytes of no accepted format passed");
    if (accepted) {
        require(reader.size().isValid() && !reader.size().isEmpty(), "an accepted header without a size");
        require(fitsImageAllocationLimit(reader.size(), reader.pixelFormat()), "an accepted size over the limit");
        if (recognized == PeerImageFormat::jpeg) {
            QBuffer again;
            again.setData(bytes);
            again.open(QIODevice::ReadOnly);
            const std::optional<JpegLayout> layout = walkJpeg(again);
            require(layout && layout->scans <= kJpegMaxScans, "an accepted JPEG of too many scans");
            require(layout->coefficientBytes <= (qint64(QImageReader::allocationLimit()) << 20),
                    "an accepted JPEG whose coefficients pass the limit");
        }
    } else {
        require(!reader.errorString().isEmpty(), "a refusal without a reason");
    }

    checkPngChunkFilter(bytes);
    checkJpegWalk(bytes);

    // The limit's arithmetic on the sizes the bytes spell, including ones no header would give.
    if (size >= 8) {
        const int width = int(data[0] | data[1] << 8 | data[2] << 16 | (data[3] & 0x7f) << 24);
        const int height = int(data[4] | data[5] << 8 | data[6] << 16 | (data[7] & 0x7f) << 24);
        const QSize claimed(width, height);
        const bool fits = fitsImageAllocationLimit(claimed, QImage::Format_ARGB32);
        if (fits) {
            require(qint64(width) * height * 4 <= (qint64(QImageReader::allocationLimit()) << 20),
                    "a size over the limit fits");
            require(fitsImageAllocationLimit(QSize(width, std::max(1, height / 2)), QImage::Format_ARGB32),
                    "half a size that fits does not");
        }
        if (fitsImageAllocationLimit(claimed, QImage::Format_RGBA64))
            require(fits, "a size that fits at 64 bits a pixel does not at 32");
    }
    return 0;
}
