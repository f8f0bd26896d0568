/*
 * Checks the arithmetic that places a content column of at most 500 in a wider space, and the
 * width rule that separates compact from wide layouts. The column insets come from a width and
 * extra insets, or from a parent and a window width with view padding; contentPadding then turns
 * them into the padding on four sides. The functions are pure, so tables of input and expected
 * result cover them.
 */
#include "ui/theme/layout_insets.h"
#include "ui/theme/page_layout.h"

#include <gtest/gtest.h>
#include <limits>

namespace loomtide {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The one compact-or-wide rule, as C++ and as QML (PageLayout.isCompact) ask it.
TEST(ResponsiveWidth, CompactBelow700)
{
    // 699.5 guards against rounding: the width is compared as it is, so only 700 itself ends the
    // compact range.
    const struct {
        double width;
        bool compact;
    } cases[] = {{0, true}, {420, true}, {699, true}, {699.5, true}, {700, false}, {1100, false}, {1920, false}};
    const PageLayout layout;
    for (const auto& c : cases) {
        EXPECT_EQ(isCompactWidth(c.width), c.compact) << c.width;
        EXPECT_EQ(layout.isCompact(c.width), c.compact) << c.width;
    }
}

struct FromWidthCase {
    double width;
    EdgeInsets extra;
    LayoutInsets expected;
};

TEST(LayoutInsets, FromWidth)
{
    // The extra insets come off first, then the space beside the column is halved. For 1200 with
    // 30 and 10: 1200 - 40 - 500 = 660, half is 330, so the sides are 360 and 340. A width that is
    // not a number is treated like an unbounded one.
    const FromWidthCase cases[] = {
        {1200, {}, {500, 350, 350}},
        {1200, {0, 0, 20, 0}, {500, 340, 360}},
        {1200, {30, 0, 10, 0}, {500, 360, 340}},
        {500, {}, {500, 0, 0}},
        {320, {}, {320, 0, 0}},
        {320, {16, 0, 16, 0}, {288, 16, 16}},
        // Extra insets wider than the space leave no column, never a negative one.
        {20, {16, 0, 16, 0}, {0, 16, 16}},
        {0, {}, {0, 0, 0}},
        // Unbounded: the full column with only the extra insets beside it.
        {kInf, {}, {500, 0, 0}},
        {kInf, {12, 0, 20, 0}, {500, 12, 20}},
        {std::numeric_limits<double>::quiet_NaN(), {0, 0, 20, 0}, {500, 0, 20}},
    };
    for (const FromWidthCase& c : cases) {
        const LayoutInsets insets = LayoutInsets::fromWidth(c.width, c.extra);
        EXPECT_DOUBLE_EQ(insets.contentWidth, c.expected.contentWidth) << "width " << c.width;
        EXPECT_DOUBLE_EQ(insets.leading, c.expected.leading) << "width " << c.width;
        EXPECT_DOUBLE_EQ(insets.trailing, c.expected.trailing) << "width " << c.width;
    }
}

TEST(LayoutInsets, OfTakesTheWindowWidthOnlyWhenTheParentIsUnbounded)
{
    const EdgeInsets none;
    EXPECT_EQ(LayoutInsets::of(600, 1200, none, false, false), (LayoutInsets{500, 50, 50}));
    // An infinite parent width falls back to the window: (1200 - 500) / 2 = 350.
    EXPECT_EQ(LayoutInsets::of(kInf, 1200, none, false, false), (LayoutInsets{500, 350, 350}));
}

TEST(LayoutInsets, OfTrailingOnlyKeepsTheTrailingSideOfTheViewPadding)
{
    const EdgeInsets padding{10, 5, 20, 7};
    EXPECT_EQ(trailingViewPadding(padding, false), (EdgeInsets{0, 0, 20, 0}));
    EXPECT_EQ(trailingViewPadding(padding, true), (EdgeInsets{10, 0, 0, 0}));

    EXPECT_EQ(LayoutInsets::of(1200, 1200, padding, false, false), (LayoutInsets{500, 345, 355}));
    EXPECT_EQ(LayoutInsets::of(1200, 1200, padding, true, false), (LayoutInsets{500, 340, 360}));
    // Right to left, the trailing side is the left one, so only the 10 stays: (1200 - 10 - 500) /
    // 2 = 345, and 345 + 10 = 355 lands in the leading field. The fields do not swap with the
    // direction.
    EXPECT_EQ(LayoutInsets::of(1200, 1200, padding, true, true), (LayoutInsets{500, 355, 345}));
}

TEST(ContentPadding, EachSideAtLeastTheMinimumPlusTheExtra)
{
    EXPECT_EQ(contentPadding(LayoutInsets{500, 0, 0}, 0, 16), (EdgeInsets{16, 0, 16, 0}));
    EXPECT_EQ(contentPadding(LayoutInsets{500, 350, 350}, 0, 16), (EdgeInsets{350, 0, 350, 0}));
    // The extra is added to both sides, 340 + 8 and 360 + 8; the last two arguments are top and
    // bottom.
    EXPECT_EQ(contentPadding(LayoutInsets{500, 340, 360}, 8, 16, 4, 24), (EdgeInsets{348, 4, 368, 24}));
    EXPECT_EQ(contentPadding(LayoutInsets{300, 10, 0}, 2), (EdgeInsets{12, 0, 2, 0}));
}

} // namespace
} // namespace loomtide
