/*
 * Runs parseLaunchArguments over a table of argument lists and compares the verbose and
 * startHidden flags it returns.
 */
#include "app/launch_options.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(LaunchOptions, OnlyWholeArgumentsCount)
{
    // "-v" must match as a whole, so "-vx" and "x-v" set nothing, and "--startup" with two dashes
    // does not hide the start.
    struct Case {
        QStringList args;
        bool verbose;
        bool hidden;
    } cases[] = {
        {{}, false, false},
        {{"-v"}, true, false},
        {{"--verbose"}, true, false},
        {{"-vx"}, false, false},
        {{"x-v"}, false, false},
        {{"--verbose=1"}, false, false},
        {{"/startup"}, false, true},
        {{"-startup"}, false, true},
        {{"--startup"}, false, false},
        {{"/startup", "-v"}, true, true},
    };
    for (const auto& c : cases) {
        const auto options = parseLaunchArguments(c.args);
        EXPECT_EQ(options.verbose, c.verbose) << c.args.join(' ').toStdString();
        EXPECT_EQ(options.startHidden, c.hidden) << c.args.join(' ').toStdString();
    }
}
