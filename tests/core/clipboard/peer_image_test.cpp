/*
 * Feeds sample bytes and files to the peer image decoder and checks what it accepts, what it
 * refuses and the reason it gives. The format is recognised from the first bytes,
 * PeerImageReader::readHeader then holds the claimed size against the allocation limit, and only
 * after that are pixels decoded. decodePeerImage and decodePeerImageFile report failure through a
 * null image and an error text. Some tests use Qt's own reader as the yardstick, so they depend on
 * the installed plugins and on Qt's allocation limit.
 */
#include "core/clipboard/image_codec.h"
#include "core/clipboard/peer_image.h"
#include "image_samples.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

bool qtReads(const char* format)
{
    return QImageReader::supportedImageFormats().contains(QByteArray(format));
}

// Qt's own verdict on a header: whether its reader refused the picture for the allocation limit
// (it says so in a warning before decoding anything).
bool qtRejectsForTheLimit(const QByteArray& bytes)
{
    // qInstallMessageHandler takes a plain function pointer, so the lambda cannot capture; a
    // static is how it passes its finding out. It is reset on each call because it outlives the
    // call.
    static bool rejected = false;
    rejected = false;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) {
            // Rests on the wording of Qt's warning. Other messages logged while this handler is
            // installed are dropped.
            if (m.contains(QLatin1String("exceeds the current allocation limit"))) rejected = true;
        });
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    (void)reader.read();
    // The handler is global to the process, so the earlier one has to be put back before
    // returning.
    qInstallMessageHandler(previous);
    return rejected;
}

} // namespace

TEST(PeerImage, RecognisesOnlyTheSixRasterFormatsByTheirFirstBytes)
{
    struct Case {
        const char* name;
        QByteArray head;
        std::optional<PeerImageFormat> format;
    };
    // Samples with NUL bytes need an explicit length, as QByteArray would otherwise stop at the
    // first NUL: "II*\0" would shrink to three bytes. The PNG head is 16 bytes: 8 of signature, 4
    // of chunk length and 4 of type.
    const Case cases[] = {
        {"PNG", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16), PeerImageFormat::png},
        {"JPEG (JFIF)", QByteArray("\xff\xd8\xff\xe0\0\x10JFIF", 10), PeerImageFormat::jpeg},
        {"JPEG (Exif)", QByteArray("\xff\xd8\xff\xe1", 4), PeerImageFormat::jpeg},
        {"GIF 87a", QByteArray("GIF87a"), PeerImageFormat::gif},
        {"GIF 89a", QByteArray("GIF89a\x01\0", 8), PeerImageFormat::gif},
        {"BMP", QByteArray("BM\x36\0\0\0", 6), PeerImageFormat::bmp},
        {"TIFF little-endian", QByteArray("II*\0\x08\0\0\0", 8), PeerImageFormat::tiff},
        {"TIFF big-endian", QByteArray("MM\0*\0\0\0\x08", 8), PeerImageFormat::tiff},
        {"WebP", QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16), PeerImageFormat::webp},
        {"SVG", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\">"), std::nullopt},
        {"SVG with a declaration", QByteArray("<?xml version=\"1.0\"?><svg"), std::nullopt},
        {"ICO", QByteArray("\0\0\1\0\1\0", 6), std::nullopt},
        {"XPM", QByteArray("/* XPM */"), std::nullopt},
        {"PPM", QByteArray("P6\n1 1\n255\n"), std::nullopt},
        {"BigTIFF", QByteArray("II+\0", 4), std::nullopt},
        {"RIFF of a sound", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16), std::nullopt},
        {"GIF of another version", QByteArray("GIF88a"), std::nullopt},
        {"PNG cut short", QByteArray("\x89PNG\r\n", 6), std::nullopt},
        {"WebP cut short", QByteArray("RIFF\x24\0\0\0WEB", 11), std::nullopt},
        {"text", QByteArray("not an image"), std::nullopt},
        {"nothing", QByteArray(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(recognizePeerImageFormat(c.head), c.format) << c.name;
    EXPECT_EQ(peerImageFormatName(PeerImageFormat::jpeg), QByteArray("jpeg"));
    EXPECT_EQ(peerImageFormatName(PeerImageFormat::webp), QByteArray("webp"));
}

// Each accepted format decodes as before: the installed plugins are the ones the app uses.
TEST(PeerImage, DecodesEachAcceptedFormat)
{
    // Checked first, so that a missing plugin is not mistaken for a decoding failure.
    for (const char* format : {"png", "jpeg", "gif", "bmp", "tiff", "webp"})
        ASSERT_TRUE(qtReads(format)) << format << " plugin missing (scripts/install-deps)";
    // The 4:3 shape scales without rounding: with a limit of 4, the height is 9 * 4 / 12 = 3.
    const QImage picture = filledImage(QSize(12, 9), Qt::red);
    const std::pair<const char*, QByteArray> samples[] = {
        {"png", encodedImage(picture, "png")},
        {"jpeg", encodedImage(picture, "jpeg")},
        {"gif", onePixelGif()},
        {"bmp", encodedImage(picture, "bmp")},
        {"tiff", encodedImage(picture, "tiff")},
        {"webp", encodedImage(picture, "webp")},
    };
    for (const auto& [format, bytes] : samples) {
        ASSERT_FALSE(bytes.isEmpty()) << format;
        const PeerImage decoded = decodePeerImage(bytes);
        ASSERT_FALSE(decoded.image.isNull()) << format << ": " << decoded.error.toStdString();
        // Qt can read GIF but not write it, so that sample is a ready-made single pixel instead of
        // the encoded picture.
        const QSize expected = QByteArray(format) == "gif" ? QSize(1, 1) : QSize(12, 9);
        EXPECT_EQ(decoded.image.size(), expected) << format;
        // Bounds rather than exact red, because JPEG is lossy.
        const QColor colour = decoded.image.pixelColor(0, 0);
        EXPECT_GT(colour.red(), 200) << format;
        EXPECT_LT(colour.green(), 60) << format;
        // Scaled for display: the longer side is the limit.
        if (expected == QSize(12, 9)) {
            EXPECT_EQ(decodePeerImage(bytes, 4).image.size(), QSize(4, 3)) << format;
        }
        EXPECT_TRUE(decodeImageBytes(bytes)) << format;
    }
}

// A peer's SVG saved under a raster name must not reach the SVG plugin, which would load the file
// its <image> names from this disk. The same file read the old way shows the marker, so the test
// proves the hole is real here.
TEST(PeerImage, SvgUnderARasterNameIsRefusedAndReadsNoLocalFile)
{
    ASSERT_TRUE(qtReads("svg")) << "the SVG plugin is not installed: this test would prove nothing";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("History")));
    // Lies one level above the pictures in History, which is where the relative "../marker.png"
    // leads.
    const QString marker = dir.filePath(QStringLiteral("marker.png"));
    ASSERT_TRUE(filledImage(QSize(16, 16), QColor(1, 222, 3)).save(marker));

    for (const QString& href : {marker, QStringLiteral("../marker.png")}) {
        for (const char* name : {"History/IMG_1.tiff", "History/IMG_1.png"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            const QByteArray svg = svgShowing(href);
            ASSERT_TRUE(writeFile(path, svg));

            // Given a path, QImageReader tries the suffix but falls back on the content, so the
            // SVG is rendered despite its name.
            QImageReader contentSniffing(path);
            const QImage leaked = contentSniffing.read();
            ASSERT_FALSE(leaked.isNull()) << "the SVG plugin did not render " << name;
            // The colour is unlikely to arise by chance, so finding it shows that the marker's own
            // pixels were loaded.
            EXPECT_EQ(leaked.pixelColor(8, 8), QColor(1, 222, 3))
                << "the marker was not read through " << href.toStdString();

            const PeerImage fromFile = decodePeerImageFile(path);
            EXPECT_TRUE(fromFile.image.isNull()) << name << " via " << href.toStdString();
            EXPECT_EQ(fromFile.error, QStringLiteral("Unsupported image format"));
            // The same bytes without a file name go through the in-memory entry points, which must
            // refuse them too.
            EXPECT_TRUE(decodePeerImage(svg).image.isNull());
            EXPECT_FALSE(decodeImageBytes(svg));
            EXPECT_FALSE(decodePngBytes(svg));
        }
    }
}

// A few kilobytes that claim 60000 x 60000 pixels are refused at the header, before any decoding.
TEST(PeerImage, AHeaderOverTheAllocationLimitIsRefusedBeforeDecoding)
{
    // At 4 bytes a pixel this claims 14.4 billion bytes, against a limit of 128 MiB, or
    // 134,217,728.
    const QByteArray huge = pngClaiming(QSize(60000, 60000));
    QBuffer buffer;
    buffer.setData(huge);
    buffer.open(QIODevice::ReadOnly);
    PeerImageReader reader(&buffer);
    // A refused header still leaves the format, size and error readable, as the next checks
    // require.
    EXPECT_FALSE(reader.readHeader());
    EXPECT_EQ(reader.format(), PeerImageFormat::png);
    EXPECT_EQ(reader.size(), QSize(60000, 60000));
    EXPECT_EQ(reader.errorString(), QStringLiteral("Image too large to decode: 60000 x 60000 pixels"));

    // Scaled decoding would pass Qt's own check, so it is refused as well.
    const PeerImage thumbnail = decodePeerImage(huge, 64);
    EXPECT_TRUE(thumbnail.image.isNull());
    EXPECT_EQ(thumbnail.error, reader.errorString());
    EXPECT_FALSE(decodeImageBytes(huge));
    EXPECT_FALSE(decodePngBytes(huge));
}

// The limit is Qt's, reckoned as Qt reckons it, so nothing that decodes today is refused: at the
// edge our verdict and the PNG reader's own agree, for 32 and 64 bits a pixel.
TEST(PeerImage, TheLimitAgreesWithQtsOwnAtItsEdge)
{
    // The sizes below are worked out for 128 MiB; under another limit they would no longer lie at
    // the edge.
    ASSERT_EQ(QImageReader::allocationLimit(), 128);
    struct Case {
        QSize size;
        int bitDepth;
        bool fits;
    };
    // 8192 x 4096 x 4 bytes is 134,217,728, exactly 128 MiB, and still fits; one more row adds
    // 32,768 bytes and is refused. At 16 bits a channel a pixel takes 8 bytes, so 4096 x 4096
    // reaches the same total.
    const Case cases[] = {
        {QSize(8192, 4096), 8, true},  {QSize(8192, 4097), 8, false},  {QSize(4096, 8193), 8, false},
        {QSize(4096, 4096), 16, true}, {QSize(4096, 4097), 16, false}, {QSize(1, 1), 16, true},
    };
    for (const Case& c : cases) {
        const QByteArray png = pngClaiming(c.size, c.bitDepth);
        QBuffer buffer;
        buffer.setData(png);
        buffer.open(QIODevice::ReadOnly);
        PeerImageReader reader(&buffer);
        EXPECT_EQ(reader.readHeader(), c.fits) << c.size.width() << "x" << c.size.height() << "@" << c.bitDepth;
        // Only the limit warning counts here, so it does not matter whether the sample's pixels
        // would decode.
        EXPECT_EQ(qtRejectsForTheLimit(png), !c.fits) << c.size.width() << "x" << c.size.height() << "@" << c.bitDepth;
    }
    EXPECT_TRUE(fitsImageAllocationLimit(QSize(8192, 4096), QImage::Format_Indexed8));
    // Refused although one bit a pixel would need only about 4 MiB: shallow formats are counted at
    // 32 bits a pixel, as in Qt.
    EXPECT_FALSE(fitsImageAllocationLimit(QSize(8192, 4097), QImage::Format_Mono));
    // An empty size is no picture, so it does not count as fitting.
    EXPECT_FALSE(fitsImageAllocationLimit(QSize(0, 10), QImage::Format_ARGB32));
    // At 16 bytes a pixel the product is near 2^66, beyond 64 bits; a wrapped result could look
    // small enough to fit.
    EXPECT_FALSE(fitsImageAllocationLimit(QSize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max()),
                                          QImage::Format_RGBA32FPx4));
}

TEST(PeerImage, BrokenAndEmptyBytesFailWithAReason)
{
    const QByteArray png = encodedImage(filledImage(QSize(8, 8), Qt::blue), "png");
    // Twenty bytes end inside IHDR: 8 of signature, 8 of chunk length and type, then the width but
    // no height. "BM" is enough to name the format but holds no header.
    for (const QByteArray& bytes : {QByteArray(), png.left(20), png.left(png.size() / 2), QByteArray("BM")}) {
        const PeerImage decoded = decodePeerImage(bytes);
        EXPECT_TRUE(decoded.image.isNull());
        EXPECT_FALSE(decoded.error.isEmpty());
    }
    // A file that cannot be opened is reported like broken bytes, through the error text and not
    // an exception.
    const PeerImage missing = decodePeerImageFile(QStringLiteral("/nonexistent/IMG_1.png"));
    EXPECT_TRUE(missing.image.isNull());
    EXPECT_FALSE(missing.error.isEmpty());
}
