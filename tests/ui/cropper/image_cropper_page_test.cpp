/*
 * Opens the image cropper in a real window, works it with mouse and keys, and compares the pixels
 * it answers with those worked out from the same image. A crop starts as a detached coroutine that
 * fills a shared slot when the cropper answers; meanwhile the test waits for the page, drags or
 * clicks on it, then waits for the slot. The second fixture starts the crop the way the clipboard
 * card does, so the result arrives as a bitmap on the in-memory clipboard and delays run on the
 * fake clock. Positions are given in image pixels and mapped to the window, so a page must have
 * settled before it is touched.
 */
#include "../window_fixture.h"

#include "core/clipboard/clipboard_image_cropper.h"
#include "core/clipboard/clipboard_state_notifier.h"
#include "i18n/crop_texts.h"
#include "ui/pages/clipboard/clipboard_tab_view_model.h"
#include "ui/pages/cropper/image_cropper_controller.h"

#include "cropper_images.h"

#include <QSignalSpy>
#include <QtEndian>

namespace loomtide::test {
namespace {

// A crop's outcome, once the cropper has closed.
using PendingCrop = std::shared_ptr<std::optional<std::optional<CroppedImage>>>;

class ImageCropperPageTest : public WindowTest {
protected:
    // Returns at once, with the page perhaps not yet shown. The outer optional stays empty while
    // the crop is pending; once it is filled, an empty inner optional means the user cancelled and
    // a value is the cropped image.
    PendingCrop openCropper(const QImage& image)
    {
        ImageCropRequest request;
        request.image = pngBytes(image);
        request.imageSize = image.size();
        // The selection starts as the whole image, which is why the tests expect (0, 0, 6, 4)
        // before any drag.
        request.selection = QRect(QPoint(0, 0), image.size());
        request.heroTag = ClipboardImageCropper::kHeroTag;
        auto out = std::make_shared<std::optional<std::optional<CroppedImage>>>();
        // The lambda captures nothing and takes what it needs as parameters: those are kept in the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement. The services are held by reference, so they must outlive the crop.
        startDetached(
            [](WindowUiServices& services, ImageCropRequest asked, PendingCrop into) -> QCoro::Task<> {
                std::optional<CroppedImage> result = co_await services.pushImageCropper(asked);
                *into = std::move(result);
            }(*ui, request, out),
            QStringLiteral("test cropper"));
        return out;
    }

    // Waits for the cropper page on top of the stack, with its transition over.
    QQuickItem* cropperPage(int depth = 2)
    {
        // Depth 2 is the cropper over the one page the window starts with. The name and the page
        // are checked as well, because depth alone would also accept some other page.
        const bool shown = waitUntil([&] {
            return navigator().depth() == depth &&
                   navigator().routeNames().last() == QStringLiteral("ImageCropperPage") && topPage() &&
                   topPage()->objectName() == QStringLiteral("imageCropperPage");
        });
        EXPECT_TRUE(shown) << navigator().routeNames().join(QLatin1Char(',')).toStdString();
        // A position mapped while the page is still moving would be out of date when the mouse
        // event arrives.
        EXPECT_TRUE(settled());
        return shown ? topPage() : nullptr;
    }

    // Gives null for a null page or an unknown name, so a page that failed to open can be passed
    // on without a check here.
    QQuickItem* in(QQuickItem* page, const char* name) const
    {
        return page ? page->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
    }
    ImageCropperController* controllerOf(QQuickItem* page) const
    {
        return page ? page->property("controller").value<ImageCropperController*>() : nullptr;
    }
    // A point of the image in the window: image pixel coordinates scaled onto the drawn image.
    QPoint onImage(QQuickItem* page, QPointF imagePoint) const
    {
        // One scale serves both axes, as the image keeps its proportions. Points are edges between
        // pixels, not pixel centres: with a view 600 wide and an image 6 wide the scale is 100, so
        // {1, 1} lies 100 right of and below the view's corner, and {6, 4} is the bottom-right
        // corner.
        QQuickItem* view = in(page, "cropperImage");
        const double scale = view->width() / controllerOf(page)->imageWidth();
        return view->mapToScene(imagePoint * scale).toPoint();
    }
};

TEST_F(ImageCropperPageTest, DraggingTheGripsAndDoneGiveExactlyTheSelectedPixels)
{
    const QImage image = knownPixels();
    PendingCrop crop = openCropper(image);
    QQuickItem* page = cropperPage();
    ASSERT_TRUE(page);
    ImageCropperController* controller = controllerOf(page);
    ASSERT_TRUE(controller);
    // The image is fitted to the page: a six-pixel-wide image fills most of it.
    QQuickItem* view = in(page, "cropperImage");
    EXPECT_GT(view->width(), window()->width() / 2);
    EXPECT_EQ(controller->selection(), QRect(0, 0, 6, 4));

    // Top-left corner one pixel in, right edge one pixel in, then the whole selection one pixel down.
    drag(onImage(page, {0, 0}), onImage(page, {1, 1}));
    // Only the left and top edges moved; right stays at 6 and bottom at 4, leaving 5 by 3.
    EXPECT_EQ(controller->selection(), QRect(1, 1, 5, 3));
    // This starts on the right edge between the corners, so only the width changes, from 5 to 4.
    drag(onImage(page, {6, 2}), onImage(page, {5, 2}));
    EXPECT_EQ(controller->selection(), QRect(1, 1, 4, 3));
    // The point {3, 2} is inside the selection and away from its edges, so the drag moves the
    // whole of it and the size stays 4 by 3.
    drag(onImage(page, {3, 2}), onImage(page, {3, 1}));
    EXPECT_EQ(controller->selection(), QRect(1, 0, 4, 3));
    EXPECT_FALSE(controller->dragging());

    click(in(page, "cropperDoneButton"));
    // The answer comes through a coroutine some time after the click. Reading the slot while it is
    // empty would throw, hence the ASSERT.
    ASSERT_TRUE(waitUntil([&] { return crop->has_value(); }));
    ASSERT_TRUE(crop->value());
    EXPECT_EQ(crop->value()->size, QSize(4, 3));
    EXPECT_EQ(crop->value()->rgba, expectedRgba(image, QRect(1, 0, 4, 3)));
    EXPECT_TRUE(waitUntil([&] { return navigator().depth() == 1; }));
}

TEST_F(ImageCropperPageTest, SquareAndFlipButtonsShapeTheCrop)
{
    const QImage image = knownPixels();
    PendingCrop crop = openCropper(image);
    QQuickItem* page = cropperPage();
    ASSERT_TRUE(page);
    ImageCropperController* controller = controllerOf(page);
    QQuickItem* reset = in(page, "cropReset");
    EXPECT_FALSE(reset->isEnabled());

    click(in(page, "cropAspectSquare"));
    // The largest square in a 6 by 4 image has side 4, and centring it leaves (6 - 4) / 2 = 1
    // column on the left.
    EXPECT_EQ(controller->selection(), QRect(1, 0, 4, 4));
    EXPECT_TRUE(in(page, "cropAspectSquare")->property("selected").toBool());
    EXPECT_FALSE(in(page, "cropAspectFree")->property("selected").toBool());
    // A corner dragged far out stops at the image and stays square.
    drag(onImage(page, {5, 4}), onImage(page, {6, 4.5}));
    // The selection already has the full height of 4, so a wider square has no room below and the
    // pull to the right is ignored too.
    EXPECT_EQ(controller->selection(), QRect(1, 0, 4, 4));
    drag(onImage(page, {5, 4}), onImage(page, {3, 2}));
    // The corner moved by two pixels both ways while the opposite corner (1, 0) stayed, so side 4
    // becomes 2.
    EXPECT_EQ(controller->selection(), QRect(1, 0, 2, 2));

    click(in(page, "cropFlipHorizontally"));
    EXPECT_TRUE(controller->flippedHorizontally());
    // The left edge becomes 6 - (1 + 2) = 3, so the same pixels stay selected.
    EXPECT_EQ(controller->selection(), QRect(3, 0, 2, 2)); // mirrored with the image
    EXPECT_TRUE(reset->isEnabled());
    click(reset);
    EXPECT_EQ(controller->selection(), QRect(0, 0, 6, 4));
    EXPECT_FALSE(controller->flippedHorizontally());
    EXPECT_TRUE(in(page, "cropAspectFree")->property("selected").toBool());

    click(in(page, "cropAspectOriginal"));
    // The original shape of 6 to 4 fits the untouched full selection exactly, so nothing is cut
    // off.
    EXPECT_EQ(controller->selection(), QRect(0, 0, 6, 4));
    click(in(page, "cropFlipVertically"));
    click(in(page, "cropFlipHorizontally"));
    click(in(page, "cropperDoneButton"));
    ASSERT_TRUE(waitUntil([&] { return crop->has_value(); }));
    ASSERT_TRUE(crop->value());
    // With both flips the image is turned by half a circle: its last pixel comes first.
    EXPECT_EQ(crop->value()->rgba, expectedRgba(image, QRect(0, 0, 6, 4), true, true));
}

TEST_F(ImageCropperPageTest, CancelAndEscapeAnswerNothing)
{
    PendingCrop crop = openCropper(knownPixels());
    QQuickItem* page = cropperPage();
    ASSERT_TRUE(page);
    // Changes the selection first, so that Cancel has something to discard.
    click(in(page, "cropAspectSquare"));
    click(in(page, "cropperCancelButton"));
    ASSERT_TRUE(waitUntil([&] { return crop->has_value(); }));
    EXPECT_FALSE(crop->value());

    // A new slot is needed: the old one already holds an answer and would end the next wait
    // immediately.
    crop = openCropper(knownPixels());
    ASSERT_TRUE(cropperPage());
    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return crop->has_value(); }));
    EXPECT_FALSE(crop->value());
    EXPECT_TRUE(waitUntil([&] { return navigator().depth() == 1; }));
}

TEST_F(ImageCropperPageTest, KeysMoveAndResizeTheSelectionAndEnterIsDone)
{
    const QImage image = knownPixels(60, 40, true);
    PendingCrop crop = openCropper(image);
    QQuickItem* page = cropperPage();
    ASSERT_TRUE(page);
    ImageCropperController* controller = controllerOf(page);
    // Lets a side go down to one pixel, so that the minimum has no say in the steps below.
    controller->setMinimumSide(1);
    // With Shift the arrows move the right and bottom edges. Shrinking must come first, since a
    // selection as large as the image has no room to move.
    QTest::keyClick(window(), Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyClick(window(), Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(controller->selection(), QRect(0, 0, 59, 39));
    QTest::keyClick(window(), Qt::Key_Right);
    QTest::keyClick(window(), Qt::Key_Down);
    // The right edge is now at 1 + 59 = 60 and the bottom at 1 + 39 = 40, the very limits of the
    // image.
    EXPECT_EQ(controller->selection(), QRect(1, 1, 59, 39));
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return crop->has_value(); }));
    ASSERT_TRUE(crop->value());
    EXPECT_EQ(crop->value()->rgba, expectedRgba(image, QRect(1, 1, 59, 39)));
}

TEST_F(ImageCropperPageTest, LabelsComeFromTheCropperTextsAndOnlyTheBarMirrorsInArabic)
{
    // The language is set before the page opens, and the expected texts are loaded for the default
    // locale, which has to have followed it.
    runTask(LocaleSettings::instance().setLocale(AppLocale::ar));
    window()->resize(1000, 700);
    PendingCrop crop = openCropper(knownPixels());
    QQuickItem* page = cropperPage();
    ASSERT_TRUE(page);
    const std::unique_ptr<CropTexts> texts = CropTextsDelegate().load(QLocale());
    EXPECT_EQ(in(page, "cropAspectFree")->property("text").toString(), texts->freeform());
    EXPECT_EQ(in(page, "cropAspectSquare")->property("text").toString(), texts->square());
    EXPECT_EQ(in(page, "cropAspectOriginal")->property("text").toString(), texts->original());
    EXPECT_EQ(in(page, "cropReset")->property("text").toString(), texts->reset());
    // The text names the axis of the mirror, not the direction of the flip: swapping left and
    // right mirrors about a vertical axis.
    EXPECT_EQ(in(page, "cropFlipHorizontally")->property("text").toString(), texts->flip(CropTexts::Axis::vertical));
    EXPECT_EQ(in(page, "cropFlipVertically")->property("text").toString(), texts->flip(CropTexts::Axis::horizontal));
    EXPECT_EQ(in(page, "cropperCancelButton")->property("text").toString(), texts->cancel());
    EXPECT_EQ(in(page, "cropperDoneButton")->property("text").toString(), texts->done());
    // Guards the comparisons above: had both sides fallen back to English, they would still be
    // equal.
    EXPECT_NE(texts->done(), QStringLiteral("Done"));

    // The bar reads right to left: Cancel on the right, Done on the left; the chips start on the right.
    const double cancelX = centreOf(in(page, "cropperCancelButton")).x();
    const double doneX = centreOf(in(page, "cropperDoneButton")).x();
    EXPECT_GT(cancelX, doneX);
    EXPECT_GT(centreOf(in(page, "cropAspectFree")).x(), centreOf(in(page, "cropAspectOriginal")).x());
    // The image is not mirrored: its left grip is on the left and moves the left edge.
    ImageCropperController* controller = controllerOf(page);
    controller->setMinimumSide(1);
    drag(onImage(page, {0, 2}), onImage(page, {2, 2}));
    EXPECT_EQ(controller->selection(), QRect(2, 0, 4, 4));
    // Ends the pending crop while the window and its services still exist.
    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return crop->has_value(); }));
}

// Crop on the clipboard card, as the window wires it: the container's cropper over the real window
// services and navigator, the in-memory clipboard and the fake clock.
class ClipboardCropTest : public ImageCropperPageTest {
protected:
    // The base has to run first, as it provides the services on which the recorder is set.
    void SetUp() override
    {
        ImageCropperPageTest::SetUp();
        ui->setFrameBrightnessSetter([this](ThemeBrightness b) { frames.push_back(b); });
    }

    ClipboardState clipboardWith(const QImage& image)
    {
        clipboard.setContent(ClipboardContent{{{QStringLiteral("image/png"), pngBytes(image)}}});
        // The refresh is run to its end before the state is read, so the returned state holds the
        // new image.
        runTask(container->clipboardState().refreshClipboard());
        return container->clipboardState().state();
    }

    // What the card's Crop button runs; the flag says when it has finished.
    std::shared_ptr<bool> pressCrop(ClipboardState state)
    {
        // Shared with the coroutine, which may finish after the caller has returned. The flag is
        // set only if the crop returns normally; an exception would leave it false.
        auto finished = std::make_shared<bool>(false);
        startDetached(
            [](ClipboardImageCropper& cropper, ClipboardState s, ScreenRef tab, ScreenRef context,
               std::shared_ptr<bool> done) -> QCoro::Task<> {
                co_await cropper.cropClipboardImage(std::move(s), tab, context);
                *done = true;
            }(container->imageCropper(), std::move(state), tab.ref(), *ui->navigatorContext(), finished),
            QStringLiteral("test crop"));
        return finished;
    }

    std::vector<ThemeBrightness> frames;
    // Stands for the screen the crop is started from; its ref goes along with each press.
    Lifetime tab;
};

TEST_F(ClipboardCropTest, DonePutsTheCropOnTheClipboardAsABitmapAndACropWhileBusyOpensTheCropperAgain)
{
    const QImage image = knownPixels(6, 4, true);
    const ClipboardState state = clipboardWith(image);
    ASSERT_TRUE(state.image);
    std::vector<bool> busy;
    std::shared_ptr<bool> second;
    // The busy flag is the clipboard tab's.
    ClipboardTabViewModel* tab = mainWindow->clipboardTab();
    // The local pointer hides the fixture's member of the same name; pressCrop still uses the
    // member.
    ASSERT_TRUE(tab);
    // The signal comes for both the rise and the fall of the flag, so the handler looks at its
    // value. Testing for an empty second keeps the extra press to one.
    QObject::connect(tab, &ClipboardTabViewModel::busyChanged, tab, [&] {
        busy.push_back(tab->busy());
        // Crop pressed again while the first result is being written.
        if (tab->busy() && !second) second = pressCrop(state);
    });

    std::shared_ptr<bool> first = pressCrop(state);
    QQuickItem* page = cropperPage();
    ASSERT_TRUE(page);
    drag(onImage(page, {6, 4}), onImage(page, {4, 3}));
    ASSERT_EQ(controllerOf(page)->selection(), QRect(0, 0, 4, 3));
    click(in(page, "cropperDoneButton"));

    // The second press opens the cropper again; cancelling it leaves the first crop alone.
    ASSERT_TRUE(waitUntil([&] { return second != nullptr; }));
    QQuickItem* again = cropperPage();
    ASSERT_TRUE(again);
    // The full selection shows that this is a new page and not the first one, which was left at 4
    // by 3.
    EXPECT_EQ(controllerOf(again)->selection(), QRect(0, 0, 6, 4));
    click(in(again, "cropperCancelButton"));
    ASSERT_TRUE(waitUntil([&] { return *first && *second; }));
    // Just one rise and fall: the cancelled second crop had nothing to write.
    EXPECT_EQ(busy, (std::vector<bool>{true, false}));

    // The bitmap: a 122-byte header, then the 4x3 pixels as straight RGBA, rows top first.
    const ClipboardContent& written = clipboard.content();
    ASSERT_EQ(written.formats.size(), 1u);
    EXPECT_EQ(written.formats[0].first, QStringLiteral("image/bmp"));
    const QByteArray bmp = written.formats[0].second.bytes();
    // Four bytes for each of 4 by 3 pixels make 48, with the header 170. Rows of 32-bit pixels
    // need no padding.
    ASSERT_EQ(bmp.size(), 122 + 4 * 4 * 3);
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(qFromLittleEndian<qint32>(bmp.constData() + 18), 4);
    // A BMP keeps its width at offset 18 and its height at 22. The negative height marks rows
    // stored top first, so the pixels can be compared without reordering them.
    EXPECT_EQ(qFromLittleEndian<qint32>(bmp.constData() + 22), -3);
    EXPECT_EQ(bmp.mid(122), expectedRgba(image, QRect(0, 0, 4, 3)));

    // The system bars get the theme's look back 500 ms after each cropper closed.
    EXPECT_TRUE(frames.empty());
    // The fake clock has stood still so far, so both delays are due at the same moment: 499 ms
    // brings nothing and one more brings both calls.
    time.advance(Millis(499));
    EXPECT_TRUE(frames.empty());
    time.advance(Millis(1));
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 2; }));
    EXPECT_EQ(frames, (std::vector<ThemeBrightness>{ThemeBrightness::light, ThemeBrightness::light}));
}

TEST_F(ClipboardCropTest, CancelWritesNothing)
{
    const ClipboardState state = clipboardWith(knownPixels());
    // A copy, so that a later write to the clipboard would show up as a difference.
    const ClipboardContent before = clipboard.content();
    ASSERT_TRUE(mainWindow->clipboardTab());
    // Connected before the press, so that even a brief change of the flag would be counted.
    QSignalSpy busy(mainWindow->clipboardTab(), &ClipboardTabViewModel::busyChanged);
    std::shared_ptr<bool> finished = pressCrop(state);
    QQuickItem* page = cropperPage();
    ASSERT_TRUE(page);
    click(in(page, "cropAspectSquare"));
    click(in(page, "cropperCancelButton"));
    ASSERT_TRUE(waitUntil([&] { return *finished; }));
    EXPECT_EQ(clipboard.content(), before);
    EXPECT_EQ(busy.count(), 0);
    time.advance(Millis(500));
    // One cropper was opened and closed, so the look is restored once, after a cancel as well.
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 1; }));
}

} // namespace
} // namespace loomtide::test
