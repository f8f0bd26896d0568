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
#include <csignal>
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
    // Says which bound ended a child when an expectation fails.
    const test::LogCapture log(LogLevel::Warning);
    const auto said = [&log] { return log.printed().toStdString(); };
    ASSERT_EQ(decode(smallPng()).image.size(), QSize(64, 42)) << said();

    {
        // 4000 x 4000 at full size takes 64 MB, within Qt's allocation limit but not within 32 MiB.
        const Limits tight([](ImageDecodeLimits& limits) { limits.displayBytes = qint64(32) << 20; });
        ImageDecodeJob large;
        large.bytes = test::encodedImage(test::filledImage(QSize(4000, 4000), Qt::red), "png");
        const ImageDecodeResult failed = ImageDecoder::instance().run(large, ImageDecodeClass::display);
        EXPECT_TRUE(failed.image.isNull());
        EXPECT_FALSE(failed.error.isEmpty());
        EXPECT_EQ(decode(smallPng()).image.size(), QSize(64, 42)) << said();
    }
    {
        // Qt's reader steps every pixel of a frame of 65535 x 16384 however small its screen.
        const Limits quick([](ImageDecodeLimits& limits) { limits.displayCpuCap = std::chrono::milliseconds(500); });
        const ImageDecodeResult failed = decode(test::lzwRepeatingGif(QSize(65535, 16384)));
        EXPECT_TRUE(failed.image.isNull());
        EXPECT_EQ(failed.error, QStringLiteral("Image took too long to decode")) << said();
        EXPECT_EQ(decode(smallPng()).image.size(), QSize(64, 42)) << said();
    }
    {
        // Asleep, it spends no CPU time: the wall clock ends it.
        const Limits brief(
            [](ImageDecodeLimits& limits) { limits.displayWallClockFloor = std::chrono::milliseconds(300); });
        const test::DecodeFault sleeping(ImageDecodeFault::sleep);
        EXPECT_EQ(decode(smallPng()).error, QStringLiteral("Image took too long to decode"));
    }
    {
        const test::DecodeFault aborting(ImageDecodeFault::abort);
        EXPECT_EQ(decode(smallPng()).error, QStringLiteral("Image decoder stopped")) << said();
    }
    {
        const test::DecodeFault exhausting(ImageDecodeFault::exhaustMemory);
        EXPECT_EQ(decode(smallPng()).error, QStringLiteral("Out of memory")) << said();
    }
    EXPECT_EQ(decode(smallPng()).image.size(), QSize(64, 42)) << said();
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

// A child's bounds in time follow what its picture's header declares: its format's rate per megapixel
// stepped through, between its class's floor and cap (the floor when the header gives nothing), and
// encoding adds its own; pictures over the large size take the large lane.
TEST(ImageDecoder, BoundsAndLanesFollowTheDeclaredPicture)
{
    using std::chrono::milliseconds;
    using Format = std::optional<PeerImageFormat>;
    const ImageDecodeLimits limits;
    const auto display = ImageDecodeClass::display;
    const auto clipboard = ImageDecodeClass::clipboard;
    const struct {
        ImageDecodeClass decodeClass;
        ImageDecodeOp op;
        Format format;
        qint64 pixels;
        qint64 cpuMs;
        qint64 wallMs;
        bool large;
    } cases[] = {
        // Small pictures, and one whose header gives nothing, pay the floor.
        {display, ImageDecodeOp::decode, PeerImageFormat::png, 120 * 80, 1500, 12000, false},
        {display, ImageDecodeOp::decode, std::nullopt, 0, 1500, 12000, false},
        {clipboard, ImageDecodeOp::alphaTest, PeerImageFormat::webp, 0, 10000, 30000, false},
        // A 12 MP photo, a 25 MP bitmap (the large lane), a 33.5 MP TIFF.
        {display, ImageDecodeOp::decode, PeerImageFormat::jpeg, 4000 * 3000, 4800, 14400, false},
        {display, ImageDecodeOp::decode, PeerImageFormat::bmp, 5000 * 5000, 6000, 18000, true},
        {display, ImageDecodeOp::decode, PeerImageFormat::gif, 5000 * 5000, 3250, 12000, true},
        {display, ImageDecodeOp::decode, PeerImageFormat::tiff, 5000 * 5000, 5000, 15000, true},
        {display, ImageDecodeOp::decode, PeerImageFormat::webp, 4000 * 4000, 5440, 16320, false},
        {display, ImageDecodeOp::decode, PeerImageFormat::png, 5000 * 5000, 8000, 24000, true},
        // A GIF frame of 65535 x 65535 pays the cap, whatever its screen.
        {display, ImageDecodeOp::decode, PeerImageFormat::gif, qint64(65535) * 65535, 14000, 42000, true},
        // A format outside the accepted ones pays the dearest rate.
        {display, ImageDecodeOp::decode, std::nullopt, 5000 * 5000, 10000, 30000, true},
        // Clipboard conversions encode too: their own floor and cap.
        {clipboard, ImageDecodeOp::decode, PeerImageFormat::png, 1000 * 1000, 10000, 30000, false},
        {clipboard, ImageDecodeOp::clipboardPng, PeerImageFormat::png, 4000 * 3000, 26640, 79920, false},
        {clipboard, ImageDecodeOp::convertBmpForSending, PeerImageFormat::bmp, 5000 * 5000, 53500, 160500, true},
        {clipboard, ImageDecodeOp::clipboardPng, PeerImageFormat::gif, qint64(65535) * 65535, 60000, 180000, true},
    };
    for (const auto& c : cases) {
        const ImageDecodeBounds bounds = imageDecodeBounds(limits, c.decodeClass, c.op, c.format, c.pixels);
        const std::string name = (c.format ? peerImageFormatName(*c.format).toStdString() : std::string("none")) + " " +
                                 std::to_string(c.pixels) + " op " + std::to_string(int(c.op));
        EXPECT_EQ(bounds.cpu, milliseconds(c.cpuMs)) << name;
        EXPECT_EQ(bounds.wallClock, milliseconds(c.wallMs)) << name;
        EXPECT_EQ(bounds.large, c.large) << name;
    }
    // Tests may bound a class tighter: its cap then wins over its floor.
    ImageDecodeLimits tight;
    tight.displayCpuCap = milliseconds(500);
    EXPECT_EQ(imageDecodeBounds(tight, display, ImageDecodeOp::decode, std::nullopt, 0).cpu, milliseconds(500));
}

// Pictures that declare a large size run apart: while the large lane is full, another large one waits
// without a child, and small pictures still decode at once beside them.
TEST(ImageDecoder, SmallPicturesNeverWaitBehindLargeOnes)
{
    const Limits patient([](ImageDecodeLimits& limits) {
        limits.displayCpuCap = std::chrono::milliseconds(120000);
        limits.displayWallClockCap = std::chrono::milliseconds(240000);
    });
    const QByteArray large = test::lzwRepeatingGif(QSize(65535, 16384));
    std::vector<std::shared_ptr<ImageDecodeCancel>> cancels;
    std::vector<std::future<ImageDecodeResult>> hostile;
    for (int i = 0; i < 3; ++i) {
        cancels.push_back(std::make_shared<ImageDecodeCancel>());
        hostile.push_back(std::async(std::launch::async, [&large, cancel = cancels.back()] {
            return decode(large, ImageDecodeClass::display, cancel);
        }));
    }
    ASSERT_TRUE(test::waitUntil(
        [] {
            auto& decoder = ImageDecoder::instance();
            return decoder.runningLargeForTesting() == 2 && decoder.runningForTesting() == 2 &&
                   decoder.waitingForTesting() == 1;
        },
        60000));
    for (int round = 0; round < 6; ++round)
        EXPECT_EQ(decode(smallPng()).image.size(), QSize(64, 42));
    EXPECT_EQ(ImageDecoder::instance().runningLargeForTesting(), 2);
    EXPECT_EQ(ImageDecoder::instance().waitingForTesting(), 1);
    for (const auto& cancel : cancels)
        cancel->cancel();
    for (auto& decoding : hostile)
        EXPECT_EQ(decoding.get().error, imageDecodeCancelledText());
    EXPECT_EQ(ImageDecoder::instance().runningForTesting(), 0);
}

// A child in which no thread can start answers "Out of memory" itself, long before its wall clock.
TEST(ImageDecoder, AChildWhoseThreadsCannotStartAnswersAtOnce)
{
    const Limits patient([](ImageDecodeLimits& limits) {
        limits.displayWallClockFloor = std::chrono::milliseconds(600000);
        limits.displayWallClockCap = std::chrono::milliseconds(600000);
        limits.clipboardWallClockFloor = std::chrono::milliseconds(600000);
    });
    {
        const test::DecodeFault noThreads(ImageDecodeFault::noThreads);
        EXPECT_EQ(decode(smallPng()).error, QStringLiteral("Out of memory"));
        EXPECT_EQ(decode(smallPng(), ImageDecodeClass::clipboard).error, QStringLiteral("Out of memory"));
    }
    EXPECT_EQ(decode(smallPng()).image.size(), QSize(64, 42));
}

// The log says which bound ended a child: its CPU time or the wall clock.
TEST(ImageDecoder, TheLogSaysWhichBoundEndedAChild)
{
    const Limits brief([](ImageDecodeLimits& limits) {
        limits.displayCpuFloor = std::chrono::milliseconds(300);
        limits.displayWallClockFloor = std::chrono::milliseconds(300);
    });
    const test::LogCapture log;
    {
        const test::DecodeFault spinning(ImageDecodeFault::spin);
        const Limits roomy(
            [](ImageDecodeLimits& limits) { limits.displayWallClockFloor = std::chrono::milliseconds(600000); });
        EXPECT_EQ(decode(smallPng()).error, QStringLiteral("Image took too long to decode"));
    }
    EXPECT_EQ(log.messages().filter(QStringLiteral("Image decode ended by its CPU bound of 300 ms")).size(), 1)
        << log.printed().toStdString();
    {
        const test::DecodeFault sleeping(ImageDecodeFault::sleep);
        EXPECT_EQ(decode(smallPng()).error, QStringLiteral("Image took too long to decode"));
    }
    EXPECT_EQ(log.messages().filter(QStringLiteral("Image decode ended by its wall clock of 300 ms")).size(), 1)
        << log.printed().toStdString();
}

// The children of the helper process, through the kernel's child list.
QList<qint64> helperChildren()
{
    const qint64 helper = ImageDecoder::instance().helperPidForTesting();
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(helper));
    QList<qint64> out;
    if (helper <= 0 || !children.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& pid : children.readAll().split(' '))
        if (!pid.trimmed().isEmpty()) out << pid.trimmed().toLongLong();
    return out;
}

// A decode whose helper is killed under it is asked again of the next helper, and answered.
TEST(ImageDecoder, ADecodeWhoseHelperDiedIsAnsweredByTheNextOne)
{
    const Limits patient(
        [](ImageDecodeLimits& limits) { limits.displayWallClockFloor = std::chrono::milliseconds(600000); });
    ASSERT_EQ(decode(smallPng()).image.size(), QSize(64, 42));
    const test::LogCapture log;
    const QList<qint64> before = helperChildren();
    std::optional<test::DecodeFault> sleeping(std::in_place, ImageDecodeFault::sleep);
    std::future<ImageDecodeResult> decoding = std::async(std::launch::async, [] { return decode(smallPng()); });
    // Its child is running (asleep) before the helper goes; the next child is a healthy one.
    ASSERT_TRUE(test::waitUntil(
        [&before] {
            const QList<qint64> now = helperChildren();
            return std::any_of(now.begin(), now.end(), [&before](qint64 pid) { return !before.contains(pid); });
        },
        60000));
    sleeping.reset();
    const qint64 helper = ImageDecoder::instance().helperPidForTesting();
    ASSERT_GT(helper, 0);
    ASSERT_EQ(::kill(pid_t(helper), SIGKILL), 0);
    const ImageDecodeResult decoded = decoding.get();
    EXPECT_EQ(decoded.image.size(), QSize(64, 42)) << decoded.error.toStdString();
    EXPECT_EQ(log.messages().filter(QStringLiteral("asking it again")).size(), 1) << log.printed().toStdString();
    EXPECT_NE(ImageDecoder::instance().helperPidForTesting(), helper);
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
        limits.displayWallClockCap = std::chrono::milliseconds(60000);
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
