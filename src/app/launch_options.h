#pragma once

#include <QStringList>

namespace loomtide {

// What the command line asks of start-up; only whole arguments count ("-vx" is not "-v").
struct LaunchOptions {
    bool verbose = false;     // "-v" or "--verbose": console level ALL
    bool startHidden = false; // "/startup" or "-startup": only the tray icon at start
    bool operator==(const LaunchOptions&) const = default;
};

LaunchOptions parseLaunchArguments(const QStringList& arguments);

} // namespace loomtide
