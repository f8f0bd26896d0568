/*
 * Checks how NodeCommands splits a line into arguments and how dispatch picks a handler and
 * reports its failure.
 */
#include "core/util/error.h"
#include "harness/node_commands.h"
#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(NodeCommands, SplitsQuotedArguments)
{
    // Blanks outside quotes only separate, and a quoted empty string still counts as one argument,
    // while an empty line gives none.
    struct Case {
        QString line;
        QStringList args;
    } cases[] = {
        {"info 192.168.77.2 41282", {"info", "192.168.77.2", "41282"}},
        {"  set-text  \"hello world\" ", {"set-text", "hello world"}},
        {"set-text \"\"", {"set-text", ""}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NodeCommands::splitArguments(c.line), c.args) << c.line.toStdString();
}

TEST(NodeCommands, DispatchesAndReportsErrors)
{
    QStringList out;
    NodeCommands commands([&](const QString& line) { out << line; });
    commands.add("echo", "echo TEXT...", [&](const QStringList& args) -> QCoro::Task<> {
        out << args.join(',');
        co_return;
    });
    commands.add("fail", "fail", [](const QStringList&) -> QCoro::Task<> {
        // The unreachable co_return makes the lambda a coroutine, so the error travels in its
        // task.
        throw Error("it broke");
        co_return;
    });
    test::runTask(commands.dispatch("echo a b"));
    test::runTask(commands.dispatch("fail"));
    test::runTask(commands.dispatch("nope"));
    // Errors arrive as output lines, in dispatch order, and do not escape from runTask.
    EXPECT_EQ(out, QStringList({"a,b", "error: it broke", "error: unknown command nope"}));
}
