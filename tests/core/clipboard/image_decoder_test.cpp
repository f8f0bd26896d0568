#include "core/clipboard/image_decoder.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/util/linux_shell_bridge.h"
#include "image_decode_fault.h"
#include "image_samples.h"
#include "log_capture.h"
#include "run_task.h"

#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace loomtide;

namespace {

// Limits set for one test, the usual ones back after it.
class Limits {
public:
    explicit Limits(const std::function<void(ImageDecodeLimits&)>& change) : m_saved(ImageDecoder::instance().limits())
    {
        ImageDecodeLimits limits = m_saved;
        change(limits);
        ImageDecoder::instance().setLimits(limits);
    }
    ~Limits() { ImageDecoder::instance().setLimits(m_saved); }

private:
    ImageDecodeLimits m_saved;
};

ImageDecodeResult decode(const QByteArray& bytes, ImageDecodeClass decodeClass = ImageDecodeClass::display,
                         const std::shared_ptr<ImageDecodeCancel>& cancel = nullptr)
{
    ImageDecodeJob job;
    job.bytes = bytes;
    job.maxSide = 64;
    return ImageDecoder::instance().run(job, decodeClass, cancel);
}

QByteArray smallPng()
{
    return test::encodedImage(test::filledImage(QSize(120, 80), Qt::darkGreen), "png");
}

// A picture whose pixels cannot be compressed away.
QImage noise(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = random.generate() | 0xFF000000u;
    }
    return image;
}

} // namespace

// A child that hits one of its limits, or dies, is one failed decode with a short reason; the helper
// goes on and the next decode works.
TEST(ImageDecoder, AChildAtItsLimitsFailsThatDecodeAndTheNextOneWorks)
{
    ASSERT_EQ(decode(smallPng()).image.size(), QSize(64, 42));

    {
        // 4000 x 4000 at full size takes 64 MB, within Qt's allocation limit but not within 32 MiB.
        const Limits tight([](ImageDecodeLimits& limits) { limits.displayBytes = qint64(32) << 20; });
        ImageDecodeJob large;
        large.bytes = test::encodedImage(test::filledImage(QSize(4000, 4000), Qt::red), "png");
        const ImageDecodeResult failed = ImageDecoder::instance().run(large, ImageDecodeClass::display);
        EXPECT_TRUE(failed.image.isNull());
        EXPECT_FALSE(failed.error.isEmpty());
        EXPECT_EQ(decode(smallPng()).image.size(), QSize(64, 42));
    }
    {
        // Qt's reader steps every pixel of a frame of 65535 x 16384 however small its screen.
        const Limits quick([](ImageDecodeLimits& limits) { limits.displayCpu = std::chrono::milliseconds(500); });
        const ImageDecodeResult failed = decode(test::lzwRepeatingGif(QSize(65535, 16384)));
        EXPECT_TRUE(failed.image.isNull());
        EXPECT_EQ(failed.error, QStringLiteral("Image took too long to decode"));
        EXPECT_EQ(decode(smallPng()).image.size(), QSize(64, 42));
    }
    {
        // Asleep, it spends no CPU time: the wall clock ends it.
        const Limits brief([](ImageDecodeLimits& limits) { limits.displayWallClock = std::chrono::milliseconds(300); });
        const test::DecodeFault sleeping(ImageDecodeFault::sleep);
        EXPECT_EQ(decode(smallPng()).error, QStringLiteral("Image took too long to decode"));
    }
    {
        const test::DecodeFault aborting(ImageDecodeFault::abort);
        EXPECT_EQ(decode(smallPng()).error, QStringLiteral("Image decoder stopped"));
    }
    {
        const test::DecodeFault exhausting(ImageDecodeFault::exhaustMemory);
        EXPECT_EQ(decode(smallPng()).error, QStringLiteral("Out of memory"));
    }
    EXPECT_EQ(decode(smallPng()).image.size(), QSize(64, 42));
    EXPECT_EQ(ImageDecoder::instance().runningForTesting(), 0);
}

// Qt scales and converts a large picture on threads of its own: they fit within a child's limits, so a
// large bitmap's thumbnail (decoded whole, then scaled) still shows.
TEST(ImageDecoder, ALargeBitmapsThumbnailIsScaledWithinTheLimits)
{
    const QByteArray bmp = test::encodedImage(noise(QSize(5000, 5000)), "bmp");
    for (int round = 0; round < 3; ++round) {
        ImageDecodeJob job;
        job.bytes = bmp;
        job.maxSide = 500;
        const ImageDecodeResult decoded = ImageDecoder::instance().run(job, ImageDecodeClass::display);
        EXPECT_EQ(decoded.image.size(), QSize(500, 500)) << decoded.error.toStdString();
    }
}

// The same small GIF frame decodes as it always did: only the repeated strings cost time.
TEST(ImageDecoder, ARepeatingGifOfASmallFrameDecodes)
{
    const ImageDecodeResult decoded = decode(test::lzwRepeatingGif(QSize(40, 30), QSize(40, 30)));
    ASSERT_EQ(decoded.image.size(), QSize(40, 30)) << decoded.error.toStdString();
    EXPECT_EQ(decoded.image.pixelColor(39, 29), QColor(Qt::black));
}

// Pictures come back as the decoder made them: each pixel format, a colour table, a colour profile,
// small ones in the answer and large ones through a memory file.
TEST(ImageDecoder, PicturesComeBackPixelForPixel)
{
    QImage indexed = noise(QSize(50, 40)).convertToFormat(QImage::Format_Indexed8);
    const QImage samples[] = {noise(QSize(33, 17)), noise(QSize(1500, 900)), indexed,
                              noise(QSize(70, 20)).convertToFormat(QImage::Format_Grayscale8),
                              noise(QSize(64, 64)).convertToFormat(QImage::Format_RGBA64)};
    for (const QImage& picture : samples) {
        QImage withProfile = picture;
        withProfile.setColorSpace(QColorSpace::DisplayP3);
        const QByteArray png = test::encodedImage(withProfile, "png");
        QBuffer buffer;
        buffer.setData(png);
        buffer.open(QIODevice::ReadOnly);
        const QImage expected = QImageReader(&buffer, "png").read();
        ImageDecodeJob job;
        job.bytes = png;
        const ImageDecodeResult decoded = ImageDecoder::instance().run(job, ImageDecodeClass::clipboard);
        ASSERT_FALSE(decoded.image.isNull()) << decoded.error.toStdString();
        EXPECT_EQ(decoded.image.format(), expected.format());
        EXPECT_EQ(decoded.image, expected) << picture.width();
        EXPECT_EQ(decoded.image.colorTable(), expected.colorTable());
        EXPECT_EQ(decoded.image.colorSpace(), expected.colorSpace());
    }
}

// One budget: while every child is busy a decode waits its turn, clipboard conversions go before
// pictures, and a decode called off while it waits leaves the line at once.
TEST(ImageDecoder, ClipboardConversionsGoFirstAndAWaitingDecodeCanBeCalledOff)
{
    const Limits one([](ImageDecodeLimits& limits) {
        limits.children = 1;
        limits.displayWallClock = std::chrono::milliseconds(60000);
    });
    auto holding = std::make_shared<ImageDecodeCancel>();
    const QByteArray slow = test::lzwRepeatingGif(QSize(65535, 65535));
    std::future<ImageDecodeResult> first =
        std::async(std::launch::async, [&] { return decode(slow, ImageDecodeClass::display, holding); });
    ASSERT_TRUE(test::waitUntil([] { return ImageDecoder::instance().runningForTesting() == 1; }));

    std::mutex order;
    std::vector<QString> finished;
    auto leaving = std::make_shared<ImageDecodeCancel>();
    std::future<ImageDecodeResult> calledOff =
        std::async(std::launch::async, [&] { return decode(smallPng(), ImageDecodeClass::display, leaving); });
    ASSERT_TRUE(test::waitUntil([] { return ImageDecoder::instance().waitingForTesting() == 1; }));
    std::future<void> picture = std::async(std::launch::async, [&] {
        decode(smallPng());
        const std::lock_guard lock(order);
        finished.push_back(QStringLiteral("picture"));
    });
    ASSERT_TRUE(test::waitUntil([] { return ImageDecoder::instance().waitingForTesting() == 2; }));
    std::future<void> conversion = std::async(std::launch::async, [&] {
        decode(smallPng(), ImageDecodeClass::clipboard);
        const std::lock_guard lock(order);
        finished.push_back(QStringLiteral("conversion"));
    });
    ASSERT_TRUE(test::waitUntil([] { return ImageDecoder::instance().waitingForTesting() == 3; }));

    leaving->cancel();
    EXPECT_EQ(calledOff.get().error, imageDecodeCancelledText());
    EXPECT_EQ(ImageDecoder::instance().runningForTesting(), 1);
    // Ending the running child frees the turn.
    holding->cancel();
    EXPECT_EQ(first.get().error, imageDecodeCancelledText());
    picture.get();
    conversion.get();
    EXPECT_EQ(finished, (std::vector<QString>{QStringLiteral("conversion"), QStringLiteral("picture")}));
}

// Writes keep the order they were asked in: a conversion still running when a later write is asked
// is dropped, its call completes without an error, and it never overwrites what came after it.
TEST(ImageDecoder, AnOlderConversionNeverOverwritesANewerClipboardWrite)
{
    QTemporaryDir dir;
    const QString slowPath = dir.filePath(QStringLiteral("IMG_1.png"));
    const QString quickPath = dir.filePath(QStringLiteral("IMG_2.png"));
    ASSERT_TRUE(test::writeFile(slowPath, test::encodedImage(noise(QSize(3000, 3000)), "png")));
    ASSERT_TRUE(test::writeFile(quickPath, test::encodedImage(test::filledImage(QSize(8, 6), Qt::blue), "png")));
    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);

    // A text written while the picture converts stays.
    bool olderDone = false;
    auto older = [](LinuxShellBridge& shell, QString path, bool& done) -> QCoro::Task<> {
        const bool copied = co_await shell.copyImage(path);
        done = copied;
    };
    QCoro::Task<> converting = older(bridge, slowPath, olderDone);
    ASSERT_TRUE(test::waitUntil([] { return ImageDecoder::instance().runningForTesting() == 1; }));
    clipboard.write(ClipboardContent{{{clipboard_mime::kText, QByteArray("newer")}}});
    test::runTask(std::move(converting));
    EXPECT_TRUE(olderDone);
    ASSERT_EQ(clipboard.content().formats.size(), 1u);
    EXPECT_EQ(clipboard.content().formats[0].first, clipboard_mime::kText);

    // Of two images, the later one is on the clipboard, whichever converts first.
    olderDone = false;
    QCoro::Task<> slow = older(bridge, slowPath, olderDone);
    EXPECT_TRUE(test::runTask(bridge.copyImage(quickPath)));
    test::runTask(std::move(slow));
    EXPECT_TRUE(olderDone);
    ASSERT_EQ(clipboard.content().formats.size(), 1u);
    EXPECT_EQ(QImage::fromData(clipboard.content().formats[0].second.bytes(), "PNG").size(), QSize(8, 6));
    EXPECT_EQ(ImageDecoder::instance().runningForTesting(), 0);
}

// Every accepted format, received as a file, reaches the clipboard as a PNG of the very pixels it
// decoded to in the app's own process.
TEST(ImageDecoder, EachReceivedFormatReachesTheClipboardPixelEqual)
{
    QTemporaryDir dir;
    const QImage picture = noise(QSize(97, 61));
    const std::pair<const char*, QByteArray> samples[] = {
        {"png", test::encodedImage(picture, "png")},
        {"jpeg", test::encodedImage(picture, "jpeg")},
        {"gif", test::lzwRepeatingGif(QSize(30, 20), QSize(30, 20))},
        {"bmp", test::encodedImage(picture, "bmp")},
        {"tiff", test::encodedImage(picture, "tiff")},
        {"webp", test::encodedImage(picture, "webp")},
    };
    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);
    for (const auto& [format, bytes] : samples) {
        const QString path = dir.filePath(QStringLiteral("IMG_%1.bin").arg(QString::fromLatin1(format)));
        ASSERT_TRUE(test::writeFile(path, bytes));
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // The decode the app made itself before it had a helper.
        PeerImageReader here(&buffer);
        const QImage expected = here.read();
        ASSERT_FALSE(expected.isNull()) << format;
        EXPECT_TRUE(test::runTask(bridge.copyImage(path))) << format;
        ASSERT_EQ(clipboard.content().formats.size(), 1u) << format;
        const QImage back = QImage::fromData(clipboard.content().formats[0].second.bytes(), "PNG");
        EXPECT_EQ(back.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32))
            << format;
    }
}

// Run by the test below, in a process of its own whose helper path names nothing.
TEST(ImageDecoderWithoutHelper, DISABLED_RefusesEveryImage)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.png"));
    ASSERT_TRUE(test::writeFile(path, smallPng()));
    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);
    const test::LogCapture log;
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(decode(smallPng()).error, QStringLiteral("Image decoder not available"));
        try {
            test::runTask(bridge.copyImage(path));
            ADD_FAILURE() << "copyImage did not fail";
        } catch (const ShellBridgeError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Failed to decode image: Image decoder not available"));
        }
        EXPECT_TRUE(clipboard.content().formats.empty());
    }
    EXPECT_EQ(log.messages().filter(QStringLiteral("could not be started")).size(), 1) << log.printed().toStdString();
}

// Runs the disabled tests of that suite in a process of its own whose decode helper is the program at
// helperPath; true when they pass.
bool passAlone(const QString& suite, const QString& helperPath)
{
    QProcess self;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LOOMTIDE_IMAGE_HELPER"), helperPath);
    self.setProcessEnvironment(environment);
    self.setProcessChannelMode(QProcess::MergedChannels);
    self.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=%1.*").arg(suite), QStringLiteral("--gtest_also_run_disabled_tests")});
    EXPECT_TRUE(self.waitForFinished(60000));
    const QString output = QString::fromUtf8(self.readAll());
    EXPECT_EQ(self.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
    return self.exitCode() == 0;
}

// Where the helper cannot be started, the app says so once and refuses every image with the error of
// a failed decode; it never decodes one itself.
TEST(ImageDecoder, WithoutItsHelperEveryImageIsRefused)
{
    EXPECT_TRUE(
        passAlone(QStringLiteral("ImageDecoderWithoutHelper"), QStringLiteral("/nonexistent/loomtide-image-helper")));
}

// Run by the test below, in a process of its own whose helper answers nonsense of each kind in turn.
TEST(ImageDecoderAnsweredNonsense, DISABLED_FailsEachDecode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.png"));
    ASSERT_TRUE(test::writeFile(path, smallPng()));
    // As many as the kinds of nonsense the stand-in makes.
    for (int kind = 0; kind < 7; ++kind)
        EXPECT_EQ(decode(smallPng()).error, QStringLiteral("Image decoder gave an invalid answer")) << kind;
    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);
    try {
        test::runTask(bridge.copyImage(path));
        ADD_FAILURE() << "copyImage did not fail";
    } catch (const ShellBridgeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to decode image: Image decoder gave an invalid answer"));
    }
    EXPECT_TRUE(clipboard.content().formats.empty());
}

// A child that a file has taken over may answer anything: an answer that does not add up (its lengths,
// its pixel format, its rows, its kind, a memory file it could still change, no pidfd first) is a
// failed decode, and the app goes on.
TEST(ImageDecoder, AChildsNonsenseIsAFailedDecode)
{
    EXPECT_TRUE(passAlone(QStringLiteral("ImageDecoderAnsweredNonsense"),
                          QStringLiteral(LOOMTIDE_TESTS_DIR "/core/clipboard/data/nonsense_image_helper.py")));
}
