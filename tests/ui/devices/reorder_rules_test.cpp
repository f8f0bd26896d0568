#include "ui/pages/devices/reorder_rules.h"

#include <gtest/gtest.h>
#include <limits>

namespace loomtide::test {
namespace {

// Still away from the edges; up near the top and down near the bottom, faster nearer the edge, at
// full speed on the edge and past it; a short list's zones are a third of its height each.
TEST(ReorderRulesTest, AutoScrollStepTable)
{
    const struct {
        double pointerY, viewHeight, step;
    } cases[] = {
        {200, 400, 0}, {48, 400, 0},  {47, 400, -1}, {24, 400, -8},  {0, 400, -16},  {-300, 400, -16},
        {352, 400, 0}, {353, 400, 1}, {376, 400, 8}, {400, 400, 16}, {900, 400, 16}, {45, 90, 0},
        {30, 90, 0},   {15, 90, -8},  {75, 90, 8},   {0, 90, -16},   {10, 0, 0},     {10, -5, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(autoScrollStep(c.pointerY, c.viewHeight), c.step) << c.pointerY << " in " << c.viewHeight;
    EXPECT_EQ(autoScrollStep(std::numeric_limits<double>::quiet_NaN(), 400), 0);
    EXPECT_EQ(autoScrollStep(std::numeric_limits<double>::infinity(), 400), 0);

    // Never slower nearer the edge, and the same speed at both edges.
    for (double d = 1; d <= 60; ++d) {
        EXPECT_GE(autoScrollStep(400 - d + 1, 400), autoScrollStep(400 - d, 400)) << d;
        EXPECT_EQ(autoScrollStep(d, 400), -autoScrollStep(400 - d, 400)) << d;
    }
}

} // namespace
} // namespace loomtide::test
