/*
 * Runs coroutines through runWhilePicking and checks that isPickingImage() holds during the action
 * and clears afterwards, even when it throws.
 */
#include "core/clipboard/image_picking.h"
#include "core/util/error.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;
using test::runTask;

TEST(RunWhilePicking, FlagHoldsForTheActionAndClearsAfterSuccessOrFailure)
{
    bool seen = false;
    EXPECT_FALSE(isPickingImage());
    runTask(runWhilePicking([&]() -> QCoro::Task<> {
        seen = isPickingImage();
        co_return;
    }));
    EXPECT_TRUE(seen);
    EXPECT_FALSE(isPickingImage());

    EXPECT_THROW(runTask(runWhilePicking([]() -> QCoro::Task<> {
                     throw Error("Camera failed");
                     // Never reached, but it makes the lambda a coroutine, so the error travels
                     // through the task.
                     co_return;
                 })),
                 Error);
    EXPECT_FALSE(isPickingImage());
}
