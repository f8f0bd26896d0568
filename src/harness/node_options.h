#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

namespace loomtide {

class AppSettingsNotifier;

// The headless node's command line: its data folder and settings by their preference keys.
struct NodeOptions {
    QString dataFolder;
    bool verbose = false;
    // (key, value) in the order given.
    std::vector<std::pair<QString, QString>> settings;
};

// "--data DIR", "--KEY VALUE" or "--KEY=VALUE" for every setting key in nodeSettingKeys(), "-v" or
// "--verbose". Throws Error naming the first argument it cannot use.
NodeOptions parseNodeOptions(const QStringList& arguments);

// The preference keys the node accepts as flags.
QStringList nodeSettingKeys();

// Sets one setting through its setter; throws Error on an unknown key or a value of the wrong form.
QCoro::Task<> applyNodeSetting(AppSettingsNotifier& settings, QString key, QString value);

} // namespace loomtide
