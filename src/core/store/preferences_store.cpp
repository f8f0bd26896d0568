#include "core/store/preferences_store.h"

#include "core/security/security_context.h"
#include "core/store/default_device_name.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <limits>

namespace loomtide {

namespace {

const Logger kLog = Logger::get(QStringLiteral("Preferences"));

constexpr const char* kAlias = "alias";
constexpr const char* kPort = "port";
constexpr const char* kMulticastScan = "multicast_scan";
constexpr const char* kMdnsScan = "mdns_scan";
constexpr const char* kMulticastGroup = "multicast_group";
constexpr const char* kMulticastPort = "multicast_port";
constexpr const char* kFullNetScan = "full_net_scan";
constexpr const char* kScanIpRange = "scan_ip_range";
constexpr const char* kThemeMode = "theme_mode";
constexpr const char* kPrimaryColor = "primary_color";
constexpr const char* kLocale = "locale";
constexpr const char* kHistoryDepth = "history_depth";
constexpr const char* kAutostart = "autostart";
constexpr const char* kCloseToTray = "close_to_tray";
constexpr const char* kSaveHistory = "save_history";
constexpr const char* kPreserveFormatting = "preserve_formatting";
constexpr const char* kBlockUnpaired = "block_unpaired";
constexpr const char* kHideUnpaired = "hide_unpaired";
constexpr const char* kHideDeviceTypes = "hide_device_types";
constexpr const char* kShortenIp = "shorten_ip";
constexpr const char* kSplitSize = "split_size";
constexpr const char* kHistory = "history";
constexpr const char* kDevices = "devices";
constexpr const char* kKey = "key";
constexpr const char* kCert = "cert";
constexpr const char* kFingerprint = "fingerprint";
constexpr const char* kWelcomeCompleted = "welcome_completed";
constexpr const char* kWindowDimensions = "window_dimensions";
constexpr const char* kWindowPosX = "window_pos_x";
constexpr const char* kWindowPosY = "window_pos_y";
constexpr const char* kWindowWidth = "window_width";
constexpr const char* kWindowHeight = "window_height";
constexpr const char* kVersion = "version";

constexpr const char* kDefaultDeviceName = "My Device";
constexpr const char* kDefaultMulticastGroup = "224.0.0.192";
constexpr int kDefaultHistoryDepth = 100;
constexpr double kDefaultSplitSize = 236.0;

bool isPort(qint64 value)
{
    return value >= 1 && value <= 65535;
}

Json text(const QString& value)
{
    return value.toStdString();
}

} // namespace

QString dataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString historyDirectoryPath()
{
    return QDir::toNativeSeparators(dataFolder() + QStringLiteral("/History"));
}

QCoro::Task<QString> historyDirectory()
{
    co_return historyDirectoryPath();
}

PreferencesStore::PreferencesStore(LocaleApplier& locale, QString folder, Json object)
    : m_locale(locale), m_folder(std::move(folder)), m_file(m_folder + QLatin1Char('/') + QLatin1String(kFileName)),
      m_object(std::move(object))
{}

QCoro::Task<std::unique_ptr<PreferencesStore>> PreferencesStore::open(LocaleApplier& locale, OpenOptions options)
{
    const QString folder = options.folder.isEmpty() ? dataFolder() : options.folder;
    PreferencesFile file(folder + QLatin1Char('/') + QLatin1String(kFileName));
    Json object = file.load();
    std::unique_ptr<PreferencesStore> store(new PreferencesStore(locale, folder, std::move(object)));

    // Locale first, so that everything after speaks the user's language.
    if (const auto tag = store->readText(kLocale)) {
        co_await locale.setLocaleFromTag(*tag);
    } else {
        co_await locale.followDeviceLocale();
    }

    // Schema migration to version 3.
    const std::optional<qint64> version = store->readInteger(kVersion);
    if (!version) {
        store->write(kPrimaryColor, Json(kDefaultPrimaryColor));
        store->write(kWelcomeCompleted, Json(false));
        store->write(kVersion, Json(kSchemaVersion));
    } else {
        if (*version < 2) {
            store->write(kPrimaryColor, Json(kDefaultPrimaryColor));
            store->write(kWelcomeCompleted, Json(false));
            for (const char* old : {kWindowPosX, kWindowPosY, kWindowWidth, kWindowHeight})
                store->write(old, std::nullopt);
        } else if (!store->m_object.contains(kWelcomeCompleted)) {
            // An existing installation skips the welcome pages.
            store->write(kWelcomeCompleted, Json(true));
        }
        if (*version < kSchemaVersion) {
            const bool absent = !store->m_object.contains(kPort);
            const std::optional<qint64> port = store->readInteger(kPort);
            if (absent || port == kLegacyPort) {
                store->write(kPort, Json(kDefaultPort));
                store->m_portMigrated = true;
            }
            store->write(kVersion, Json(kSchemaVersion));
        }
    }

    if (folder == dataFolder()) {
        QString history = co_await loomtide::historyDirectory();
        store->m_historyDirectory = history;
    } else {
        store->m_historyDirectory = QDir::toNativeSeparators(folder + QStringLiteral("/History"));
    }

    // A complete stored identity is never replaced.
    if (!store->readText(kFingerprint) || !store->readText(kKey) || !store->readText(kCert)) {
        const StoredSecurityContext context = options.createContext ? options.createContext() : createSecurityContext();
        store->write(kKey, text(context.privateKey));
        store->write(kCert, text(context.certificate));
        store->write(kFingerprint, text(context.certificateHash));
    }

    if (!store->readText(kAlias)) {
        const QString name = co_await defaultDeviceName(options.computerName);
        store->write(kAlias, text(name));
    }
    co_return store;
}

std::optional<Json> PreferencesStore::read(const char* key, Kind kind) const
{
    const auto it = m_object.find(key);
    if (it == m_object.end()) return std::nullopt;
    bool matches = false;
    switch (kind) {
    case Kind::Text:
        matches = it->is_string();
        break;
    case Kind::Integer:
        matches =
            it->is_number_integer() &&
            !(it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()));
        break;
    case Kind::Double:
        matches = it->is_number();
        break;
    case Kind::Bool:
        matches = it->is_boolean();
        break;
    case Kind::TextList:
        matches = it->is_array();
        break;
    }
    if (matches) return *it;
    warnDiscarded(
        key, QStringLiteral("\"%1\" holds a value of another type and reads as its default").arg(QLatin1String(key)));
    return std::nullopt;
}

void PreferencesStore::warnDiscarded(const char* key, const QString& what) const
{
    m_discardedKeys.insert(QLatin1String(key));
    if (m_warnedKeys.contains(what)) return;
    m_warnedKeys.insert(what);
    kLog.warning(QStringLiteral("Preferences: %1").arg(what));
}

std::optional<QString> PreferencesStore::readText(const char* key) const
{
    const auto value = read(key, Kind::Text);
    if (!value) return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

std::optional<qint64> PreferencesStore::readInteger(const char* key) const
{
    const auto value = read(key, Kind::Integer);
    if (!value) return std::nullopt;
    return value->get<qint64>();
}

std::optional<double> PreferencesStore::readDouble(const char* key) const
{
    const auto value = read(key, Kind::Double);
    if (!value) return std::nullopt;
    return value->get<double>();
}

std::optional<bool> PreferencesStore::readBool(const char* key) const
{
    const auto value = read(key, Kind::Bool);
    if (!value) return std::nullopt;
    return value->get<bool>();
}

std::optional<int> PreferencesStore::readPort(const char* key) const
{
    const auto value = readInteger(key);
    if (!value || !isPort(*value)) return std::nullopt;
    return static_cast<int>(*value);
}

std::optional<int> PreferencesStore::readInt(const char* key) const
{
    const auto value = readInteger(key);
    if (!value) return std::nullopt;
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        warnDiscarded(key, QStringLiteral("\"%1\" is out of range and reads as its default").arg(QLatin1String(key)));
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

bool PreferencesStore::writable(const char* key)
{
    if (!m_cleared) return true;
    if (!m_refusalLogged) {
        m_refusalLogged = true;
        kLog.warning(QStringLiteral("Preferences: the app data was reset; nothing is saved until the app restarts"));
    }
    // These record what already happened this session (a transfer, a pairing, a peer's address,
    // a window move, a server restarted under a new name or port): the session keeps it, and
    // failing would undo or abort the work itself.
    static const QSet<QString> kSessionRecords{QLatin1String(kHistory), QLatin1String(kDevices),
                                               QLatin1String(kWindowDimensions), QLatin1String(kAlias),
                                               QLatin1String(kPort)};
    if (kSessionRecords.contains(QLatin1String(key))) return false;
    throw Error(QStringLiteral("The settings were reset; restart the app to change them"));
}

void PreferencesStore::write(const char* key, std::optional<Json> value)
{
    if (!writable(key)) return;
    // Stored data that a reader had to drop is kept in a copy before it is overwritten.
    if (!m_copiedAside && m_discardedKeys.contains(QLatin1String(key))) {
        const QString aside = m_file.copyAside();
        m_copiedAside = true;
        if (!aside.isEmpty())
            kLog.warning(QStringLiteral("Preferences: kept a copy of the previous settings in %1")
                             .arg(QDir::toNativeSeparators(aside)));
    }
    Json next = m_object;
    if (value)
        next[key] = std::move(*value);
    else
        next.erase(key);
    m_file.save(next);
    m_object = std::move(next);
    m_discardedKeys.remove(QLatin1String(key));
}

QString PreferencesStore::getDeviceName() const
{
    return readText(kAlias).value_or(QLatin1String(kDefaultDeviceName));
}
QCoro::Task<> PreferencesStore::setDeviceName(QString name)
{
    write(kAlias, text(name));
    co_return;
}

int PreferencesStore::getPort() const
{
    return readPort(kPort).value_or(kDefaultPort);
}
QCoro::Task<> PreferencesStore::setPort(int port)
{
    write(kPort, Json(port));
    co_return;
}

bool PreferencesStore::getMulticastScan() const
{
    return readBool(kMulticastScan).value_or(true);
}
QCoro::Task<> PreferencesStore::setMulticastScan(bool on)
{
    write(kMulticastScan, Json(on));
    co_return;
}

bool PreferencesStore::getMdnsScan() const
{
    return readBool(kMdnsScan).value_or(true);
}
QCoro::Task<> PreferencesStore::setMdnsScan(bool on)
{
    write(kMdnsScan, Json(on));
    co_return;
}

QString PreferencesStore::getMulticastGroup() const
{
    return readText(kMulticastGroup).value_or(QLatin1String(kDefaultMulticastGroup));
}
QCoro::Task<> PreferencesStore::setMulticastGroup(QString group)
{
    write(kMulticastGroup, text(group));
    co_return;
}

std::optional<int> PreferencesStore::getMulticastPort() const
{
    return readPort(kMulticastPort);
}
QCoro::Task<> PreferencesStore::setMulticastPort(std::optional<int> port)
{
    write(kMulticastPort, port ? std::optional<Json>(*port) : std::nullopt);
    co_return;
}

bool PreferencesStore::getFullNetScan() const
{
    return readBool(kFullNetScan).value_or(true);
}
QCoro::Task<> PreferencesStore::setFullNetScan(bool on)
{
    write(kFullNetScan, Json(on));
    co_return;
}

std::optional<QString> PreferencesStore::getScanIpRange() const
{
    return readText(kScanIpRange);
}
QCoro::Task<> PreferencesStore::setScanIpRange(std::optional<QString> range)
{
    write(kScanIpRange, range ? std::optional<Json>(text(*range)) : std::nullopt);
    co_return;
}

ThemeMode PreferencesStore::getThemeMode() const
{
    const auto name = readText(kThemeMode);
    if (!name) return ThemeMode::system;
    return themeModeFromName(*name).value_or(ThemeMode::system);
}
QCoro::Task<> PreferencesStore::setThemeMode(ThemeMode mode)
{
    write(kThemeMode, text(themeModeName(mode)));
    co_return;
}

std::optional<QColor> PreferencesStore::getPrimaryColor() const
{
    const auto argb = readInteger(kPrimaryColor);
    if (!argb) return std::nullopt;
    return QColor::fromRgba(static_cast<QRgb>(static_cast<quint32>(*argb)));
}
QCoro::Task<> PreferencesStore::setPrimaryColor(std::optional<QColor> color)
{
    write(kPrimaryColor, color ? std::optional<Json>(static_cast<quint32>(color->rgba())) : std::nullopt);
    co_return;
}

std::optional<AppLocale> PreferencesStore::getLocale() const
{
    const auto tag = readText(kLocale);
    if (!tag) return std::nullopt;
    return appLocaleFromTag(*tag);
}
QCoro::Task<> PreferencesStore::setLocale(std::optional<AppLocale> locale)
{
    // The interface language switches before the key is written, and not at all when it cannot be.
    if (!writable(kLocale)) co_return;
    if (!locale) {
        co_await m_locale.followDeviceLocale();
        write(kLocale, std::nullopt);
    } else {
        co_await m_locale.setLocale(*locale);
        write(kLocale, text(localeTag(*locale)));
    }
}

int PreferencesStore::getHistoryDepth() const
{
    return readInt(kHistoryDepth).value_or(kDefaultHistoryDepth);
}
QCoro::Task<> PreferencesStore::setHistoryDepth(int depth)
{
    write(kHistoryDepth, Json(depth));
    co_return;
}

bool PreferencesStore::getAutostart() const
{
    return readBool(kAutostart).value_or(true);
}
QCoro::Task<> PreferencesStore::setAutostart(bool on)
{
    write(kAutostart, Json(on));
    co_return;
}

bool PreferencesStore::getCloseToTray() const
{
    return readBool(kCloseToTray).value_or(true);
}
QCoro::Task<> PreferencesStore::setCloseToTray(bool on)
{
    write(kCloseToTray, Json(on));
    co_return;
}

bool PreferencesStore::getSaveHistory() const
{
    return readBool(kSaveHistory).value_or(true);
}
QCoro::Task<> PreferencesStore::setSaveHistory(bool on)
{
    write(kSaveHistory, Json(on));
    co_return;
}

bool PreferencesStore::getPreserveFormatting() const
{
    return readBool(kPreserveFormatting).value_or(false);
}
QCoro::Task<> PreferencesStore::setPreserveFormatting(bool on)
{
    write(kPreserveFormatting, Json(on));
    co_return;
}

bool PreferencesStore::getBlockUnpaired() const
{
    return readBool(kBlockUnpaired).value_or(false);
}
QCoro::Task<> PreferencesStore::setBlockUnpaired(bool on)
{
    write(kBlockUnpaired, Json(on));
    co_return;
}

bool PreferencesStore::getHideUnpaired() const
{
    return readBool(kHideUnpaired).value_or(false);
}
QCoro::Task<> PreferencesStore::setHideUnpaired(bool on)
{
    write(kHideUnpaired, Json(on));
    co_return;
}

int PreferencesStore::getHiddenDeviceTypes() const
{
    return readInt(kHideDeviceTypes).value_or(0);
}
QCoro::Task<> PreferencesStore::setHiddenDeviceTypes(int bits)
{
    write(kHideDeviceTypes, Json(bits));
    co_return;
}

bool PreferencesStore::getShortenIp() const
{
    return readBool(kShortenIp).value_or(false);
}
QCoro::Task<> PreferencesStore::setShortenIp(bool on)
{
    write(kShortenIp, Json(on));
    co_return;
}

double PreferencesStore::getSplitSize() const
{
    return readDouble(kSplitSize).value_or(kDefaultSplitSize);
}

QCoro::Task<> PreferencesStore::writeJsonList(const char* key, std::vector<Json> elements)
{
    Json list = Json::array();
    for (const Json& element : elements)
        list.push_back(jsonText(element).toStdString());
    write(key, std::move(list));
    co_return;
}

std::vector<ClipboardEntry> PreferencesStore::getHistory() const
{
    return readJsonList<ClipboardEntry>(kHistory, [](const Json& json) { return ClipboardEntry::fromJson(json); });
}

QCoro::Task<> PreferencesStore::setHistory(std::vector<ClipboardEntry> entries)
{
    std::vector<Json> elements;
    for (const ClipboardEntry& entry : entries)
        elements.push_back(entry.toJson());
    co_await writeJsonList(kHistory, std::move(elements));
}

std::vector<FavoriteDevice> PreferencesStore::getFavoriteDevices() const
{
    return readJsonList<FavoriteDevice>(kDevices, [](const Json& json) { return FavoriteDevice::fromJson(json); });
}

QCoro::Task<> PreferencesStore::setFavoriteDevices(std::vector<FavoriteDevice> devices)
{
    std::vector<Json> elements;
    for (const FavoriteDevice& device : devices)
        elements.push_back(device.toJson());
    co_await writeJsonList(kDevices, std::move(elements));
}

StoredSecurityContext PreferencesStore::getSecurityContext() const
{
    const auto key = readText(kKey);
    const auto cert = readText(kCert);
    const auto fingerprint = readText(kFingerprint);
    if (!key || !cert || !fingerprint) throw Error(QStringLiteral("The stored security context is incomplete"));
    return StoredSecurityContext{*key, *cert, *fingerprint};
}

bool PreferencesStore::isWelcomeCompleted() const
{
    return readBool(kWelcomeCompleted).value_or(false);
}
QCoro::Task<> PreferencesStore::setWelcomeCompleted()
{
    write(kWelcomeCompleted, Json(true));
    co_return;
}

WindowDimensions PreferencesStore::getWindowDimensions() const
{
    if (const auto stored = readText(kWindowDimensions)) {
        const Json object = Json::parse(stored->toStdString(), nullptr, false);
        if (!object.is_discarded() && object.is_object()) {
            const auto number = [&](const char* member) -> std::optional<double> {
                const auto it = object.find(member);
                if (it == object.end() || !it->is_number()) return std::nullopt;
                return it->get<double>();
            };
            const auto x = number("x"), y = number("y"), width = number("width"), height = number("height");
            if (x && y && width && height) return WindowDimensions{QSizeF(*width, *height), QPointF(*x, *y)};
        }
    }
    WindowDimensions old;
    const auto width = readDouble(kWindowWidth), height = readDouble(kWindowHeight);
    if (width && height) old.size = QSizeF(*width, *height);
    const auto x = readDouble(kWindowPosX), y = readDouble(kWindowPosY);
    if (x && y) old.position = QPointF(*x, *y);
    return old;
}

QCoro::Task<> PreferencesStore::setWindowDimensions(QPointF position, QSizeF size)
{
    Json object = Json::object();
    object["x"] = position.x();
    object["y"] = position.y();
    object["width"] = size.width();
    object["height"] = size.height();
    write(kWindowDimensions, Json(object.dump()));
    co_return;
}

bool PreferencesStore::removeHistoryFolder(const QString& historyDirectory, const QString& folder)
{
    if (historyDirectory.isEmpty() || folder.isEmpty()) return false;
    const QString expected = QDir::cleanPath(QDir(folder).absoluteFilePath(QStringLiteral("History")));
    const QString given = QDir::cleanPath(QDir::fromNativeSeparators(historyDirectory));
    if (given != expected) {
        kLog.warning(QStringLiteral("Refused to delete %1: it is not the history folder").arg(historyDirectory));
        return false;
    }
    const QFileInfo info(given);
    if (info.isSymLink()) {
        kLog.warning(QStringLiteral("Refused to delete the history folder: it is a symbolic link"));
        return false;
    }
    if (!info.exists()) return true;
    // removeRecursively deletes links inside the folder, never what they point to.
    return QDir(given).removeRecursively();
}

QCoro::Task<> PreferencesStore::clearAppData()
{
    removeHistoryFolder(m_historyDirectory, m_folder);
    // The user asked for a reset: nothing is kept aside.
    m_file.save(Json::object());
    m_object = Json::object();
    m_discardedKeys.clear();
    m_cleared = true;
    co_return;
}

} // namespace loomtide
