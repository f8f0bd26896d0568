// libFuzzer target for the intake of images from outside: arbitrary bytes are recognised by their
// first bytes, their header is read and too large pictures are refused, never crashing, and never
// accepting anything but the six raster formats or a size a full decode could not allocate. No pixels
// are decoded, so a header that claims a huge picture costs nothing.
#include "core/clipboard/peer_image.h"

#include <QBuffer>
#include <QCoreApplication>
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
    } else {
        require(!reader.errorString().isEmpty(), "a refusal without a reason");
    }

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
