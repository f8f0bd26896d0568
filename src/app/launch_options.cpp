/*
 * Turns the argument list into start-up options by searching it for known words, so order, repeats
 * and unknown arguments make no difference.
 */
#include "app/launch_options.h"

namespace loomtide {

LaunchOptions parseLaunchArguments(const QStringList& arguments)
{
    LaunchOptions options;
    options.verbose = arguments.contains(QStringLiteral("-v")) || arguments.contains(QStringLiteral("--verbose"));
    options.startHidden =
        arguments.contains(QStringLiteral("/startup")) || arguments.contains(QStringLiteral("-startup"));
    return options;
}

} // namespace loomtide
