#pragma once

#include <QPointF>
#include <QRect>
#include <QSize>
#include <optional>

namespace loomtide {

// The shapes the selection may keep while it is moved and resized.
enum class CropAspect { free, square, original };

// What a pointer drags: the whole selection, one of its edges or one of its corners.
enum class CropHandle { body, left, top, right, bottom, topLeft, topRight, bottomLeft, bottomRight };

// The cropper's selection over an image, in whole pixels of the image as it is shown (that is,
// after the flips): always inside the image, at least minimumSide() wide and high where the image
// allows, and of the aspect's shape unless the aspect is free. Flipping mirrors the selection with
// the image, so the same pixels stay selected.
class CropSelection {
public:
    explicit CropSelection(QSize imageSize = QSize(1, 1));

    QSize imageSize() const { return m_image; }
    QRect rect() const { return m_rect; }
    CropAspect aspect() const { return m_aspect; }
    bool flippedHorizontally() const { return m_flipH; }
    bool flippedVertically() const { return m_flipV; }
    // The width / height the aspect keeps; none when free.
    std::optional<double> ratio() const;
    // True while nothing differs from the start: the whole image, free, no flips.
    bool isPristine() const;

    // The smallest width and height a drag leaves, in image pixels (1 at least; never more than the
    // image allows).
    int minimumSide() const { return m_minimumSide; }
    void setMinimumSide(int side);

    // Selects the given rectangle as far as it lies in the image (the aspect is not applied).
    void setRect(const QRect& rect);
    // The largest rectangle of the new shape inside the image, centred where the selection was.
    void setAspect(CropAspect aspect);
    // The selection after dragging handle by delta (image pixels) from where it was at start.
    // Computed from the start of the drag, so a pointer that overshoots an edge and comes back finds
    // the handle under it again.
    QRect dragged(const QRect& start, CropHandle handle, QPointF delta) const;
    void drag(const QRect& start, CropHandle handle, QPointF delta) { m_rect = dragged(start, handle, delta); }

    void flipHorizontally();
    void flipVertically();
    void setFlips(bool horizontally, bool vertically);
    // Back to the start: the whole image, free, no flips.
    void reset();

    // The selected pixels in the image as decoded (before the flips).
    QRect sourceRect() const;

private:
    QRect clampedToImage(QRect rect) const;
    QRect withAspect(double ratio, QPointF centre) const;
    QRect draggedCorner(const QRect& start, CropHandle handle, QPointF delta, double ratio) const;
    QRect draggedEdge(const QRect& start, CropHandle handle, QPointF delta, double ratio) const;
    QRect mirrored(const QRect& rect, bool horizontally, bool vertically) const;

    QSize m_image;
    QRect m_rect;
    CropAspect m_aspect = CropAspect::free;
    bool m_flipH = false;
    bool m_flipV = false;
    int m_minimumSide = 1;
};

} // namespace loomtide
