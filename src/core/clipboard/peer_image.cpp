/*
 * Recognizes a picture's format from its first bytes, checks its container and declared size, and
 * decodes it through Qt's reader. PeerImageReader::read() goes through readHeader(), which does
 * its checks once and leaves behind the reader, size and coefficient bytes that read() needs.
 * Memory for JPEG coefficients is drawn from one semaphore shared by the whole process.
 * decodePeerImage() and decodePeerImageFile() take another path: they hand a job to ImageDecoder
 * and turn its answer into a PeerImage.
 */
#include "core/clipboard/peer_image.h"

#include "core/clipboard/image_decoder.h"
#include "core/clipboard/peer_image_walk.h"

#include <QBuffer>
#include <QFile>
#include <QImageIOHandler>
#include <QPixelFormat>
#include <QSemaphore>
#include <algorithm>
#include <atomic>
#include <limits>

namespace loomtide {

namespace {

// Qt's own wording for a reader that has no decoder for the data.
QString unsupportedFormatText()
{
    return QStringLiteral("Unsupported image format");
}

QString tooLargeText(QSize size)
{
    return QStringLiteral("Image too large to decode: %1 x %2 pixels").arg(size.width()).arg(size.height());
}

QString unreadableText()
{
    return QStringLiteral("Unable to read image data");
}

qint64 allocationLimitBytes()
{
    // Qt states the limit in MiB; 0 means no limit and stays 0 here, so callers have to handle it.
    return qint64(QImageReader::allocationLimit()) << 20;
}

// The budget counts in MiB.
constexpr qint64 kDecodeMemoryUnit = qint64(1) << 20;

QSemaphore& decodeMemoryBudget()
{
    // Sized once, at first use, so a later change of Qt's limit does not resize it. A limit of 256
    // MiB gives 256 units; no limit gives a single unit.
    static QSemaphore budget(int(std::max<qint64>(1, allocationLimitBytes() / kDecodeMemoryUnit)));
    return budget;
}

int decodeMemoryUnits()
{
    // available() equals the total only while nothing is acquired, so this has to run before the
    // first acquire, as the constructor below does.
    static const int units = decodeMemoryBudget().available();
    return units;
}

std::atomic_int decodesWaitingForMemory{0};
std::atomic<void (*)()> readHook{nullptr};

} // namespace

std::optional<PeerImageFormat> recognizePeerImageFormat(QByteArrayView head)
{
    using namespace Qt::Literals::StringLiterals;
    if (head.startsWith("\x89PNG\r\n\x1a\n"_ba)) return PeerImageFormat::png;
    if (head.startsWith("\xff\xd8\xff"_ba)) return PeerImageFormat::jpeg;
    if (head.startsWith("GIF87a"_ba) || head.startsWith("GIF89a"_ba)) return PeerImageFormat::gif;
    if (head.startsWith("BM"_ba)) return PeerImageFormat::bmp;
    // The literals carry their length, so the zero byte inside these signatures is compared too.
    if (head.startsWith("II*\0"_ba) || head.startsWith("MM\0*"_ba)) return PeerImageFormat::tiff;
    // RIFF holds other kinds of data as well; the type stands at offset 8, after a four-byte
    // length. The size check has to come before sliced().
    if (head.startsWith("RIFF"_ba) && head.size() >= 12 && head.sliced(8).startsWith("WEBP"_ba))
        return PeerImageFormat::webp;
    return std::nullopt;
}

QByteArray peerImageFormatName(PeerImageFormat format)
{
    switch (format) {
    case PeerImageFormat::png:
        return QByteArrayLiteral("png");
    case PeerImageFormat::jpeg:
        return QByteArrayLiteral("jpeg");
    case PeerImageFormat::gif:
        return QByteArrayLiteral("gif");
    case PeerImageFormat::bmp:
        return QByteArrayLiteral("bmp");
    case PeerImageFormat::tiff:
        return QByteArrayLiteral("tiff");
    case PeerImageFormat::webp:
        return QByteArrayLiteral("webp");
    }
    return QByteArray();
}

bool fitsImageAllocationLimit(QSize size, QImage::Format pixelFormat)
{
    // Negative sides count as empty, so a top-down bitmap's height has to be made positive before
    // the call.
    if (size.isEmpty()) return false;
    const int limitMb = QImageReader::allocationLimit();
    if (limitMb <= 0) return true;
    // The picture is counted at 32 bits a pixel at least, as Qt converts it to that depth for display.
    const qint64 depth = pixelFormat == QImage::Format_Invalid
                             ? 32
                             : std::max<qint64>(QImage::toPixelFormat(pixelFormat).bitsPerPixel(), 32);
    const qint64 bytesPerLine = ((qint64(size.width()) * depth + 31) >> 5) << 2;
    const qint64 limitBytes = qint64(limitMb) << 20;
    // Dividing avoids the overflow that multiplying the sides could cause, and bytesPerLine is at
    // least 4 here. At 4000 pixels of 32 bits a line takes 16000 bytes, so a limit of 256 MiB
    // allows 16777 lines.
    return bytesPerLine <= limitBytes && qint64(size.height()) <= limitBytes / bytesPerLine;
}

PeerImageDecodeMemory::PeerImageDecodeMemory(qint64 bytes)
{
    if (bytes <= 0) return;
    const int total = decodeMemoryUnits();
    // Rounds up to whole units and caps at the full budget, since a larger request would wait
    // forever: 1.5 MiB takes 2 units, and 300 MiB against a budget of 256 takes 256.
    m_units = int(std::clamp<qint64>((bytes + kDecodeMemoryUnit - 1) / kDecodeMemoryUnit, 1, total));
    QSemaphore& budget = decodeMemoryBudget();
    if (budget.tryAcquire(m_units)) return;
    ++decodesWaitingForMemory;
    budget.acquire(m_units);
    --decodesWaitingForMemory;
}

PeerImageDecodeMemory::~PeerImageDecodeMemory()
{
    if (m_units > 0) decodeMemoryBudget().release(m_units);
}

qint64 PeerImageDecodeMemory::budgetBytes()
{
    return qint64(decodeMemoryUnits()) * kDecodeMemoryUnit;
}

int PeerImageDecodeMemory::waiting()
{
    return decodesWaitingForMemory;
}

void setPeerImageReadHookForTesting(void (*hook)())
{
    readHook = hook;
}

PeerImageReader::PeerImageReader(QIODevice* device) : m_device(device)
{}

PeerImageReader::~PeerImageReader() = default;

bool PeerImageReader::readHeader()
{
    // Later calls repeat the first outcome without touching the device. An error left by read()
    // makes them fail too.
    if (m_headerRead) return m_error.isEmpty();
    m_headerRead = true;
    if (void (*hook)() = readHook.load()) hook();
    // Peeking leaves the position alone, so the decoder still finds the signature.
    m_format = recognizePeerImageFormat(m_device->peek(kPeerImageSignatureBytes));
    if (!m_format) {
        m_error = unsupportedFormatText();
        return false;
    }
    // The container is walked before the decoder sees a byte of it.
    QIODevice* decoderInput = m_device;
    std::optional<JpegLayout> jpeg;
    std::optional<QSize> gifScreen;
    if (m_format == PeerImageFormat::png) {
        // Kept in a member because the reader holds only a plain pointer to its device and uses it
        // again in read().
        m_pngChunks = std::make_unique<PngPixelChunks>(m_device);
        m_pngChunks->open(QIODevice::ReadOnly);
        decoderInput = m_pngChunks.get();
    } else if (m_format == PeerImageFormat::jpeg) {
        jpeg = walkJpeg(*m_device);
        if (!jpeg) {
            m_error = unreadableText();
            return false;
        }
    } else if (m_format == PeerImageFormat::gif) {
        gifScreen = gifLogicalScreen(m_device->peek(10));
    }
    m_reader.emplace(decoderInput, peerImageFormatName(*m_format));
    // Both settings hold Qt to the decoder named above, so the content cannot select a different
    // one.
    m_reader->setAutoDetectImageFormat(false);
    m_reader->setDecideFormatFromContent(false);
    m_size = m_reader->size();
    m_pixelFormat = m_reader->imageFormat();
    // Qt's BMP reader gives a top-down bitmap's height as a negative number.
    if (m_format == PeerImageFormat::bmp && m_size.height() < 0 && m_size.height() != std::numeric_limits<int>::min())
        m_size.setHeight(-m_size.height());
    // The smallest int has no positive counterpart, so such a height is still negative here and is
    // refused.
    if (!m_size.isValid() || m_size.isEmpty()) {
        // UnknownError is also what the reader reports when it recorded no error, so its own text
        // would say nothing.
        m_error = m_reader->error() == QImageReader::UnknownError ? unreadableText() : m_reader->errorString();
        return false;
    }
    // Qt decodes a GIF onto its logical screen, whatever the first frame's size.
    if (gifScreen && !gifScreen->isEmpty()) m_size = *gifScreen;
    if (!fitsImageAllocationLimit(m_size, m_pixelFormat)) {
        m_error = tooLargeText(m_size);
        return false;
    }
    if (jpeg) {
        if (jpeg->scans > kJpegMaxScans) {
            m_error = QStringLiteral("Image has too many scans to decode: more than %1").arg(kJpegMaxScans);
            return false;
        }
        // Checked on its own, not added to the picture's: both within the limit decode as before.
        const qint64 limit = allocationLimitBytes();
        if (limit > 0 && jpeg->coefficientBytes > limit) {
            m_error = QStringLiteral("Image too large to decode: %1 x %2 pixels in progressive scans")
                          .arg(m_size.width())
                          .arg(m_size.height());
            return false;
        }
        m_coefficientBytes = jpeg->coefficientBytes;
    }
    return true;
}

QImage readIntoClearedImage(QImageReader& reader)
{
    // Starting from zeros means that pixels a decoder leaves unwritten, as with truncated data, do
    // not show old memory contents.
    QImage image;
    // A handler that scales by itself allocates at the scaled size; otherwise it decodes in full
    // and QImageReader scales afterwards.
    QSize size = reader.supportsOption(QImageIOHandler::ScaledSize) && reader.scaledSize().isValid()
                     ? reader.scaledSize()
                     : reader.size();
    // Qt's bitmap reader gives a top-down bitmap's height as a negative number.
    if (size.height() < 0 && size.height() != std::numeric_limits<int>::min()) size.setHeight(-size.height());
    const QImage::Format format = reader.imageFormat();
    // Decoders reuse a picture of the size and format they are about to allocate; the allocation
    // limit is checked as theirs is.
    if (!size.isEmpty() && format != QImage::Format_Invalid && QImageIOHandler::allocateImage(size, format, &image))
        image.fill(0);
    // The image allocated above is not null, so a failed read has to return a fresh null one for
    // the caller's isNull() test.
    if (!reader.read(&image)) return QImage();
    return image;
}

QImage PeerImageReader::read()
{
    if (!readHeader()) return QImage();
    if (m_scaledSize.isValid() && m_scaledSize != m_size) {
        // Scaling up could ask for more than the full picture needs.
        if (!fitsImageAllocationLimit(m_scaledSize, m_pixelFormat)) {
            m_error = tooLargeText(m_scaledSize);
            return QImage();
        }
        m_reader->setScaledSize(m_scaledSize);
    }
    m_reader->setAutoTransform(m_autoTransform);
    // Waits here until the budget has room, and holds the units until read() returns. Zero bytes
    // take no units and do not wait.
    const PeerImageDecodeMemory memory(m_coefficientBytes);
    QImage image = readIntoClearedImage(*m_reader);
    if (image.isNull()) m_error = m_reader->errorString();
    return image;
}

// Rethrows the exception being handled to sort it by type, so it may only be called from within a
// catch block; with no exception in flight, the bare throw ends the program. bad_alloc derives
// from std::exception and so is caught first.
QString imageJobFailureText()
{
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception& e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

PeerImage decodePeerImage(const QByteArray& bytes, int maxSide, bool autoTransform)
{
    ImageDecodeJob job;
    job.bytes = bytes;
    job.maxSide = maxSide;
    job.autoTransform = autoTransform;
    // Blocks the calling thread until the child answers. A positive maxSide selects the display
    // limits, by default 192 MiB for the child; 0 or less selects the clipboard's 512 MiB.
    ImageDecodeResult decoded =
        ImageDecoder::instance().run(job, maxSide > 0 ? ImageDecodeClass::display : ImageDecodeClass::clipboard);
    return PeerImage{std::move(decoded.image), decoded.error};
}

PeerImage decodePeerImageFile(const QString& path)
{
    ImageDecodeJob job;
    job.path = path;
    // The job names the file instead of carrying bytes, and runs under the clipboard's wider
    // limits.
    ImageDecodeResult decoded = ImageDecoder::instance().run(job, ImageDecodeClass::clipboard);
    return PeerImage{std::move(decoded.image), decoded.error};
}

} // namespace loomtide
