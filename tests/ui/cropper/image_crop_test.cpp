/*
 * Checks the pixels that a crop yields, first from cropImage directly and then through the
 * cropper's controller. The path is the same as in use: prepare decodes the bytes into a full
 * image and a copy for display, the controller turns a request and the drags into a selection, and
 * accepting it leaves the cut pixels as the answer. Results are compared byte by byte with RGBA
 * built independently from the source image.
 */
#include "ui/pages/cropper/image_crop.h"
#include "ui/pages/cropper/image_cropper_controller.h"

#include "cropper_images.h"

#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

TEST(ImageCropTest, CutsExactlyTheSelectedPixelsMirroredAsAsked)
{
    // Each pixel differs, so a cut that is off by one or mirrored the wrong way cannot pass. The
    // last case takes the single pixel in the far corner.
    const QImage image = knownPixels();
    struct Case {
        QRect rect;
        bool h, v;
    };
    const Case cases[] = {
        {{0, 0, 6, 4}, false, false}, {{1, 1, 3, 2}, false, false}, {{1, 1, 3, 2}, true, false},
        {{0, 1, 4, 3}, false, true},  {{2, 0, 4, 4}, true, true},   {{5, 3, 1, 1}, false, false},
    };
    for (const Case& c : cases) {
        const CroppedImage cropped = cropImage(image, c.rect, c.h, c.v);
        EXPECT_EQ(cropped.size, c.rect.size());
        ASSERT_TRUE(cropped.rgba);
        EXPECT_EQ(*cropped.rgba, expectedRgba(image, c.rect, c.h, c.v))
            << c.rect.x() << "," << c.rect.y() << " " << c.rect.width() << "x" << c.rect.height() << " " << c.h << c.v;
    }
}

TEST(ImageCropTest, HalfTransparentPixelsKeepTheirColour)
{
    const CroppedImage cropped = cropImage(knownPixels(), QRect(1, 1, 1, 1), false, false);
    ASSERT_TRUE(cropped.rgba);
    // The bytes are 250, 128, 4 and alpha 128 as they were set. Premultiplied colour would be
    // about half of that, roughly 125 for red.
    EXPECT_EQ(*cropped.rgba, QByteArray("\xFA\x80\x04\x80", 4));
}

TEST(ImageCropTest, NoPixelsFromNothing)
{
    EXPECT_FALSE(cropImage(QImage(), QRect(0, 0, 2, 2), false, false).rgba);
    // The rectangle lies wholly outside the 6x4 image, so there is nothing to cut.
    EXPECT_FALSE(cropImage(knownPixels(), QRect(10, 10, 2, 2), false, false).rgba);
}

TEST(ImageCropTest, TheControllerCutsTheSelectionFromTheDecodedBytes)
{
    const QImage image = knownPixels();
    std::optional<CropperImage> prepared = ImageCropperController::prepare(pngBytes(image));
    ASSERT_TRUE(prepared);
    ImageCropRequest request;
    request.imageSize = image.size();
    request.selection = QRect(QPoint(0, 0), image.size());
    ImageCropperController controller(std::move(*prepared), request);
    controller.beginDrag(ImageCropperController::TopLeft);
    // The corner lands on whole pixels: 1.2 and 0.8 both round to 1, which leaves 5x3 of the 6x4
    // image.
    controller.dragTo(1.2, 0.8);
    controller.endDrag();
    controller.flipVertically();
    controller.accept();
    // Dragged on the upright image (1,1 → 5x3), then flipped with the image: the same pixels, upside down.
    ASSERT_TRUE(*controller.answer());
    EXPECT_EQ(controller.answer()->value().size, QSize(5, 3));
    EXPECT_EQ(controller.answer()->value().rgba, expectedRgba(image, QRect(1, 1, 5, 3), false, true));
    EXPECT_FALSE(ImageCropperController::prepare("not an image"));
}

TEST(ImageCropTest, TheRequestsSelectionAndMirroringAreTheStart)
{
    const QImage image = knownPixels();
    ImageCropRequest request;
    request.imageSize = image.size();
    request.selection = QRect(1, 1, 2, 2);
    request.mirrored = true;
    std::optional<CropperImage> prepared = ImageCropperController::prepare(pngBytes(image));
    ASSERT_TRUE(prepared);
    // The prepared image is copied here, because the second controller below needs it again.
    ImageCropperController mirrored(*prepared, request);
    EXPECT_TRUE(mirrored.flippedHorizontally());
    // The request names its selection on the unmirrored image, while the controller reports it in
    // the mirrored view: 6 - 1 - 2 = 3.
    EXPECT_EQ(mirrored.selection(), QRect(3, 1, 2, 2));
    EXPECT_EQ(mirrored.crop().rgba, expectedRgba(image, QRect(1, 1, 2, 2), true, false));

    // A request that saw the image at another size (a decoder that turned it) starts with all of it.
    request.imageSize = QSize(4, 6);
    // This selection would reach past the 4 rows of the decoded 6x4 image, so it cannot be kept.
    request.selection = QRect(0, 0, 4, 6);
    request.mirrored = false;
    ImageCropperController turned(*prepared, request);
    EXPECT_EQ(turned.selection(), QRect(0, 0, 6, 4));
}

TEST(ImageCropTest, LargeImagesAreDrawnFromASmallerCopy)
{
    QImage big(5000, 2500, QImage::Format_RGB32);
    big.fill(Qt::red);
    std::optional<CropperImage> prepared = ImageCropperController::prepare(pngBytes(big));
    ASSERT_TRUE(prepared);
    // The full image keeps its size for cutting; only the display copy is reduced, with its longer
    // side at kDisplaySide and the 2:1 shape kept.
    EXPECT_EQ(prepared->image.size(), QSize(5000, 2500));
    EXPECT_EQ(prepared->display.size(),
              QSize(ImageCropperController::kDisplaySide, ImageCropperController::kDisplaySide / 2));
}

} // namespace
} // namespace loomtide::test
