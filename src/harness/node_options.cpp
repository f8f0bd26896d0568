/*
 * Turns a command line into NodeOptions and later applies its settings, one at a time, to an
 * AppSettingsNotifier. A single static table maps a setting key to a function that converts the
 * text and calls the matching setter. Listing, parsing and applying all read that table, so one
 * new entry there adds a flag to all three. Parsing checks only that a key is known and has a
 * value; the form of a setting's value is checked when it is applied, so "--port=abc" parses and
 * fails later.
 */
#include "harness/node_options.h"

#include "core/model/theme_mode.h"
#include "core/store/app_settings_notifier.h"
#include "core/util/error.h"

#include <functional>
#include <map>

namespace loomtide {

namespace {

// Matches the two lower-case words exactly, so "True", "1" and an empty value all throw.
bool toBool(const QString& key, const QString& value)
{
    if (value == QLatin1String("true")) return true;
    if (value == QLatin1String("false")) return false;
    throw Error(QStringLiteral("--%1 takes true or false, not \"%2\"").arg(key, value));
}

int toInt(const QString& key, const QString& value)
{
    // QString::toInt returns 0 on failure, so only this flag tells "abc" from a real "0". Range is
    // not checked here: "-5" goes on to the setter.
    bool ok = false;
    const int n = value.toInt(&ok);
    if (!ok) throw Error(QStringLiteral("--%1 takes a whole number, not \"%2\"").arg(key, value));
    return n;
}

using Setter = std::function<QCoro::Task<>(AppSettingsNotifier&, const QString& key, const QString& value)>;

// Empty values stand for none where a setting may be absent.
const std::map<QString, Setter>& setters()
{
    // Built on the first call and shared afterwards. The lambdas are plain functions that return
    // the setter's task, so a failed conversion throws before the setter is called.
    static const std::map<QString, Setter> table = {
        {"alias", [](AppSettingsNotifier& s, const QString&, const QString& v) { return s.setDeviceName(v); }},
        {"port", [](AppSettingsNotifier& s, const QString& k, const QString& v) { return s.setPort(toInt(k, v)); }},
        {"multicast_scan",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) { return s.setMulticastScan(toBool(k, v)); }},
        {"mdns_scan",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) { return s.setMdnsScan(toBool(k, v)); }},
        {"multicast_group",
         [](AppSettingsNotifier& s, const QString&, const QString& v) { return s.setMulticastGroup(v); }},
        {"multicast_port",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) {
             // "--multicast_port=" passes none to the setter; without the empty test, toInt would
             // throw on it.
             return s.setMulticastPort(v.isEmpty() ? std::nullopt : std::optional<int>(toInt(k, v)));
         }},
        {"full_net_scan",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) { return s.setFullNetScan(toBool(k, v)); }},
        {"scan_ip_range",
         [](AppSettingsNotifier& s, const QString&, const QString& v) {
             return s.setScanIpRange(v.isEmpty() ? std::nullopt : std::optional<QString>(v));
         }},
        {"theme_mode",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) {
             const std::optional<ThemeMode> mode = themeModeFromName(v);
             if (!mode) throw Error(QStringLiteral("--%1 takes system, light or dark, not \"%2\"").arg(k, v));
             return s.setThemeMode(*mode);
         }},
        {"history_depth",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) { return s.setHistoryDepth(toInt(k, v)); }},
        {"autostart",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) { return s.setAutostart(toBool(k, v)); }},
        {"close_to_tray",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) { return s.setCloseToTray(toBool(k, v)); }},
        {"save_history",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) { return s.setSaveHistory(toBool(k, v)); }},
        {"preserve_formatting", [](AppSettingsNotifier& s, const QString& k,
                                   const QString& v) { return s.setPreserveFormatting(toBool(k, v)); }},
        {"block_unpaired",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) { return s.setBlockUnpaired(toBool(k, v)); }},
        {"hide_unpaired",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) { return s.setHideUnpaired(toBool(k, v)); }},
        {"shorten_ip",
         [](AppSettingsNotifier& s, const QString& k, const QString& v) { return s.setShortenIp(toBool(k, v)); }},
    };
    return table;
}

} // namespace

QStringList nodeSettingKeys()
{
    QStringList keys;
    // std::map iterates in key order, so the list comes out sorted, not in the order of the table.
    // "data" and "verbose" are missing from it because the parser handles them itself.
    for (const auto& [key, setter] : setters())
        keys << key;
    return keys;
}

NodeOptions parseNodeOptions(const QStringList& arguments)
{
    NodeOptions options;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("-v") || argument == QLatin1String("--verbose")) {
            options.verbose = true;
            continue;
        }
        if (!argument.startsWith(QLatin1String("--")))
            throw Error(QStringLiteral("unexpected argument \"%1\"").arg(argument));
        QString key = argument.mid(2);
        QString value;
        // Splits at the first '=' only, so "--alias=a=b" gives the key "alias" and the value
        // "a=b".
        const qsizetype equals = key.indexOf(QLatin1Char('='));
        if (equals >= 0) {
            // The value has to be copied out before truncate() cuts it off the key.
            value = key.mid(equals + 1);
            key.truncate(equals);
        } else {
            if (i + 1 >= arguments.size()) throw Error(QStringLiteral("--%1 needs a value").arg(key));
            // Takes the next argument whatever it looks like and steps past it, so the loop does
            // not read it as an option: "--alias --port" sets the alias to "--port".
            value = arguments.at(++i);
        }
        if (key == QLatin1String("data")) {
            options.dataFolder = value;
        } else if (setters().count(key)) {
            // A repeated setting is kept each time, in order, whereas a repeated --data overwrites
            // the earlier folder.
            options.settings.emplace_back(key, value);
        } else {
            throw Error(QStringLiteral("unknown option --%1").arg(key));
        }
    }
    // Tested after the loop so that --data may stand anywhere; "--data=" counts as missing.
    if (options.dataFolder.isEmpty()) throw Error(QStringLiteral("--data DIR is required"));
    return options;
}

// The key and value are taken by value because the coroutine frame must own them while the setter
// is suspended. The notifier is only referenced and has to outlive the task.
QCoro::Task<> applyNodeSetting(AppSettingsNotifier& settings, QString key, QString value)
{
    const auto it = setters().find(key);
    if (it == setters().end()) throw Error(QStringLiteral("unknown option --%1").arg(key));
    co_await it->second(settings, key, value);
}

} // namespace loomtide
