/*
 * Checks that progress is kept apart per session and file, and that each call to setProgress() or
 * removeSession() emits changed, even when nothing differs.
 */
#include "network/transfer/transfer_progress_notifier.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(TransferProgressNotifierTest, EveryChangeNotifies)
{
    TransferProgressNotifier progress;
    int changes = 0;
    QObject::connect(&progress, &StateNotifierBase::changed, [&] { ++changes; });
    progress.setProgress("s1", "f1", 0.5);
    progress.setProgress("s1", "f1", 0.5);
    progress.setProgress("s1", "f2", 1.0);
    progress.setProgress("s2", "f1", 0.25);
    EXPECT_EQ(changes, 4);
    EXPECT_EQ(progress.progressOf("s1", "f2"), 1.0);
    EXPECT_EQ(progress.progress().value("s1").size(), 2);

    progress.removeSession("s1");
    // Removing a session that was never added still notifies, taking the count from 4 to 6.
    progress.removeSession("missing");
    EXPECT_EQ(changes, 6);
    EXPECT_EQ(progress.progressOf("s1", "f1"), std::nullopt);
    EXPECT_EQ(progress.progressOf("s2", "f1"), 0.25);
}
