/*
 * Checks the geometry of a crop selection without any window. The selection is a rectangle in
 * whole image pixels that starts as the full image; aspect, drags and flips change it, and it has
 * to stay inside the image throughout. rect() is the selection as seen on the flipped image, while
 * sourceRect() names the same pixels in the unflipped one. A drag takes the rectangle it started
 * from, a handle and the total movement since then.
 */
#include "ui/pages/cropper/crop_selection.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

QRect whole(const CropSelection& s)
{
    return QRect(QPoint(0, 0), s.imageSize());
}

// The side checks rule out a rectangle that has shrunk to nothing.
bool inside(const CropSelection& s, const QRect& r)
{
    return whole(s).contains(r) && r.width() >= 1 && r.height() >= 1;
}

TEST(CropSelectionTest, StartsWithTheWholeImageFreeAndUnflipped)
{
    const CropSelection s(QSize(300, 200));
    EXPECT_EQ(s.rect(), QRect(0, 0, 300, 200));
    EXPECT_EQ(s.aspect(), CropAspect::free);
    // A free selection has no ratio at all; a square one has 1.0.
    EXPECT_FALSE(s.ratio());
    EXPECT_TRUE(s.isPristine());
    EXPECT_EQ(s.sourceRect(), s.rect());
}

TEST(CropSelectionTest, SquareIsTheLargestSquareInsideTheImageAroundTheSelection)
{
    struct Case {
        QSize image;
        QRect before;
        QRect square;
    };
    // The square is centred on the middle of the old selection and then moved inside. For the far
    // corner the middle is x = 280, so a side of 200 would span 180 to 380 and is pushed back to
    // 100. The strip's middle is 500, which puts a side of 2 at 499.
    const Case cases[] = {
        {{300, 200}, {0, 0, 300, 200}, {50, 0, 200, 200}},    // centred in a wide image
        {{200, 300}, {0, 0, 200, 300}, {0, 50, 200, 200}},    // and in a tall one
        {{300, 200}, {0, 0, 40, 40}, {0, 0, 200, 200}},       // near a corner: pushed back inside
        {{300, 200}, {260, 150, 40, 50}, {100, 0, 200, 200}}, // near the far corner
        {{1000, 2}, {0, 0, 1000, 2}, {499, 0, 2, 2}},         // a strip: as high as the image
    };
    for (const Case& c : cases) {
        CropSelection s(c.image);
        s.setRect(c.before);
        s.setAspect(CropAspect::square);
        EXPECT_EQ(s.rect(), c.square) << c.image.width() << "x" << c.image.height();
        EXPECT_EQ(s.ratio(), 1.0);
    }
}

TEST(CropSelectionTest, OriginalKeepsTheImageRatio)
{
    CropSelection s(QSize(400, 300));
    s.setRect(QRect(10, 10, 100, 250));
    s.setAspect(CropAspect::original);
    // The largest 4:3 rectangle in a 4:3 image is the whole image, whatever was selected before.
    EXPECT_EQ(s.rect(), QRect(0, 0, 400, 300));
    // Every drag keeps 4:3, within a pixel of rounding.
    const CropHandle handles[] = {CropHandle::topLeft, CropHandle::bottomRight, CropHandle::right, CropHandle::top};
    for (CropHandle h : handles) {
        // The drags build on each other, as each starts from the rectangle the last one left. Each
        // movement pulls its handle inwards on at least one axis, so the width has to end up below
        // 400.
        s.drag(s.rect(), h, QPointF(h == CropHandle::topLeft ? 120 : -90, h == CropHandle::top ? 60 : -37));
        const QRect r = s.rect();
        EXPECT_TRUE(inside(s, r)) << int(h);
        // The tolerance of 4 is what one pixel of height adds to the product; one pixel of width
        // adds 3.
        EXPECT_NEAR(r.width() * 3.0, r.height() * 4.0, 4.0) << int(h) << " " << r.width() << "x" << r.height();
        EXPECT_LT(r.width(), 400);
    }
}

TEST(CropSelectionTest, SquareDragsStaySquareAndInsideTheImage)
{
    CropSelection s(QSize(300, 200));
    s.setAspect(CropAspect::square); // 50,0 200x200
    struct Case {
        CropHandle handle;
        QPointF delta;
        QRect expected;
    };
    // For the second case, the movement of 60 beats 20, so the side is 200 - 60 = 140 and the
    // fixed corner at 250,200 puts the origin at 110,60. For the right edge, the side becomes 100
    // and the height shrinks around the middle at y = 100, giving y = 50. Growing is limited by
    // the image height of 200, even where there is room to the left.
    const Case cases[] = {
        // Shrinking from a corner keeps the opposite corner.
        {CropHandle::bottomRight, {-100, -80}, {50, 0, 100, 100}},
        {CropHandle::topLeft, {60, 20}, {110, 60, 140, 140}},
        // The larger of the two movements wins.
        {CropHandle::bottomRight, {-20, -150}, {50, 0, 50, 50}},
        // Growing beyond the image stops at it.
        {CropHandle::topLeft, {-500, -500}, {50, 0, 200, 200}},
        {CropHandle::bottomLeft, {-80, 0}, {50, 0, 200, 200}},
        // An edge grows the other side around its middle, sliding to stay inside.
        {CropHandle::right, {-100, 0}, {50, 50, 100, 100}},
        {CropHandle::bottom, {0, -150}, {125, 0, 50, 50}},
        {CropHandle::left, {-400, 0}, {50, 0, 200, 200}},
    };
    for (const Case& c : cases) {
        // Each case works on its own copy, so the expected rectangles all start from 50,0 200x200.
        CropSelection t = s;
        t.drag(t.rect(), c.handle, c.delta);
        EXPECT_EQ(t.rect(), c.expected) << int(c.handle) << " by " << c.delta.x() << "," << c.delta.y();
        EXPECT_EQ(t.rect().width(), t.rect().height());
    }
}

TEST(CropSelectionTest, FreeDragsMoveEdgesAndStopAtTheImageAndTheMinimum)
{
    CropSelection s(QSize(300, 200));
    s.setMinimumSide(20);
    s.setRect(QRect(100, 50, 100, 100));
    struct Case {
        CropHandle handle;
        QPointF delta;
        QRect expected;
    };
    // Moving the body keeps its size and rounds to whole pixels: 130.4 and 29.4 become 130 and 29.
    // Dragging the left edge by 95 would leave 5 pixels, so it stops at 200 - 20 = 180. At the top
    // right, the top edge stops at 0 instead of -30 while the right edge still moves its full 50.
    const Case cases[] = {
        {CropHandle::body, {30.4, -20.6}, {130, 29, 100, 100}},  {CropHandle::body, {1000, 1000}, {200, 100, 100, 100}},
        {CropHandle::body, {-1000, -1000}, {0, 0, 100, 100}},    {CropHandle::left, {-150, 0}, {0, 50, 200, 100}},
        {CropHandle::left, {95, 0}, {180, 50, 20, 100}}, // no narrower than the minimum
        {CropHandle::right, {500, 0}, {100, 50, 200, 100}},      {CropHandle::top, {0, 10}, {100, 60, 100, 90}},
        {CropHandle::bottom, {0, -500}, {100, 50, 100, 20}},     {CropHandle::topRight, {50, -80}, {100, 0, 150, 150}},
        {CropHandle::bottomLeft, {-20, 30}, {80, 50, 120, 130}},
    };
    for (const Case& c : cases) {
        CropSelection t = s;
        t.drag(t.rect(), c.handle, c.delta);
        EXPECT_EQ(t.rect(), c.expected) << int(c.handle) << " by " << c.delta.x() << "," << c.delta.y();
    }
}

TEST(CropSelectionTest, ADragIsMeasuredFromItsStart)
{
    // The pointer overshoots the image's edge and comes back: the edge comes back with it.
    CropSelection s(QSize(300, 200));
    const QRect start(100, 50, 100, 100);
    s.setRect(start);
    s.drag(start, CropHandle::right, QPointF(400, 0));
    // QRect::right() is the last column inside the rectangle, so 299 means that the selection
    // touches the edge of the 300 px image.
    EXPECT_EQ(s.rect().right(), 299);
    // The start rectangle is passed again, not the current one: 100 - 10 gives a width of 90.
    // Measured from the clamped rectangle it would be 190.
    s.drag(start, CropHandle::right, QPointF(-10, 0));
    EXPECT_EQ(s.rect(), QRect(100, 50, 90, 100));
}

TEST(CropSelectionTest, TheMinimumNeverExceedsASmallImage)
{
    CropSelection s(QSize(3, 2));
    // The wanted minimum is larger than both sides of the image, so the image's own size takes its
    // place and a drag inwards changes nothing.
    s.setMinimumSide(48);
    s.drag(s.rect(), CropHandle::bottomRight, QPointF(-10, -10));
    EXPECT_EQ(s.rect(), QRect(0, 0, 3, 2));
    s.setAspect(CropAspect::square);
    s.drag(s.rect(), CropHandle::topLeft, QPointF(5, 5));
    EXPECT_TRUE(inside(s, s.rect()));
    EXPECT_EQ(s.rect().width(), s.rect().height());
}

TEST(CropSelectionTest, FlipsMirrorTheSelectionWithTheImage)
{
    CropSelection s(QSize(300, 200));
    s.setRect(QRect(10, 20, 50, 40));
    s.flipHorizontally();
    // Mirrored, the left edge is 300 - 10 - 50 = 240; the vertical flip below gives 200 - 20 - 40
    // = 140 in the same way. The source rectangle stays put because the same pixels remain
    // selected.
    EXPECT_EQ(s.rect(), QRect(240, 20, 50, 40));
    EXPECT_EQ(s.sourceRect(), QRect(10, 20, 50, 40));
    s.flipVertically();
    EXPECT_EQ(s.rect(), QRect(240, 140, 50, 40));
    EXPECT_EQ(s.sourceRect(), QRect(10, 20, 50, 40));
    // Moved while flipped: the source moves the other way.
    s.drag(s.rect(), CropHandle::body, QPointF(-40, -30));
    EXPECT_EQ(s.rect(), QRect(200, 110, 50, 40));
    // Converted back from the flipped view: 300 - 200 - 50 = 50 across and 200 - 110 - 40 = 50
    // down.
    EXPECT_EQ(s.sourceRect(), QRect(50, 50, 50, 40));
    s.flipHorizontally();
    EXPECT_FALSE(s.flippedHorizontally());
    EXPECT_EQ(s.sourceRect(), QRect(50, 50, 50, 40));
    // One flip is undone, but the vertical one and the moved selection remain.
    EXPECT_FALSE(s.isPristine());
}

TEST(CropSelectionTest, ResetGoesBackToTheStart)
{
    CropSelection s(QSize(300, 200));
    // Changes the aspect, the rectangle and both flips, so that reset has each of them to undo.
    s.setAspect(CropAspect::square);
    s.drag(s.rect(), CropHandle::bottomRight, QPointF(-60, -60));
    s.flipHorizontally();
    s.flipVertically();
    ASSERT_FALSE(s.isPristine());
    s.reset();
    EXPECT_EQ(s.rect(), QRect(0, 0, 300, 200));
    EXPECT_EQ(s.aspect(), CropAspect::free);
    EXPECT_FALSE(s.flippedHorizontally());
    EXPECT_FALSE(s.flippedVertically());
    EXPECT_TRUE(s.isPristine());
}

} // namespace
} // namespace loomtide
