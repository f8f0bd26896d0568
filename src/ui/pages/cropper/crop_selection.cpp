/*
 * Keeps a crop rectangle in whole pixels of the image as shown, flips included, together with its
 * aspect and flip state. The drag functions store nothing: they compute a rectangle from the one
 * at the start of the drag and the total pointer movement, and setRect stores a rectangle. Under a
 * fixed aspect one side is computed first and the other derived from it. sourceRect translates the
 * selection back to the unflipped image.
 */
#include "ui/pages/cropper/crop_selection.h"

#include <algorithm>
#include <cmath>

namespace loomtide {

namespace {

int roundToInt(double value)
{
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    return static_cast<int>(std::lround(value));
}

// std::clamp with bounds that may cross (the upper one wins), for images smaller than the minimum.
double bounded(double value, double low, double high)
{
    // bounded(5, 10, 4) gives 4; std::clamp has undefined behaviour for such bounds.
    return std::min(std::max(value, low), high);
}

bool movesLeft(CropHandle h)
{
    return h == CropHandle::left || h == CropHandle::topLeft || h == CropHandle::bottomLeft;
}
bool movesRight(CropHandle h)
{
    return h == CropHandle::right || h == CropHandle::topRight || h == CropHandle::bottomRight;
}
bool movesTop(CropHandle h)
{
    return h == CropHandle::top || h == CropHandle::topLeft || h == CropHandle::topRight;
}
bool movesBottom(CropHandle h)
{
    return h == CropHandle::bottom || h == CropHandle::bottomLeft || h == CropHandle::bottomRight;
}

} // namespace

// Sides below 1 become 1, so the ratio never divides by zero. The rectangle is built from m_image,
// which must therefore be declared before it.
CropSelection::CropSelection(QSize imageSize)
    : m_image(std::max(1, imageSize.width()), std::max(1, imageSize.height())), m_rect(QPoint(0, 0), m_image)
{}

std::optional<double> CropSelection::ratio() const
{
    switch (m_aspect) {
    case CropAspect::free:
        return std::nullopt;
    case CropAspect::square:
        return 1.0;
    case CropAspect::original:
        return double(m_image.width()) / m_image.height();
    }
    return std::nullopt;
}

bool CropSelection::isPristine() const
{
    return m_rect == QRect(QPoint(0, 0), m_image) && m_aspect == CropAspect::free && !m_flipH && !m_flipV;
}

void CropSelection::setMinimumSide(int side)
{
    m_minimumSide = std::max(1, side);
}

QRect CropSelection::clampedToImage(QRect rect) const
{
    const QRect inside = rect.intersected(QRect(QPoint(0, 0), m_image));
    // A rectangle wholly outside the image selects the full image, so the selection is never
    // empty.
    return inside.isEmpty() ? QRect(QPoint(0, 0), m_image) : inside;
}

// Only the image bounds are applied here, not the aspect or the minimum side.
void CropSelection::setRect(const QRect& rect)
{
    m_rect = clampedToImage(rect);
}

// Gives the largest rectangle of the ratio that fits the image, as near to the centre as the
// borders allow. A square in a 400 by 300 image is 300 wide; around centre (350, 100) its corner
// would be (200, -50), which is clamped to (100, 0).
QRect CropSelection::withAspect(double ratio, QPointF centre) const
{
    const int width = m_image.width();
    const int height = m_image.height();
    int w = width;
    int h = height;
    if (m_aspect == CropAspect::square) {
        w = h = std::min(width, height);
    } else if (double(width) / height > ratio) {
        w = std::clamp(roundToInt(height * ratio), 1, width);
    } else {
        h = std::clamp(roundToInt(width / ratio), 1, height);
    }
    const int x = std::clamp(roundToInt(centre.x() - w / 2.0), 0, width - w);
    const int y = std::clamp(roundToInt(centre.y() - h / 2.0), 0, height - h);
    return QRect(x, y, w, h);
}

void CropSelection::setAspect(CropAspect aspect)
{
    m_aspect = aspect;
    const std::optional<double> r = ratio();
    // Switching to the free aspect keeps the rectangle; the others replace its size and keep only
    // its centre where possible.
    if (!r) return;
    const QPointF centre(m_rect.x() + m_rect.width() / 2.0, m_rect.y() + m_rect.height() / 2.0);
    m_rect = withAspect(*r, centre);
}

QRect CropSelection::dragged(const QRect& start, CropHandle handle, QPointF delta) const
{
    const int width = m_image.width();
    const int height = m_image.height();
    const int dx = roundToInt(delta.x());
    const int dy = roundToInt(delta.y());
    const int left = start.x();
    const int top = start.y();
    // Right and bottom are exclusive here, one more than QRect::right() and QRect::bottom()
    // return.
    const int right = start.x() + start.width();
    const int bottom = start.y() + start.height();

    if (handle == CropHandle::body) {
        // Moving the body keeps its size and stops at the borders: 100 wide in a 400 wide image, x
        // stays within 0 to 300.
        const int x = std::clamp(left + dx, 0, std::max(0, width - start.width()));
        const int y = std::clamp(top + dy, 0, std::max(0, height - start.height()));
        return QRect(x, y, start.width(), start.height());
    }
    if (const std::optional<double> r = ratio()) {
        const bool corner = (movesLeft(handle) || movesRight(handle)) && (movesTop(handle) || movesBottom(handle));
        return corner ? draggedCorner(start, handle, delta, *r) : draggedEdge(start, handle, delta, *r);
    }

    // An image smaller than the minimum side lowers the minimum to its own size.
    const int minW = std::min(m_minimumSide, width);
    const int minH = std::min(m_minimumSide, height);
    int l = left, t = top, rr = right, b = bottom;
    // The moving edge stops short of the fixed one: with right at 100 and a minimum of 20, left
    // goes no further than 80. The edges can therefore never cross.
    if (movesLeft(handle)) l = int(bounded(left + dx, 0, std::max(0, right - minW)));
    if (movesRight(handle)) rr = int(bounded(right + dx, std::min(width, left + minW), width));
    if (movesTop(handle)) t = int(bounded(top + dy, 0, std::max(0, bottom - minH)));
    if (movesBottom(handle)) b = int(bounded(bottom + dy, std::min(height, top + minH), height));
    return clampedToImage(QRect(QPoint(l, t), QPoint(rr - 1, b - 1)));
}

// A corner keeps the opposite corner in place and follows whichever of the pointer's two directions
// moved it further.
QRect CropSelection::draggedCorner(const QRect& start, CropHandle handle, QPointF delta, double ratio) const
{
    const int right = start.x() + start.width();
    const int bottom = start.y() + start.height();
    const bool towardsRight = movesRight(handle);
    const bool towardsBottom = movesBottom(handle);
    const int anchorX = towardsRight ? start.x() : right;
    const int anchorY = towardsBottom ? start.y() : bottom;
    const double pointerX = (towardsRight ? right : start.x()) + delta.x();
    const double pointerY = (towardsBottom ? bottom : start.y()) + delta.y();
    // Measured from the fixed corner outwards, so it turns negative when the pointer passes that
    // corner; wMin then takes over.
    const double wantedW = (pointerX - anchorX) * (towardsRight ? 1 : -1);
    const double wantedH = (pointerY - anchorY) * (towardsBottom ? 1 : -1);

    const int maxW = towardsRight ? m_image.width() - anchorX : anchorX;
    const int maxH = towardsBottom ? m_image.height() - anchorY : anchorY;
    // The widest size that fits in both directions: 300 by 100 pixels of room at ratio 1.5 allows
    // a width of 150.
    const double wMax = std::min<double>(maxW, maxH * ratio);
    // Keeps both sides at the minimum or above: with a minimum of 20, ratio 1.5 needs a width of
    // 30 and ratio 0.5 a width of 20. Where there is less room, wMax wins.
    const double wMin = std::min(std::max<double>(m_minimumSide, m_minimumSide * ratio), wMax);
    // The vertical movement is expressed as a width so that the two can be compared. Dragging the
    // bottom right corner of 90 by 60 by (10, 20) at ratio 1.5 wants 100 or 120; 120 is further
    // from 90 and wins, giving 120 by 80.
    const double fromHeight = wantedH * ratio;
    const double wanted =
        std::abs(wantedW - start.width()) >= std::abs(fromHeight - start.width()) ? wantedW : fromHeight;
    const double w = bounded(wanted, wMin, wMax);

    const int wi = std::clamp(roundToInt(w), 1, std::max(1, maxW));
    // The height comes from the rounded width, and a square copies it so that both sides are
    // equal.
    const int hi = m_aspect == CropAspect::square ? wi : std::clamp(roundToInt(wi / ratio), 1, std::max(1, maxH));
    const int x = towardsRight ? anchorX : anchorX - wi;
    const int y = towardsBottom ? anchorY : anchorY - hi;
    return clampedToImage(QRect(x, y, wi, hi));
}

// An edge keeps the opposite edge in place; the other side grows around its middle and slides to
// stay inside the image.
QRect CropSelection::draggedEdge(const QRect& start, CropHandle handle, QPointF delta, double ratio) const
{
    const int width = m_image.width();
    const int height = m_image.height();
    const bool horizontal = handle == CropHandle::left || handle == CropHandle::right;
    if (horizontal) {
        const bool towardsRight = handle == CropHandle::right;
        const int anchorX = towardsRight ? start.x() : start.x() + start.width();
        // Moving the left edge left has a negative delta, which widens the selection.
        const double wanted = towardsRight ? start.width() + delta.x() : start.width() - delta.x();
        const int maxW = towardsRight ? width - anchorX : anchorX;
        // The full image height counts as room, because the selection can slide vertically to fit.
        const double wMax = std::min<double>(maxW, height * ratio);
        const double wMin = std::min(std::max<double>(m_minimumSide, m_minimumSide * ratio), wMax);
        const int wi = std::clamp(roundToInt(bounded(wanted, wMin, wMax)), 1, std::max(1, maxW));
        const int hi = m_aspect == CropAspect::square ? wi : std::clamp(roundToInt(wi / ratio), 1, height);
        const double middle = start.y() + start.height() / 2.0;
        // In a 300 high image, a selection at y 10 with height 20 that grows to 100 would start at
        // -30, so it slides to 0.
        const int y = std::clamp(roundToInt(middle - hi / 2.0), 0, height - hi);
        return clampedToImage(QRect(towardsRight ? anchorX : anchorX - wi, y, wi, hi));
    }
    const bool towardsBottom = handle == CropHandle::bottom;
    const int anchorY = towardsBottom ? start.y() : start.y() + start.height();
    const double wanted = towardsBottom ? start.height() + delta.y() : start.height() - delta.y();
    const int maxH = towardsBottom ? height - anchorY : anchorY;
    // The same steps with the sides exchanged: height leads, so the ratio divides where it
    // multiplied before.
    const double hMax = std::min<double>(maxH, width / ratio);
    const double hMin = std::min(std::max<double>(m_minimumSide, m_minimumSide / ratio), hMax);
    const int hi = std::clamp(roundToInt(bounded(wanted, hMin, hMax)), 1, std::max(1, maxH));
    const int wi = m_aspect == CropAspect::square ? hi : std::clamp(roundToInt(hi * ratio), 1, width);
    const double middle = start.x() + start.width() / 2.0;
    const int x = std::clamp(roundToInt(middle - wi / 2.0), 0, width - wi);
    return clampedToImage(QRect(x, towardsBottom ? anchorY : anchorY - hi, wi, hi));
}

// In a 400 wide image, x 50 with width 100 becomes x 250. Mirroring twice restores the rectangle.
QRect CropSelection::mirrored(const QRect& rect, bool horizontally, bool vertically) const
{
    QRect out = rect;
    if (horizontally) out.moveLeft(m_image.width() - rect.x() - rect.width());
    if (vertically) out.moveTop(m_image.height() - rect.y() - rect.height());
    return out;
}

void CropSelection::flipHorizontally()
{
    setFlips(!m_flipH, m_flipV);
}

void CropSelection::flipVertically()
{
    setFlips(m_flipH, !m_flipV);
}

void CropSelection::setFlips(bool horizontally, bool vertically)
{
    // Mirrors only along a direction whose flip changes, so the selection stays on the same part
    // of the picture. This must run before the flags are overwritten, as it compares with the old
    // ones.
    m_rect = mirrored(m_rect, horizontally != m_flipH, vertically != m_flipV);
    m_flipH = horizontally;
    m_flipV = vertically;
}

// The minimum side is kept.
void CropSelection::reset()
{
    m_rect = QRect(QPoint(0, 0), m_image);
    m_aspect = CropAspect::free;
    m_flipH = false;
    m_flipV = false;
}

QRect CropSelection::sourceRect() const
{
    // Mirroring is its own inverse, so applying the current flips once more undoes them.
    return mirrored(m_rect, m_flipH, m_flipV);
}

} // namespace loomtide
