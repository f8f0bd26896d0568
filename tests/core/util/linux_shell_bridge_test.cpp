/*
 * Tests the Linux implementation of the shell bridge, mainly how it puts image files on the
 * clipboard. An in-memory clipboard stands in for the desktop's, so a test writes a file, runs the
 * bridge's task to its end and looks at the stored formats. copyImage handles received files and
 * accepts a limited set of raster formats by content, while copyPickedImage handles files the user
 * chose and goes by the format their name states. Successful copies end up as a single PNG;
 * refused ones throw ShellBridgeError and leave the clipboard as it was. The last tests cover
 * network addresses and window centring.
 */
#include "core/clipboard/memory_clipboard_access.h"
#include "core/util/linux_shell_bridge.h"
#include "image_samples.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

using namespace loomtide;

TEST(LinuxShellBridge, CopyImagePutsTheDecodedFileOnTheClipboardAsPng)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.jpg"));
    QImage image(4, 5, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path, "JPEG"));

    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);
    EXPECT_TRUE(test::runTask(bridge.copyImage(path)));
    ASSERT_EQ(clipboard.content().formats.size(), 1u);
    EXPECT_EQ(clipboard.content().formats[0].first, clipboard_mime::kPng);
    QImage back;
    // The file was a JPEG, so loading strictly as PNG proves that it was encoded anew. JPEG is
    // lossy, so the size is what can be compared exactly.
    ASSERT_TRUE(back.loadFromData(clipboard.content().formats[0].second.bytes(), "PNG"));
    EXPECT_EQ(back.size(), QSize(4, 5));
}

TEST(LinuxShellBridge, CopyImageFailsForAFileThatDoesNotDecode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();

    MemoryClipboardAccess clipboard;
    // Content put there beforehand shows that a failed copy neither clears nor replaces it.
    clipboard.setContent(ClipboardContent{{{clipboard_mime::kText, QByteArray("kept")}}});
    LinuxShellBridge bridge(clipboard);
    EXPECT_THROW(test::runTask(bridge.copyImage(path)), ShellBridgeError);
    EXPECT_THROW(test::runTask(bridge.copyImage(dir.filePath(QStringLiteral("missing.png")))), ShellBridgeError);
    EXPECT_EQ(clipboard.content().formats[0].second.bytes(), QByteArray("kept"));
}

namespace {

// copyImage's failure text, with the clipboard left as it was.
QString copyImageFailure(const QString& path)
{
    // A new clipboard and bridge per call, so an earlier failure cannot affect the next one.
    MemoryClipboardAccess clipboard;
    clipboard.setContent(ClipboardContent{{{clipboard_mime::kText, QByteArray("kept")}}});
    LinuxShellBridge bridge(clipboard);
    QString message;
    try {
        // If the copy succeeds, message stays null and the caller's comparison with the expected
        // text fails.
        test::runTask(bridge.copyImage(path));
    } catch (const ShellBridgeError& e) {
        message = e.message();
    }
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a QString.
    EXPECT_EQ(clipboard.content(), (ClipboardContent{{{clipboard_mime::kText, QByteArray("kept")}}}))
        << path.toStdString();
    return message;
}

} // namespace

TEST(LinuxShellBridge, CopyImageTakesEachAcceptedRasterFormatWhateverTheName)
{
    QTemporaryDir dir;
    const QImage picture = test::filledImage(QSize(6, 4), Qt::red);
    // The GIF comes as ready-made bytes because Qt reads that format but does not write it.
    const std::pair<const char*, QByteArray> samples[] = {
        {"png", test::encodedImage(picture, "png")},
        {"jpeg", test::encodedImage(picture, "jpeg")},
        {"gif", test::onePixelGif()},
        {"bmp", test::encodedImage(picture, "bmp")},
        {"tiff", test::encodedImage(picture, "tiff")},
        {"webp", test::encodedImage(picture, "webp")},
    };
    for (const auto& [format, bytes] : samples) {
        // Received files keep the sender's name, which need not match the content.
        const QString path = dir.filePath(QStringLiteral("IMG_%1.png").arg(QString::fromLatin1(format)));
        // Every file gets the .png suffix, whatever its bytes are: the JPEG sample becomes
        // IMG_jpeg.png.
        ASSERT_TRUE(test::writeFile(path, bytes));
        MemoryClipboardAccess clipboard;
        LinuxShellBridge bridge(clipboard);
        EXPECT_TRUE(test::runTask(bridge.copyImage(path))) << format;
        ASSERT_EQ(clipboard.content().formats.size(), 1u) << format;
        EXPECT_EQ(clipboard.content().formats[0].first, clipboard_mime::kPng);
        const QImage back = QImage::fromData(clipboard.content().formats[0].second.bytes(), "PNG");
        // The GIF sample has a single pixel; the others keep the 6 x 4 size of the picture.
        EXPECT_EQ(back.size(), QByteArray(format) == "gif" ? QSize(1, 1) : QSize(6, 4)) << format;
    }
}

// A peer's SVG saved as a history image must not put a local file's picture on the clipboard (which
// the peer could then fetch): the file is refused before any decoder runs.
TEST(LinuxShellBridge, CopyImageRefusesAnSvgUnderARasterName)
{
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("svg"))
        << "the SVG plugin is not installed: this test would prove nothing";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("History")));
    // Lies one directory above the SVG files, so the relative "../marker.png" and the absolute
    // path both lead to it.
    const QString marker = dir.filePath(QStringLiteral("marker.png"));
    ASSERT_TRUE(test::filledImage(QSize(16, 16), QColor(1, 222, 3)).save(marker));
    for (const QString& href : {marker, QStringLiteral("../marker.png")}) {
        for (const char* name : {"History/IMG_1.tiff", "History/IMG_1.png"}) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            ASSERT_TRUE(test::writeFile(path, test::svgShowing(href)));
            // The exact text matters: it shows that the refusal came from the format check and not
            // from some later decoding error.
            EXPECT_EQ(copyImageFailure(path), QStringLiteral("Failed to decode image: Unsupported image format"))
                << name << " via " << href.toStdString();
        }
    }
}

TEST(LinuxShellBridge, CopyImageRefusesAPictureTooLargeToDecode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.png"));
    // The header claims 3.6 billion pixels, about 14.4 GB at four bytes each. The refusal has to
    // come from the declared size, before memory for the pixels is requested.
    ASSERT_TRUE(test::writeFile(path, test::pngClaiming(QSize(60000, 60000))));
    EXPECT_EQ(copyImageFailure(path),
              QStringLiteral("Failed to decode image: Image too large to decode: 60000 x 60000 pixels"));
}

// A file the user picked keeps every format this machine reads, SVG included.
TEST(LinuxShellBridge, CopyPickedImageReadsAnyFormat)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("drawing.svg"));
    ASSERT_TRUE(test::writeFile(path, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"7\">"
                                      "<rect width=\"10\" height=\"7\" fill=\"#0000ff\"/></svg>"));
    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);
    EXPECT_TRUE(test::runTask(bridge.copyPickedImage(path)));
    ASSERT_EQ(clipboard.content().formats.size(), 1u);
    const QImage back = QImage::fromData(clipboard.content().formats[0].second.bytes(), "PNG");
    EXPECT_EQ(back.size(), QSize(10, 7));
    // A point inside the rectangle: its colour shows that the SVG was really drawn, where the size
    // alone would also fit a blank image.
    EXPECT_EQ(back.pixelColor(5, 3), QColor(Qt::blue));
    EXPECT_THROW(test::runTask(bridge.copyPickedImage(dir.filePath(QStringLiteral("missing.png")))), ShellBridgeError);
}

// Only the format the name says: an SVG under a raster name does not reach the SVG plugin, which
// would draw the local file it points at.
TEST(LinuxShellBridge, CopyPickedImageRefusesAnSvgUnderARasterName)
{
    QTemporaryDir dir;
    const QString marker = dir.filePath(QStringLiteral("marker.png"));
    ASSERT_TRUE(test::filledImage(QSize(16, 16), QColor(1, 222, 3)).save(marker));
    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);
    // A PNG suffix, a JPEG suffix and none at all: no name here says SVG, so none may lead to the
    // SVG plugin.
    for (const char* name : {"IMG_1.png", "IMG_1.jpg", "IMG_1"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(test::writeFile(path, test::svgShowing(marker)));
        // Qt's own reader detects SVG by content and draws it under each of these names. Without
        // this check the refusal below could come from a missing plugin and prove nothing.
        ASSERT_FALSE(QImageReader(path).read().isNull()) << "the SVG plugin did not render " << name;
        EXPECT_THROW(test::runTask(bridge.copyPickedImage(path)), ShellBridgeError) << name;
        // The clipboard started empty and is shared by the three rounds, so any picture that got
        // through would show here.
        EXPECT_TRUE(clipboard.content().formats.empty()) << name;
    }
    // A real picture under its own name still goes through.
    EXPECT_TRUE(test::runTask(bridge.copyPickedImage(marker)));
    EXPECT_EQ(clipboard.content().formats.size(), 1u);
}

// A PNG's text chunks (here a few that inflate) never reach the decoder, so a received or picked
// image goes onto the clipboard without them; Qt alone would read them and write them back out.
TEST(LinuxShellBridge, ClipboardPngsCarryNoTextChunksOfTheFile)
{
    const QByteArray plain = test::encodedImage(test::filledImage(QSize(6, 4), Qt::green), "png");
    // The 8-byte PNG signature plus the IHDR chunk: 4 bytes length, 4 type, 13 data and 4 checksum
    // make 25. IHDR has to be the first chunk, so the text chunks go in right after it.
    const qsizetype afterHeader = 8 + 25;
    // The explicit lengths keep the null bytes, at which QByteArray would otherwise stop. In zTXt
    // the keyword is followed by a null and by compression method 0, then a zlib stream; qCompress
    // puts a 4-byte length in front of its stream, which mid(4) removes.
    const QByteArray withText =
        plain.left(afterHeader) + test::pngChunk("tEXt", QByteArray("Comment\0from a peer", 20)) +
        test::pngChunk("zTXt", QByteArray("Title\0\0", 7) + qCompress(QByteArray(100000, 't')).mid(4)) +
        plain.mid(afterHeader);
    ASSERT_FALSE(QImage::fromData(withText, "PNG").textKeys().isEmpty()) << "Qt would not read the fixture's text";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.png"));
    ASSERT_TRUE(test::writeFile(path, withText));
    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);
    for (const bool picked : {false, true}) {
        SCOPED_TRACE(picked ? "picked" : "received");
        // Emptied before each round, so the second one cannot pass on the picture left by the
        // first.
        clipboard.setContent(ClipboardContent{});
        EXPECT_TRUE(test::runTask(picked ? bridge.copyPickedImage(path) : bridge.copyImage(path)));
        ASSERT_EQ(clipboard.content().formats.size(), 1u);
        const QByteArray png = clipboard.content().formats[0].second.bytes();
        // Searches the raw bytes for the three PNG text chunk types, iTXt included, in case the
        // encoder writes text back in another form than the file had.
        EXPECT_FALSE(png.contains("tEXt") || png.contains("zTXt") || png.contains("iTXt"));
        const QImage back = QImage::fromData(png, "PNG");
        EXPECT_EQ(back.size(), QSize(6, 4));
        EXPECT_TRUE(back.textKeys().isEmpty());
    }
}

TEST(LinuxShellBridge, ReportsLoopbackAndRefusesThePhoneMethod)
{
    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);
    const auto addresses = test::runTask(bridge.getNetworkInterfaceAddresses());
    // Looked up by address because the other interfaces and their order differ between machines.
    auto loopback = std::find_if(addresses.begin(), addresses.end(),
                                 [](const auto& a) { return a.address == QStringLiteral("127.0.0.1"); });
    ASSERT_NE(loopback, addresses.end());
    EXPECT_EQ(loopback->prefixLength, 8);
    EXPECT_TRUE(loopback->isUp);
    EXPECT_TRUE(loopback->isPreferred);
    EXPECT_FALSE(loopback->interfaceName.isEmpty());
    EXPECT_GT(loopback->interfaceIndex, 0);
    try {
        test::runTask(bridge.getAppGroupDirectory());
        // Reached when the call does not throw; otherwise a missing error would go unnoticed.
        FAIL() << "no error";
    } catch (const ShellBridgeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("not available"));
    }
}

TEST(LinuxShellBridge, CenterWindowCentresTheOuterFrameInTheWorkArea)
{
    MemoryClipboardAccess clipboard;
    QWindow window;
    window.resize(400, 300);
    // The bridge gets the window through a callback that captures it by reference, so the window
    // is declared first and outlives the bridge.
    LinuxShellBridge bridge(clipboard, [&window] { return &window; });
    EXPECT_TRUE(test::runTask(bridge.centerWindow()));
    // The available area leaves out panels and docks, and frameGeometry includes the window's
    // decorations, so the test compares the outer frame and not the client area.
    const QRect area = window.screen()->availableGeometry();
    EXPECT_EQ(window.frameGeometry().center(), area.center());

    // Without a window callback there is nothing to centre, which is reported as an error and not
    // as false.
    LinuxShellBridge windowless(clipboard);
    EXPECT_THROW(test::runTask(windowless.centerWindow()), ShellBridgeError);
    // No native foreground query here: the caller falls back to the window's focus.
    EXPECT_THROW(test::runTask(bridge.isAppWindowOnTop()), ShellBridgeError);
}
