/*
 * Checks how parseNodeOptions sorts arguments into the data folder, the verbose flag and key/value
 * settings, and which error text it gives for bad input.
 */
#include "core/util/error.h"
#include "harness/node_options.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(NodeOptions, ParsesDataFolderAndSettingsByKey)
{
    // A value may follow "=" or be the next argument; "--scan_ip_range=" yields an empty value,
    // not an error.
    const NodeOptions options = parseNodeOptions(
        {"--data", "/tmp/a", "--port=41290", "--alias", "Node A", "--multicast_scan=false", "-v", "--scan_ip_range="});
    EXPECT_EQ(options.dataFolder, "/tmp/a");
    EXPECT_TRUE(options.verbose);
    const std::vector<std::pair<QString, QString>> settings = {
        {"port", "41290"}, {"alias", "Node A"}, {"multicast_scan", "false"}, {"scan_ip_range", ""}};
    // Comparing vectors also checks that the settings keep their command line order.
    EXPECT_EQ(options.settings, settings);
}

TEST(NodeOptions, RefusesWhatItCannotUse)
{
    struct Case {
        QStringList arguments;
        QString message;
    } cases[] = {
        {{"--port", "1"}, "--data DIR is required"},
        {{"--data", "/tmp/a", "--colour=red"}, "unknown option --colour"},
        {{"--data", "/tmp/a", "--alias"}, "--alias needs a value"},
        {{"--data", "/tmp/a", "stray"}, "unexpected argument \"stray\""},
    };
    for (const auto& c : cases) {
        try {
            parseNodeOptions(c.arguments);
            // Reached only if the parser accepts the arguments; ADD_FAILURE lets the remaining
            // cases run.
            ADD_FAILURE() << c.arguments.join(' ').toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(errorText(e), c.message);
        }
    }
}
