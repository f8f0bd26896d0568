/*
 * Drives an image cropping page: it decodes bytes, turns pointer and keyboard input into changes
 * of one selection, and cuts the result from the full-size pixels. prepare() comes first and its
 * result is moved into the controller. Later changes to the rectangle, shape or flips go through
 * changeSelection(), which decides whether QML is told. The rectangle stored at the start of a
 * drag doubles as the dragging flag. accept() leaves the crop in a shared slot that can outlive
 * the controller.
 */
#include "ui/pages/cropper/image_cropper_controller.h"

#include "core/clipboard/image_codec.h"
#include "ui/pages/cropper/image_crop.h"

#include <algorithm>

namespace loomtide {

namespace {

std::optional<CropperImage> decodeForCropper(const QByteArray& bytes)
{
    std::optional<QImage> decoded = decodeImageBytes(bytes);
    if (!decoded || decoded->isNull()) return std::nullopt;
    CropperImage out;
    out.image = std::move(*decoded);
    const QSize size = out.image.size();
    // Only an image with a side longer than kDisplaySide is scaled: 4096 x 1024 becomes 2048 x
    // 512. Smaller ones are not enlarged.
    out.display = std::max(size.width(), size.height()) > ImageCropperController::kDisplaySide
                      ? out.image.scaled(ImageCropperController::kDisplaySide, ImageCropperController::kDisplaySide,
                                         Qt::KeepAspectRatio, Qt::SmoothTransformation)
                      : out.image;
    return out;
}

} // namespace

std::optional<CropperImage> ImageCropperController::prepare(const QByteArray& bytes)
{
    // On a worker thread: whatever decoding or scaling throws is an image that does not open.
    try {
        return decodeForCropper(bytes);
    } catch (...) {
        return std::nullopt;
    }
}

// The selection is sized from m_image, as the parameter has been moved from by then; this relies
// on m_image being declared before m_selection.
ImageCropperController::ImageCropperController(CropperImage image, const ImageCropRequest& request, QObject* parent)
    : QObject(parent), m_image(std::move(image)), m_heroTag(request.heroTag), m_selection(m_image.image.size())
{
    // The request's selection is in the image's own pixels, before any mirroring; it counts only
    // when the request saw the image at the size it decodes to here.
    if (request.mirrored) m_selection.setFlips(true, false);
    if (request.selection.isValid() && request.imageSize == m_image.image.size()) {
        QRect shown = request.selection;
        // Mirrors the left edge: in an image 100 wide, x 10 with width 30 becomes 100 - 10 - 30 =
        // 60.
        if (request.mirrored) shown.moveLeft(imageWidth() - request.selection.x() - request.selection.width());
        m_selection.setRect(shown);
    }
}

void ImageCropperController::changeSelection(const std::function<void(CropSelection&)>& change)
{
    const CropSelection before = m_selection;
    change(m_selection);
    if (m_selection.rect() != before.rect() || m_selection.aspect() != before.aspect() ||
        m_selection.flippedHorizontally() != before.flippedHorizontally() ||
        m_selection.flippedVertically() != before.flippedVertically())
        emit selectionChanged();
}

void ImageCropperController::setMinimumSide(int side)
{
    if (side == m_selection.minimumSide()) return;
    m_selection.setMinimumSide(side);
    emit minimumSideChanged();
}

void ImageCropperController::beginDrag(int handle)
{
    // The cast relies on Handle and CropHandle listing their values in the same order.
    m_dragHandle = static_cast<CropHandle>(std::clamp(handle, int(Body), int(BottomRight)));
    // Read before m_dragStart is set, because dragging() looks at it; a second beginDrag()
    // restarts from the current rectangle without a signal.
    const bool was = dragging();
    m_dragStart = m_selection.rect();
    if (!was) emit draggingChanged();
}

void ImageCropperController::dragTo(double dx, double dy)
{
    if (!m_dragStart) return;
    const QRect start = *m_dragStart;
    changeSelection([&](CropSelection& s) { s.drag(start, m_dragHandle, QPointF(dx, dy)); });
}

void ImageCropperController::endDrag()
{
    if (!m_dragStart) return;
    m_dragStart.reset();
    emit draggingChanged();
}

void ImageCropperController::nudge(int dx, int dy, bool resize)
{
    // Starts from the current rectangle, so repeated key presses add up, whereas dragTo() gets the
    // whole distance since the drag began.
    const QRect start = m_selection.rect();
    changeSelection(
        [&](CropSelection& s) { s.drag(start, resize ? CropHandle::bottomRight : CropHandle::body, QPointF(dx, dy)); });
}

void ImageCropperController::setAspect(int aspect)
{
    const auto value = static_cast<CropAspect>(std::clamp(aspect, int(Free), int(Original)));
    changeSelection([&](CropSelection& s) { s.setAspect(value); });
}

void ImageCropperController::flipHorizontally()
{
    changeSelection([](CropSelection& s) { s.flipHorizontally(); });
}

void ImageCropperController::flipVertically()
{
    changeSelection([](CropSelection& s) { s.flipVertically(); });
}

void ImageCropperController::reset()
{
    changeSelection([](CropSelection& s) { s.reset(); });
}

CroppedImage ImageCropperController::crop() const
{
    return cropImage(m_image.image, m_selection.sourceRect(), m_selection.flippedHorizontally(),
                     m_selection.flippedVertically());
}

// Even a crop without pixels fills the slot, so a reader can tell it from a page closed without
// accepting.
void ImageCropperController::accept()
{
    *m_answer = crop();
}

void ImageCropperController::adopt(QObject* page)
{
    if (page) setParent(page);
}

} // namespace loomtide
