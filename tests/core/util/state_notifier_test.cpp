/*
 * Checks that setting a state equal to the current one returns false and emits nothing, while a
 * differing one is stored and signalled once.
 */
#include "core/util/state_notifier.h"

#include <QString>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {
struct Sample {
    int a = 0;
    QString b;
    // Compares both members, so a change in b alone counts as a new state.
    bool operator==(const Sample&) const = default;
};
} // namespace

TEST(StateNotifier, NotifiesOnlyWhenValueDiffers)
{
    StateNotifier<Sample> notifier(Sample{1, "x"});
    int changes = 0;
    QObject::connect(&notifier, &StateNotifierBase::changed, [&] { ++changes; });
    EXPECT_FALSE(notifier.setState(Sample{1, "x"}));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(notifier.setState(Sample{1, "y"}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(notifier.state().b, "y");
}
