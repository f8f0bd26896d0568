/*
 * Runs ClipboardImageCropper against a recording UI, a fake clock and a writer that collects the
 * bitmaps it is given. A crop starts from a ClipboardState, goes through the cropper page, whose
 * answer the test sets beforehand in ui.cropperAnswers, and ends in the writer. The tests check
 * the order of the UI calls around that path, the bytes that come out, and where the path stops
 * when the input, the context or the tab is missing. Work that the cropper delays runs when a test
 * advances the clock.
 */
#include "core/clipboard/clipboard_image_cropper.h"
#include "core/clipboard/image_codec.h"
#include "core/clipboard/peer_image.h"
#include "core/util/error.h"
#include "fake_time_source.h"
#include "harness/recording_ui_services.h"
#include "image_decode_fault.h"
#include "image_samples.h"
#include "run_task.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace loomtide;
using test::runTask;

namespace {

QByteArray pngOf(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
}

QByteArray opaquePng()
{
    // RGB32 carries no alpha channel, so the PNG made from it counts as opaque. The cropper's
    // output differs between this source and transparentPng().
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 200));
    return pngOf(image);
}

QByteArray transparentPng()
{
    QImage image(6, 4, QImage::Format_ARGB32);
    image.fill(QColor(30, 120, 200));
    // One pixel at alpha 128 is enough to make this a picture with transparency; the other 23 stay
    // opaque.
    image.setPixel(0, 0, qRgba(30, 120, 200, 128));
    return pngOf(image);
}

// A 2 × 1 crop: one half-transparent pixel, one opaque.
CroppedImage twoPixelCrop()
{
    // The bytes run red, green, blue, alpha: C8 64 32 80 is (200, 100, 50) at alpha 128, and 01 02
    // 03 FF is (1, 2, 3) at alpha 255.
    return CroppedImage{QSize(2, 1), QByteArray("\xC8\x64\x32\x80\x01\x02\x03\xFF", 8)};
}

QStringList callNames(const RecordingUiServices& ui)
{
    QStringList names;
    for (const auto& call : ui.calls())
        names << call.name;
    return names;
}

// The cropper is declared last because its initialiser takes ui and time, and members are built in
// the order of declaration. Its writer captures this, so a test can set failWrite or read written
// at any point.
struct ClipboardImageCropperTest : ::testing::Test {
    RecordingUiServices ui;
    test::FakeTimeSource time;
    Lifetime tab;
    Lifetime context;
    std::vector<QByteArray> written;
    std::function<void()> failWrite;
    ClipboardImageCropper cropper{ui, time, [this](QByteArray bmp) -> QCoro::Task<> {
                                      // A throwing hook leaves before push_back, so a failed write
                                      // adds nothing to written.
                                      if (failWrite) failWrite();
                                      written.push_back(bmp);
                                      co_return;
                                  }};

    // The format defaults to PNG; passing std::nullopt for it gives a state that has image bytes
    // but no known format.
    static ClipboardState stateOf(std::optional<QByteArray> image,
                                  std::optional<ClipboardImageFormat> format = ClipboardImageFormat::png)
    {
        ClipboardState state;
        state.image = std::move(image);
        state.imageFormat = format;
        return state;
    }

    void crop(const QByteArray& image)
    {
        runTask(cropper.cropClipboardImage(stateOf(image), tab.ref(), context.ref()));
    }
};

} // namespace

TEST_F(ClipboardImageCropperTest, OpaqueImageGivesOpaqueBitmapInsideBusyMarks)
{
    ui.brightness = ThemeBrightness::dark;
    ui.cropperAnswers = {twoPixelCrop()};
    crop(opaquePng());

    EXPECT_EQ(callNames(ui),
              QStringList({"hideSnackBar", "pushImageCropper", "markClipboardBusy", "clearClipboardBusy"}));
    ASSERT_TRUE(ui.lastCropRequest);
    // opaquePng() encodes the picture again here, so this match relies on equal images giving
    // equal PNG bytes.
    EXPECT_EQ(ui.lastCropRequest->image, opaquePng());
    EXPECT_EQ(ui.lastCropRequest->imageSize, QSize(6, 4));
    EXPECT_EQ(ui.lastCropRequest->selection, QRect(0, 0, 6, 4));
    EXPECT_EQ(ui.lastCropRequest->rotationDegrees, 0);
    EXPECT_FALSE(ui.lastCropRequest->mirrored);
    EXPECT_EQ(ui.lastCropRequest->heroTag, "clipboard_image");

    ASSERT_EQ(written.size(), 1u);
    // The pixels start after 122 bytes, and 2 × 1 pixels of 4 bytes each make up the other 8.
    EXPECT_EQ(written[0].size(), 122 + 8);
    // The source has no transparency, so the first pixel's alpha goes from 0x80 to 0xFF while its
    // colour bytes stay as they were.
    EXPECT_EQ(written[0].mid(122), QByteArray("\xC8\x64\x32\xFF\x01\x02\x03\xFF", 8));

    // The theme's style comes back half a second after the cropper closed, with the brightness noted before.
    ui.brightness = ThemeBrightness::light;
    time.advance(Millis(499));
    EXPECT_TRUE(ui.callsNamed("applySystemBarsStyle").empty());
    time.advance(Millis(1));
    ASSERT_EQ(ui.callsNamed("applySystemBarsStyle").size(), 1u);
    EXPECT_EQ(ui.callsNamed("applySystemBarsStyle")[0].args, QStringList({"dark"}));
}

TEST_F(ClipboardImageCropperTest, HalfTransparentPixelKeepsItsColour)
{
    ui.cropperAnswers = {twoPixelCrop()};
    crop(transparentPng());

    ASSERT_EQ(written.size(), 1u);
    const auto bmp = decodeBmpBytes(written[0]);
    ASSERT_TRUE(bmp);
    EXPECT_EQ(bmp->size(), QSize(2, 1));
    // With a transparent source the alpha of 128 survives, and the colour is not multiplied by it:
    // red stays 200 instead of dropping to about 100.
    EXPECT_EQ(bmp->pixel(0, 0), qRgba(200, 100, 50, 128));
    EXPECT_EQ(bmp->pixel(1, 0), qRgba(1, 2, 3, 255));
}

TEST_F(ClipboardImageCropperTest, NothingToCropOrNothingCropped)
{
    struct Case {
        const char* name;
        ClipboardState state;
        std::optional<CroppedImage> answer;
        QStringList calls;
    };
    // The first two rows stop before any UI call. A cancelled crop has opened the page but never
    // marks the clipboard busy, whereas an answer without pixels gets as far as the marks and
    // still writes nothing.
    const Case cases[] = {
        {"no image", stateOf(std::nullopt), twoPixelCrop(), {}},
        {"no image format", stateOf(opaquePng(), std::nullopt), twoPixelCrop(), {}},
        {"cancelled", stateOf(opaquePng()), std::nullopt, {"hideSnackBar", "pushImageCropper"}},
        {"engine gave no pixels",
         stateOf(opaquePng()),
         CroppedImage{QSize(2, 1), std::nullopt},
         {"hideSnackBar", "pushImageCropper", "markClipboardBusy", "clearClipboardBusy"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clearCalls();
        ui.cropperAnswers = {c.answer};
        runTask(cropper.cropClipboardImage(c.state, tab.ref(), context.ref()));
        EXPECT_EQ(callNames(ui), c.calls);
        EXPECT_TRUE(written.empty());
    }
    // Even without a crop the theme's style is applied again.
    time.advance(Millis(500));
    // The clock stood still during the loop, so clearCalls() could not remove these calls. Two of
    // the four rows opened the cropper, and each of them restores the style once.
    EXPECT_EQ(ui.callsNamed("applySystemBarsStyle").size(), 2u);
}

TEST_F(ClipboardImageCropperTest, GoneContextOpensNoCropper)
{
    ui.cropperAnswers = {twoPixelCrop()};
    // The context ends before the crop starts: the snack bar is still hidden, but no page is
    // pushed.
    context.end();
    crop(opaquePng());
    // Advancing past the half second shows that no style change was scheduled for a page that
    // never opened.
    time.advance(Millis(500));
    EXPECT_EQ(callNames(ui), QStringList({"hideSnackBar"}));
    EXPECT_TRUE(written.empty());
}

TEST_F(ClipboardImageCropperTest, GoneTabGetsNoBusyMarks)
{
    ui.cropperAnswers = {twoPixelCrop()};
    tab.end();
    crop(opaquePng());
    EXPECT_EQ(callNames(ui), QStringList({"hideSnackBar", "pushImageCropper"}));
    // The crop itself does not depend on the tab: the bitmap is still written, and just the busy
    // marks are left out.
    EXPECT_EQ(written.size(), 1u);
}

TEST_F(ClipboardImageCropperTest, FailuresReachTheCallerAfterTheBusyFlagIsCleared)
{
    struct Case {
        const char* name;
        CroppedImage answer;
        bool failWrite;
        QString message;
    };
    // The second row fails while the bitmap is built: 3 × 1 pixels need 12 bytes and the answer
    // holds 8.
    const Case cases[] = {
        {"clipboard write fails", twoPixelCrop(), true, "Clipboard is locked"},
        {"too few pixel bytes", CroppedImage{QSize(3, 1), QByteArray(8, '\0')}, false,
         "Not enough pixel data for the bitmap: 8 of 12 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.clearCalls();
        ui.cropperAnswers = {c.answer};
        // Assigned in each round, so the hook that throws in the first row is gone again in the
        // second.
        failWrite = c.failWrite ? std::function<void()>([] { throw Error("Clipboard is locked"); }) : nullptr;
        try {
            crop(opaquePng());
            ADD_FAILURE() << "no failure";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // clearClipboardBusy must appear although the work between the marks threw; otherwise the
        // tab would stay busy after a failure.
        EXPECT_EQ(callNames(ui),
                  QStringList({"hideSnackBar", "pushImageCropper", "markClipboardBusy", "clearClipboardBusy"}));
        // The cropper shows no error itself; reporting it is left to whoever awaits the task.
        EXPECT_TRUE(ui.callsNamed("showErrorSnackBar").empty());
    }
}

TEST_F(ClipboardImageCropperTest, UndecodableClipboardImageFails)
{
    EXPECT_THROW(crop(QByteArray("not an image")), Error);
    // Only the raster formats are read, and nothing too large to decode.
    EXPECT_THROW(crop(test::svgShowing(QStringLiteral("/etc/marker.png"))), Error);
    // 60000 × 60000 is 3.6 billion pixels.
    EXPECT_THROW(crop(test::pngClaiming(QSize(60000, 60000))), Error);
    EXPECT_TRUE(ui.callsNamed("pushImageCropper").empty());
}

// A header alone can cost the decoder much: the cropper has a child of the decode helper read it, and
// whatever the reading throws there is an image that fails to decode.
TEST_F(ClipboardImageCropperTest, TheHeaderIsReadOffTheEventLoopAndWhatItThrowsFailsTheCrop)
{
    // This first crop succeeds with the same input, so the failure further down can come only from
    // the injected fault.
    ui.cropperAnswers = {twoPixelCrop()};
    crop(opaquePng());
    ASSERT_EQ(ui.callsNamed("pushImageCropper").size(), 1u);

    // Has to be created after the successful crop, and stays in scope for the one that must fail.
    const test::DecodeFault throwing(ImageDecodeFault::outOfMemory);
    ui.clearCalls();
    try {
        crop(opaquePng());
        ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Failed to decode the clipboard image"));
    }
    EXPECT_TRUE(ui.callsNamed("pushImageCropper").empty());
}
