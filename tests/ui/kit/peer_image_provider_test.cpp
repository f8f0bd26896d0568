/*
 * Tests the image provider that decodes a peer's pictures for QML, along with the clipboard card's
 * preview decoder. A path becomes an image URL through urlFor, Qt Quick passes the part after the
 * host back as the id, and the provider answers with an asynchronous response holding a picture or
 * an error. The tests follow that path both directly, through provide(), and through a real QML
 * Image, through ProvidedImage. Decoding goes through the one ImageDecoder instance, so a test
 * that changes its limits has to put them back.
 */
#include "core/clipboard/image_decoder.h"
#include "image_decode_fault.h"
#include "image_samples.h"
#include "qml_scene.h"
#include "run_task.h"
#include "ui/kit/peer_image_provider.h"
#include "ui/pages/clipboard/clipboard_card_image.h"

#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QQuickImageResponse>
#include <QQuickTextureFactory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <future>

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

// A QML Image showing the file through the provider, as a history row does.
class ProvidedImage {
public:
    // Only the width is requested, so the height has to follow from the picture's aspect. With the
    // cache off, each instance asks the provider again instead of reusing an earlier result.
    ProvidedImage(const QString& path, int width)
        : scene("Image { source: imageUrl; sourceSize.width: decodeWidth; asynchronous: true; "
                "cache: false }",
                QSize(640, 480),
                {{QStringLiteral("imageUrl"), PeerImageProvider::urlFor(path)}, {QStringLiteral("decodeWidth"), width}})
    {}
    // Ready or Error, once loading is over.
    int finalStatus()
    {
        QQuickItem* image = scene.root.get();
        // The result of the wait is ignored on purpose: after a timeout the status is still
        // neither 1 nor 3, and the caller's comparison fails.
        if (!image) return -1;
        // Image.Ready = 1, Image.Error = 3.
        waitUntil([&] {
            const int status = image->property("status").toInt();
            return status == 1 || status == 3;
        });
        return image->property("status").toInt();
    }
    // The picture's own size, as decoded.
    QSizeF decodedSize() const { return QSizeF(scene.root->implicitWidth(), scene.root->implicitHeight()); }

    QmlScene scene;
};

// The id is what follows "image://peerimage/", as Qt Quick hands it over.
QString idFor(const QString& path)
{
    // Without scheme and authority the URL still starts with a slash, which mid(1) drops.
    return PeerImageProvider::urlFor(path).toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1);
}

// What the provider answers for an id, straight from its response.
std::pair<QImage, QString> provide(PeerImageProvider& provider, const QString& path, QSize requested)
{
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(idFor(path), requested));
    QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
    EXPECT_TRUE(finished.wait(10000));
    QImage image;
    // The texture factory is asked for only on success, and the caller owns it. After an error the
    // image stays null, so the callers check the error text as well.
    if (response->errorString().isEmpty()) {
        std::unique_ptr<QQuickTextureFactory> factory(response->textureFactory());
        image = factory ? factory->image() : QImage();
    }
    return {image, response->errorString()};
}

} // namespace

TEST(PeerImageProvider, DecodeSizeFollowsTheRequestKeepingTheAspect)
{
    struct Case {
        QSize full;
        QSize requested;
        QSize decoded;
    };
    // An invalid request keeps the full size, and a zero side follows from the other: 2000x1000 at
    // width 500 gives 1000 * 500 / 2000 = 250. Small pictures are enlarged too, and with both
    // sides given the result fits inside the box. A side never falls to zero: 60000x1 at width 500
    // would be far less than one pixel high and becomes 1. The 30000000 shows that this step puts
    // no upper limit on the size.
    const Case cases[] = {
        {QSize(2000, 1000), QSize(), QSize(2000, 1000)},       {QSize(2000, 1000), QSize(500, 0), QSize(500, 250)},
        {QSize(100, 50), QSize(500, 0), QSize(500, 250)},      {QSize(2000, 1000), QSize(0, 100), QSize(200, 100)},
        {QSize(2000, 1000), QSize(500, 500), QSize(500, 250)}, {QSize(1, 60000), QSize(500, 0), QSize(500, 30000000)},
        {QSize(60000, 1), QSize(500, 0), QSize(500, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeerImageProvider::decodeSize(c.full, c.requested), c.decoded)
            << c.full.width() << "x" << c.full.height();
}

// Names with characters that mean something in a URL reach the provider as they are.
TEST(PeerImageProvider, ServesAFileAtTheRequestedWidthWhateverItsName)
{
    QTemporaryDir dir;
    // An unescaped "#" or "?" would cut the path short, and decoding "%25" once too often would
    // turn it into "%".
    const QString path = dir.filePath(QStringLiteral("IMG #1 50%25 ?é.png"));
    ASSERT_TRUE(filledImage(QSize(200, 100), Qt::red).save(path, "PNG"));
    const QUrl url = PeerImageProvider::urlFor(path);
    EXPECT_EQ(url.scheme(), QStringLiteral("image"));
    EXPECT_EQ(url.host(), QStringLiteral("peerimage"));
    EXPECT_EQ(PeerImageProvider::pathFor(url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority).mid(1)), path);

    PeerImageProvider provider;
    // Half of 50 is 25, as the file is 200x100; the QML Image below asks for 80 and gets 40 in the
    // same way.
    const auto [image, error] = provide(provider, path, QSize(50, 0));
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(image.size(), QSize(50, 25));

    ProvidedImage shown(path, 80);
    ASSERT_TRUE(shown.scene.root) << shown.scene.error.toStdString();
    EXPECT_EQ(shown.finalStatus(), 1);
    EXPECT_EQ(shown.decodedSize(), QSizeF(80, 40));
}

// The history's and the card's previews of a peer's SVG saved as ".tiff" or ".png" fail, as an
// undecodable image does, instead of showing the local file the SVG names.
TEST(PeerImageProvider, RefusesAnSvgUnderARasterNameAndAPictureTooLarge)
{
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("svg"))
        << "the SVG plugin is not installed: this test would prove nothing";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("History")));
    const QString marker = dir.filePath(QStringLiteral("marker.png"));
    ASSERT_TRUE(filledImage(QSize(16, 16), QColor(1, 222, 3)).save(marker));
    QStringList refused;
    // The SVG names the marker once by absolute path and once relative to the History folder, as
    // either could lead a renderer to a local file.
    for (const QString& href : {marker, QStringLiteral("../marker.png")}) {
        for (const char* suffix : {"tiff", "png"}) {
            const QString path =
                dir.filePath(QStringLiteral("History/IMG_%1.%2").arg(refused.size()).arg(QLatin1String(suffix)));
            ASSERT_TRUE(writeFile(path, svgShowing(href)));
            refused << path;
        }
    }
    const QString huge = dir.filePath(QStringLiteral("History/IMG_3.png"));
    ASSERT_TRUE(writeFile(huge, pngClaiming(QSize(60000, 60000))));
    refused << huge;

    // Quiet: each refusal is reported as a QML warning.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    PeerImageProvider provider;
    for (const QString& path : refused) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // The card's decoder gets bytes without a file name, so only the content can give the SVG
        // away. Both a small and a large preview size are tried.
        EXPECT_TRUE(ClipboardCardImage::decodeForDisplay(bytes, 64).isNull()) << path.toStdString();
        EXPECT_TRUE(ClipboardCardImage::decodeForDisplay(bytes, 500).isNull()) << path.toStdString();

        const auto [image, error] = provide(provider, path, QSize(500, 0));
        EXPECT_TRUE(image.isNull()) << path.toStdString();
        EXPECT_FALSE(error.isEmpty()) << path.toStdString();

        ProvidedImage shown(path, 500);
        ASSERT_TRUE(shown.scene.root) << shown.scene.error.toStdString();
        EXPECT_EQ(shown.finalStatus(), 3) << path.toStdString();
    }
    qInstallMessageHandler(previous);
}

// A decoder that throws on the pool (as Qt's PNG reader did, out of memory, on a header of inflating
// text chunks) fails that thumbnail and the card's preview, and both go on serving.
TEST(PeerImageProvider, ADecoderThatThrowsFailsTheThumbnailAndTheCardNotTheApp)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.png"));
    const QByteArray png = encodedImage(filledImage(QSize(200, 100), Qt::red), "png");
    ASSERT_TRUE(writeFile(path, png));
    PeerImageProvider provider;

    struct ThrowingDecoder {
        DecodeFault fault{ImageDecodeFault::outOfMemory};
    };
    // The fault lasts as long as this object, and the optional lets the test end it at a chosen
    // point, with reset(), while the provider lives on.
    std::optional<ThrowingDecoder> throwing;
    throwing.emplace();
    const auto [image, error] = provide(provider, path, QSize(50, 0));
    EXPECT_TRUE(image.isNull());
    EXPECT_TRUE(error.endsWith(QStringLiteral(": Out of memory"))) << error.toStdString();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    EXPECT_TRUE(ClipboardCardImage::decodeForDisplay(png, 64).isNull());
    qInstallMessageHandler(previous);
    throwing.reset();

    // The same provider and the same file now succeed, so the failure was neither remembered nor
    // left the decoder unusable.
    EXPECT_EQ(provide(provider, path, QSize(50, 0)).first.size(), QSize(50, 25));
    EXPECT_EQ(ClipboardCardImage::decodeForDisplay(png, 64).size(), QSize(64, 32));
}

// Thumbnails share the decode helper's one budget: while every child is busy a thumbnail waits its
// turn, and one that QML cancels (its row scrolled away) leaves the line at once.
TEST(PeerImageProvider, ThumbnailsWaitForAChildAndACancelledOneLeavesTheLine)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.png"));
    ASSERT_TRUE(writeFile(path, encodedImage(filledImage(QSize(64, 48), Qt::blue), "png")));
    PeerImageProvider provider;
    // The limits belong to the shared decoder, so they are saved here and restored at the end for
    // the tests that follow.
    const ImageDecodeLimits saved = ImageDecoder::instance().limits();
    ImageDecodeLimits one = saved;
    one.children = 1;
    // The long cap keeps the blocking job from being stopped by the clock; it should end only
    // through the cancel below, whose text is checked.
    one.displayWallClockCap = std::chrono::milliseconds(60000);
    ImageDecoder::instance().setLimits(one);

    // Shared between this thread, which cancels, and the worker, which holds its own copy while it
    // runs.
    auto holding = std::make_shared<ImageDecodeCancel>();
    // The async policy matters: a deferred task would not start before get(), and the wait for a
    // running child would time out.
    std::future<ImageDecodeResult> busy = std::async(std::launch::async, [holding] {
        ImageDecodeJob job;
        job.bytes = lzwRepeatingGif(QSize(65535, 65535));
        return ImageDecoder::instance().run(job, ImageDecodeClass::display, holding);
    });
    // The child has to be taken before the first thumbnail is requested, or the thumbnail could
    // get it and never wait.
    ASSERT_TRUE(waitUntil([] { return ImageDecoder::instance().runningForTesting() == 1; }));

    std::unique_ptr<QQuickImageResponse> scrolledAway(provider.requestImageResponse(idFor(path), QSize(32, 0)));
    QSignalSpy cancelled(scrolledAway.get(), &QQuickImageResponse::finished);
    ASSERT_TRUE(waitUntil([] { return ImageDecoder::instance().waitingForTesting() == 1; }));
    scrolledAway->cancel();
    // The signal may have arrived already, and wait() only sees a new one, so the count is looked
    // at first.
    ASSERT_TRUE(cancelled.count() == 1 || cancelled.wait(10000));
    EXPECT_FALSE(scrolledAway->errorString().isEmpty());
    // The line is empty while the big job still holds the only child, so the cancelled thumbnail
    // left without getting a turn.
    EXPECT_EQ(ImageDecoder::instance().waitingForTesting(), 0);

    std::unique_ptr<QQuickImageResponse> waiting(provider.requestImageResponse(idFor(path), QSize(32, 0)));
    QSignalSpy finished(waiting.get(), &QQuickImageResponse::finished);
    ASSERT_TRUE(waitUntil([] { return ImageDecoder::instance().waitingForTesting() == 1; }));
    EXPECT_EQ(finished.count(), 0);
    // Cancelling the big job frees the child, and the waiting thumbnail then finishes without an
    // error.
    holding->cancel();
    EXPECT_EQ(busy.get().error, imageDecodeCancelledText());
    ASSERT_TRUE(finished.count() == 1 || finished.wait(10000));
    EXPECT_TRUE(waiting->errorString().isEmpty()) << waiting->errorString().toStdString();
    ImageDecoder::instance().setLimits(saved);
}
