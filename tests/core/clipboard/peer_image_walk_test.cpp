#include "core/clipboard/image_codec.h"
#include "core/clipboard/image_for_sending.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/clipboard/peer_image.h"
#include "core/clipboard/peer_image_walk.h"
#include "core/util/linux_shell_bridge.h"
#include "image_decode_fault.h"
#include "image_samples.h"
#include "run_task.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace loomtide;
using namespace loomtide::test;

namespace {

const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);

QByteArray zlibOf(const QByteArray& data)
{
    // qCompress puts the length in front of the zlib stream.
    return qCompress(data).mid(4);
}

QByteArray be32(quint32 value)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(value, out.data());
    return out;
}

struct Chunk {
    QByteArray type;
    QByteArray data;
};

std::vector<Chunk> chunksOf(const QByteArray& png)
{
    std::vector<Chunk> out;
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        out.push_back(Chunk{png.mid(at + 4, 4), png.mid(at + 8, length)});
        at += 12 + qsizetype(length);
    }
    return out;
}

QByteArrayList typesOf(const QByteArray& png)
{
    QByteArrayList types;
    for (const Chunk& chunk : chunksOf(png))
        types << chunk.type;
    return types;
}

QByteArray pngOf(const std::vector<Chunk>& chunks)
{
    QByteArray out = kPngSignature;
    for (const Chunk& chunk : chunks)
        out += pngChunk(chunk.type.constData(), chunk.data);
    return out;
}

// The chunks of a PNG with more put in after IHDR, and after the last IDAT.
QByteArray withChunks(const QByteArray& png, const std::vector<Chunk>& afterHeader,
                      const std::vector<Chunk>& afterPixels = {})
{
    std::vector<Chunk> out;
    const std::vector<Chunk> chunks = chunksOf(png);
    for (const Chunk& chunk : chunks) {
        if (chunk.type == "IEND") out.insert(out.end(), afterPixels.begin(), afterPixels.end());
        out.push_back(chunk);
        if (chunk.type == "IHDR") out.insert(out.end(), afterHeader.begin(), afterHeader.end());
    }
    return pngOf(out);
}

// What the PNG decoder is handed.
QByteArray filtered(const QByteArray& png)
{
    QBuffer source;
    source.setData(png);
    source.open(QIODevice::ReadOnly);
    PngPixelChunks chunks(&source);
    chunks.open(QIODevice::ReadOnly);
    return chunks.readAll();
}

// Qt's own decoding of the bytes, as images were read before they were walked.
QImage qtDecode(const QByteArray& bytes, const char* format)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage noisyImage(QSize size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xFF000000u);
    return image;
}

// A PNG written pixel by pixel: pixel(x, y) gives one pixel's bytes (bit depth 8 or 16), in Adam7
// order when interlaced.
QByteArray rawPng(QSize size, int bitDepth, int colourType, bool interlaced,
                  const std::function<QByteArray(int, int)>& pixel, const std::vector<Chunk>& beforePixels = {})
{
    struct Pass {
        int x, y, dx, dy;
    };
    const std::vector<Pass> passes = interlaced
                                         ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                         : std::vector<Pass>{{0, 0, 1, 1}};
    QByteArray raw;
    for (const Pass& pass : passes) {
        if (pass.x >= size.width()) continue;
        for (int y = pass.y; y < size.height(); y += pass.dy) {
            raw += '\0';
            for (int x = pass.x; x < size.width(); x += pass.dx)
                raw += pixel(x, y);
        }
    }
    QByteArray header = be32(quint32(size.width())) + be32(quint32(size.height()));
    header += char(bitDepth);
    header += char(colourType);
    header += QByteArray(2, '\0');
    header += char(interlaced ? 1 : 0);
    std::vector<Chunk> chunks{{"IHDR", header}};
    chunks.insert(chunks.end(), beforePixels.begin(), beforePixels.end());
    chunks.push_back({"IDAT", zlibOf(raw)});
    chunks.push_back({"IEND", {}});
    return pngOf(chunks);
}

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (int value : values)
        out += char(value);
    return out;
}

QByteArray encodedJpeg(const QImage& image, bool progressive)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(90);
    writer.write(image);
    return out;
}

std::optional<JpegLayout> layoutOf(const QByteArray& jpeg)
{
    QBuffer buffer;
    buffer.setData(jpeg);
    buffer.open(QIODevice::ReadOnly);
    std::optional<JpegLayout> layout = walkJpeg(buffer);
    EXPECT_EQ(buffer.pos(), 0) << "the walk left the device elsewhere";
    return layout;
}

// A progressive JPEG with its last scan repeated until it has `scans` scans. libjpeg decodes the
// repeats (each refines nothing more), as it would a hostile file's empty scans.
QByteArray progressiveWithScans(int scans)
{
    const QByteArray jpeg = encodedJpeg(noisyImage(QSize(48, 40), 7), true);
    const int written = layoutOf(jpeg)->scans;
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xFF\xDA", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArray("\xFF\xD9", 2));
    if (written > scans || lastScan < 0 || end < lastScan) return {};
    return jpeg.left(end) + jpeg.mid(lastScan, end - lastScan).repeated(scans - written) + jpeg.mid(end);
}

QByteArray segment(int marker, const QByteArray& data)
{
    QByteArray out = bytesOf({0xFF, marker});
    out += char((data.size() + 2) >> 8);
    out += char((data.size() + 2) & 0xFF);
    return out + data;
}

// A grey JPEG (every sample 128) with a restart marker after each 8 x 8 block, fill bytes before each:
// with one-symbol Huffman tables every block is the bits 00 (DC difference 0, end of block), padded.
QByteArray greyJpegWithRestarts(QSize size)
{
    QByteArray out = bytesOf({0xFF, 0xD8});
    out += segment(0xDB, QByteArray(1, '\0') + QByteArray(64, '\x01'));
    out += segment(0xC0, bytesOf({8, size.height() >> 8, size.height() & 0xFF, size.width() >> 8, size.width() & 0xFF,
                                  1, 1, 0x11, 0}));
    const QByteArray oneCode = bytesOf({1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    out += segment(0xC4, QByteArray(1, '\x00') + oneCode);
    out += segment(0xC4, QByteArray(1, '\x10') + oneCode);
    out += segment(0xDD, bytesOf({0, 1}));
    out += segment(0xDA, bytesOf({1, 1, 0x00, 0, 63, 0}));
    const int blocks = ((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    for (int i = 0; i < blocks; ++i) {
        out += char(0x3F);
        if (i + 1 < blocks) out += bytesOf({0xFF, 0xFF, 0xD0 + i % 8});
    }
    return out + bytesOf({0xFF, 0xD9});
}

// A GIF of one pixel on a logical screen of another size.
QByteArray gifOnScreen(QSize screen)
{
    QByteArray gif = onePixelGif();
    qToLittleEndian<quint16>(quint16(screen.width()), gif.data() + 6);
    qToLittleEndian<quint16>(quint16(screen.height()), gif.data() + 8);
    return gif;
}

QString headerVerdict(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    PeerImageReader reader(&buffer);
    return reader.readHeader() ? QString() : reader.errorString();
}

} // namespace

// Text chunks of every kind, compressed or not, before and after the pixels, and a colour profile that
// inflates past 1 MiB never reach Qt's PNG reader, so none is inflated, none ends up in the picture's
// text and none is carried on by a re-encode. Read directly, Qt takes the text in.
TEST(PeerImageWalk, PngTextAndOversizeProfilesNeverReachTheDecoder)
{
    const QImage picture = noisyImage(QSize(7, 5), 1);
    const QByteArray plain = encodedImage(picture, "png");
    const QByteArray profileName("icc\0\0", 5);
    const QByteArray hostile =
        withChunks(plain,
                   {{"tEXt", QByteArray("Comment\0plain text", 18)},
                    {"zTXt", QByteArray("Title\0\0", 7) + zlibOf(QByteArray(200000, 'z'))},
                    {"iTXt", QByteArray("Author\0\1\0\0\0", 11) + zlibOf(QByteArray(200000, 'i'))},
                    {"iCCP", profileName + zlibOf(QByteArray(2 << 20, '\0'))}},
                   {{"zTXt", QByteArray("Late\0\0", 6) + zlibOf(QByteArray(1000, 'l'))}});

    const QImage direct = qtDecode(hostile, "png");
    ASSERT_FALSE(direct.textKeys().isEmpty()) << "the fixture's text would not reach Qt anyway";

    const QByteArrayList passed = typesOf(filtered(hostile));
    QByteArrayList pixelChunks = typesOf(plain);
    pixelChunks.removeAll("pHYs");
    EXPECT_EQ(passed, pixelChunks);
    for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP"})
        EXPECT_FALSE(passed.contains(type)) << type;

    const PeerImage decoded = decodePeerImage(hostile);
    ASSERT_FALSE(decoded.image.isNull()) << decoded.error.toStdString();
    EXPECT_TRUE(decoded.image.textKeys().isEmpty()) << decoded.image.textKeys().join(u',').toStdString();
    EXPECT_EQ(decoded.image.convertToFormat(QImage::Format_ARGB32), picture);
    const std::optional<QImage> codec = decodeImageBytes(hostile);
    ASSERT_TRUE(codec);
    EXPECT_TRUE(codec->textKeys().isEmpty());
    const QByteArrayList reencoded = typesOf(encodePng(*codec));
    for (const char* type : {"tEXt", "zTXt", "iTXt"})
        EXPECT_FALSE(reencoded.contains(type)) << type;

    // A profile within the bound passes, once.
    const Chunk profile{"iCCP", profileName + zlibOf(QByteArray(4000, 'p'))};
    const QByteArrayList withProfile = typesOf(filtered(withChunks(plain, {profile, profile})));
    EXPECT_EQ(withProfile.count("iCCP"), 1);
}

// The kinds of PNG people send decode as they did before the walk: same outcome, same pixels.
TEST(PeerImageWalk, OrdinaryPngsDecodeToTheSamePixelsAsBefore)
{
    const auto rgb = [](int x, int y) { return bytesOf({x * 19 % 256, y * 23 % 256, x * y % 256}); };
    const auto rgba16 = [](int x, int y) {
        return bytesOf({x * 40, 7, y * 50, 9, (x + y) * 20, 11, 0x80 + x * 10, y * 30});
    };
    const QByteArray palette = bytesOf({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
    const QImage picture = noisyImage(QSize(9, 6), 2);
    const QByteArray plain = encodedImage(picture, "png");
    QByteArray badCrc = withChunks(plain, {{"tEXt", QByteArray("Comment\0x", 9)}});
    badCrc[8 + 25 + 8 + 9] = char(badCrc[8 + 25 + 8 + 9] ^ 0x55);
    // A frame's control after its sequence number: the whole 9 x 6 picture, 1/10 s, no disposal or blending.
    const QByteArray frameControl = be32(9) + be32(6) + be32(0) + be32(0) + bytesOf({0, 1, 0, 10, 0, 0});
    struct Case {
        const char* name;
        QByteArray png;
    };
    const Case cases[] = {
        {"interlaced RGB", rawPng(QSize(13, 11), 8, 2, true, rgb)},
        {"interlaced palette",
         rawPng(QSize(10, 9), 8, 3, true, [](int x, int y) { return bytesOf({(x + y) % 4}); }, {{"PLTE", palette}})},
        {"16-bit RGBA", rawPng(QSize(5, 4), 16, 6, false, rgba16)},
        {"palette with tRNS", rawPng(QSize(6, 5), 8, 3, false, [](int x, int y) { return bytesOf({(x + y) % 4}); },
                                     {{"PLTE", palette}, {"tRNS", bytesOf({0, 128, 255})}})},
        {"grey with tRNS",
         rawPng(QSize(8, 3), 8, 0, false, [](int x, int) { return bytesOf({x * 16}); }, {{"tRNS", bytesOf({0, 32})}})},
        {"grey and alpha with gamma", rawPng(QSize(4, 4), 8, 4, false,
                                             [](int x, int y) {
                                                 return bytesOf({x * 60, y * 80});
                                             },
                                             {{"gAMA", be32(45455)}, {"sBIT", bytesOf({8, 8})}})},
        {"APNG's first frame", withChunks(plain, {{"acTL", be32(2) + be32(0)}, {"fcTL", be32(0) + frameControl}},
                                          {{"fcTL", be32(1) + frameControl},
                                           {"fdAT", be32(2) + zlibOf(QByteArray(6 * (1 + 9 * 4), '\x7f'))}})},
        {"bytes after IEND", plain + QByteArray("trailing bytes of another file")},
        {"a bad CRC in a dropped chunk", badCrc},
        {"IEND without its CRC", plain.chopped(4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage before = qtDecode(c.png, "png");
        ASSERT_FALSE(before.isNull()) << "the fixture does not decode";
        const PeerImage after = decodePeerImage(c.png);
        ASSERT_FALSE(after.image.isNull()) << after.error.toStdString();
        EXPECT_EQ(after.image.format(), before.format());
        EXPECT_EQ(after.image.convertToFormat(QImage::Format_RGBA64), before.convertToFormat(QImage::Format_RGBA64));
        for (const QByteArray& type : typesOf(filtered(c.png)))
            EXPECT_TRUE(isPngPixelChunk(type)) << type.toStdString();
    }
}

// libjpeg decodes every scan of a progressive JPEG: more than 100 are refused before it starts.
// Scans are counted by segment lengths, arithmetic-coded ones too.
TEST(PeerImageWalk, AJpegOfMoreThanAHundredScansIsRefused)
{
    const QByteArray hundred = progressiveWithScans(kJpegMaxScans);
    const QByteArray tooMany = progressiveWithScans(kJpegMaxScans + 1);
    ASSERT_FALSE(hundred.isEmpty());
    ASSERT_FALSE(qtDecode(tooMany, "jpeg").isNull()) << "libjpeg itself refuses the fixture";
    EXPECT_EQ(layoutOf(hundred)->scans, kJpegMaxScans);
    EXPECT_EQ(layoutOf(tooMany)->scans, kJpegMaxScans + 1);
    EXPECT_EQ(decodePeerImage(hundred).image.size(), QSize(48, 40));

    const PeerImage refused = decodePeerImage(tooMany);
    EXPECT_TRUE(refused.image.isNull());
    EXPECT_EQ(refused.error, QStringLiteral("Image has too many scans to decode: more than 100"));
    EXPECT_FALSE(decodeImageBytes(tooMany));

    // Arithmetic-coded (SOF10) scans of a tiny frame, each an SOS and one byte.
    QByteArray arithmetic = bytesOf({0xFF, 0xD8}) + segment(0xCA, bytesOf({8, 0, 8, 0, 8, 1, 1, 0x11, 0}));
    for (int i = 0; i <= kJpegMaxScans; ++i)
        arithmetic += segment(0xDA, bytesOf({1, 1, 0x00, 0, 0, 0})) + bytesOf({0x00});
    arithmetic += bytesOf({0xFF, 0xD9});
    EXPECT_EQ(layoutOf(arithmetic)->scans, kJpegMaxScans + 1);
    EXPECT_EQ(headerVerdict(arithmetic), refused.error);
}

// Restart markers, fill bytes and stuffed FF00 inside entropy-coded data are no markers, and counting
// stops at the first EOI: a second JPEG after it (as in MPO and gain-map files) is not walked.
TEST(PeerImageWalk, RestartMarkersAndATrailingImageAreNoScans)
{
    const QByteArray restarts = greyJpegWithRestarts(QSize(40, 24));
    ASSERT_GE(restarts.count(QByteArray("\xFF\xD7", 2)), 1);
    const QImage before = qtDecode(restarts, "jpeg");
    ASSERT_EQ(before.size(), QSize(40, 24)) << "libjpeg refuses the fixture";
    EXPECT_EQ(before.pixelColor(39, 23), QColor(128, 128, 128));

    const QByteArray stuffed = encodedJpeg(noisyImage(QSize(64, 64), 3), false);
    ASSERT_TRUE(stuffed.contains(QByteArray("\xFF\x00", 2)));
    EXPECT_EQ(layoutOf(stuffed)->scans, 1);

    const QByteArray withTrailer = restarts + progressiveWithScans(kJpegMaxScans + 50);
    const std::optional<JpegLayout> layout = layoutOf(withTrailer);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->scans, 1);
    EXPECT_EQ(layout->coefficientBytes, 0);
    const PeerImage decoded = decodePeerImage(withTrailer);
    ASSERT_FALSE(decoded.image.isNull()) << decoded.error.toStdString();
    EXPECT_EQ(decoded.image.convertToFormat(QImage::Format_RGB32), before.convertToFormat(QImage::Format_RGB32));
}

// A progressive JPEG makes libjpeg hold every coefficient of the full image, whatever size it is
// decoded at: 128 bytes a block and component. That buffer is checked against the allocation limit
// on its own: a 5600 x 5600 progressive photo (4:2:0, 94 MB) still decodes, the same frame at 4:4:4
// (188 MB) is refused although its picture fits, and a baseline 4:4:4 frame needs no such buffer.
TEST(PeerImageWalk, AProgressiveJpegsCoefficientBufferIsCheckedOnItsOwn)
{
    ASSERT_EQ(QImageReader::allocationLimit(), 128);
    const QImage photo = filledImage(QSize(5600, 5600), QColor(40, 90, 160));
    const QByteArray progressive = encodedJpeg(photo, true);
    ASSERT_FALSE(progressive.isEmpty());
    const std::optional<JpegLayout> layout = layoutOf(progressive);
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->progressive);
    EXPECT_EQ(layout->coefficientBytes, (700 * 700 + 2 * 350 * 350) * 128);
    EXPECT_EQ(PeerImageDecodeMemory::budgetBytes(), 128 << 20);
    const PeerImage thumbnail = decodePeerImage(progressive, 500);
    ASSERT_FALSE(thumbnail.image.isNull()) << thumbnail.error.toStdString();
    EXPECT_EQ(thumbnail.image.size(), QSize(500, 500));
    EXPECT_NEAR(thumbnail.image.pixelColor(250, 250).blue(), 160, 3);

    // The luma's sampling made 1 x 1: every component at full resolution.
    const auto fullChroma = [](QByteArray jpeg, int frameMarker) {
        const qsizetype frame = jpeg.indexOf(bytesOf({0xFF, frameMarker}));
        if (frame >= 0) jpeg[frame + 11] = char(0x11);
        return jpeg;
    };
    const QByteArray wide = fullChroma(progressive, 0xC2);
    EXPECT_EQ(layoutOf(wide)->coefficientBytes, 3 * 700 * 700 * 128);
    EXPECT_TRUE(fitsImageAllocationLimit(QSize(5600, 5600), QImage::Format_RGB32));
    EXPECT_EQ(headerVerdict(wide),
              QStringLiteral("Image too large to decode: 5600 x 5600 pixels in progressive scans"));

    const QByteArray baseline = fullChroma(encodedJpeg(filledImage(QSize(5600, 5600), Qt::gray), false), 0xC0);
    EXPECT_EQ(layoutOf(baseline)->coefficientBytes, 0);
    EXPECT_EQ(headerVerdict(baseline), QString());

    // A baseline frame whose first scan lacks a component is multi-scan: the buffer is counted.
    const QByteArray multiScan =
        bytesOf({0xFF, 0xD8}) +
        segment(0xC0, bytesOf({8, 0x0F, 0xA0, 0x0F, 0xA0, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0})) +
        segment(0xDA, bytesOf({1, 1, 0x00, 0, 63, 0})) + bytesOf({0xFF, 0xD9});
    EXPECT_EQ(layoutOf(multiScan)->coefficientBytes, 3 * 500 * 500 * 128);
}

// Qt decodes a GIF onto its logical screen, whatever size the first frame has: the screen is what
// is counted and reported.
TEST(PeerImageWalk, AGifCountsAtItsLogicalScreen)
{
    const QByteArray onScreen = gifOnScreen(QSize(300, 200));
    const QByteArray hugeScreen = gifOnScreen(QSize(8192, 4097));
    QBuffer plain;
    plain.setData(hugeScreen);
    plain.open(QIODevice::ReadOnly);
    ASSERT_EQ(QImageReader(&plain, "gif").size(), QSize(1, 1)) << "Qt reports the screen itself now";

    EXPECT_EQ(headerVerdict(hugeScreen), QStringLiteral("Image too large to decode: 8192 x 4097 pixels"));
    EXPECT_FALSE(decodeImageBytes(hugeScreen));

    QBuffer buffer;
    buffer.setData(onScreen);
    buffer.open(QIODevice::ReadOnly);
    PeerImageReader reader(&buffer);
    ASSERT_TRUE(reader.readHeader()) << reader.errorString().toStdString();
    EXPECT_EQ(reader.size(), QSize(300, 200));
    EXPECT_EQ(reader.read().size(), QSize(300, 200));
    EXPECT_EQ(gifLogicalScreen(onScreen.left(9)), std::nullopt);
}

// A decoder that runs out of memory (as Qt's PNG reader did on a header of inflating text chunks)
// fails the one image, through each intake's own failure path, and the process goes on.
TEST(PeerImageFailures, ADecoderThatThrowsFailsTheImageNotTheApp)
{
    struct ThrowingDecoder {
        test::DecodeFault fault{ImageDecodeFault::outOfMemory};
    };
    const QByteArray png = encodedImage(filledImage(QSize(40, 30), Qt::red), "png");
    const QByteArray bmp = encodedImage(filledImage(QSize(40, 30), Qt::red), "bmp");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.png"));
    ASSERT_TRUE(writeFile(path, png));
    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);

    const ThrowingDecoder throwing;
    EXPECT_FALSE(decodeImageBytes(png));
    EXPECT_FALSE(decodePngBytes(png));
    EXPECT_FALSE(test::runTask(isDecodableImage(png)));
    EXPECT_EQ(test::runTask(normalizeImageForSending(png)), std::nullopt);
    EXPECT_EQ(test::runTask(convertBmpForSending(bmp)), std::nullopt);
    try {
        test::runTask(bridge.copyImage(path));
        ADD_FAILURE() << "copyImage did not fail";
    } catch (const ShellBridgeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to decode image: Out of memory"));
    }
    EXPECT_TRUE(clipboard.content().formats.empty());
}
