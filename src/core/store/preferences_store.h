#pragma once

#include "core/model/protocol.h"
#include "core/model/app_locale.h"
#include "core/model/clipboard_entry.h"
#include "core/model/favorite_device.h"
#include "core/model/stored_security_context.h"
#include "core/model/theme_mode.h"
#include "core/store/locale_applier.h"
#include "core/store/preferences_file.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace loomtide {

// The application's data folder (the platform's per-user data location for the application).
QString dataFolder();
// The "History" folder beside the preferences, with the platform's separator; not created here.
QString historyDirectoryPath();
QCoro::Task<QString> historyDirectory();

// Window geometry as last saved; either half may be missing.
struct WindowDimensions {
    std::optional<QSizeF> size;
    std::optional<QPointF> position;
    bool operator==(const WindowDimensions&) const = default;
};

// The typed gateway to the persistent configuration: one reader with a default and one writer per
// key, over one JSON file in the data folder. Reads are served from memory; each write replaces the
// file and completes once it is on disk. A failed write changes nothing and reaches the caller.
class PreferencesStore {
public:
    // Port of old installations, moved to the default on upgrade.
    static constexpr int kLegacyPort = 49282;
    static constexpr int kSchemaVersion = 3;
    static constexpr quint32 kDefaultPrimaryColor = 0xff315aae;
    static constexpr const char* kFileName = "preferences.json";

    struct OpenOptions {
        // The computer name for the first alias; the operating system's by default.
        std::function<QString()> computerName;
        // Creates the identity when none is stored; createSecurityContext by default.
        std::function<StoredSecurityContext()> createContext;
        // Data folder; dataFolder() by default.
        QString folder;
    };

    // Opens the store: applies the stored locale, migrates the schema to version 3, computes the
    // history directory, creates a missing security context and alias. Throws Error when the file
    // cannot be read or a damaged one cannot be moved aside (the file is then left as it is).
    static QCoro::Task<std::unique_ptr<PreferencesStore>> open(LocaleApplier& locale, OpenOptions options = {});

    bool portMigrated() const { return m_portMigrated; }
    const QString& historyDirectory() const { return m_historyDirectory; }
    const QString& filePath() const { return m_file.path(); }

    QString getDeviceName() const;
    QCoro::Task<> setDeviceName(QString name);
    int getPort() const;
    QCoro::Task<> setPort(int port);
    bool getMulticastScan() const;
    QCoro::Task<> setMulticastScan(bool on);
    bool getMdnsScan() const;
    QCoro::Task<> setMdnsScan(bool on);
    QString getMulticastGroup() const;
    QCoro::Task<> setMulticastGroup(QString group);
    std::optional<int> getMulticastPort() const;
    QCoro::Task<> setMulticastPort(std::optional<int> port);
    bool getFullNetScan() const;
    QCoro::Task<> setFullNetScan(bool on);
    std::optional<QString> getScanIpRange() const;
    QCoro::Task<> setScanIpRange(std::optional<QString> range);
    ThemeMode getThemeMode() const;
    QCoro::Task<> setThemeMode(ThemeMode mode);
    std::optional<QColor> getPrimaryColor() const;
    QCoro::Task<> setPrimaryColor(std::optional<QColor> color);
    std::optional<AppLocale> getLocale() const;
    // Switches the interface language first, then stores the tag (none removes the key).
    QCoro::Task<> setLocale(std::optional<AppLocale> locale);
    int getHistoryDepth() const;
    QCoro::Task<> setHistoryDepth(int depth);
    bool getAutostart() const;
    QCoro::Task<> setAutostart(bool on);
    bool getCloseToTray() const;
    QCoro::Task<> setCloseToTray(bool on);
    bool getSaveHistory() const;
    QCoro::Task<> setSaveHistory(bool on);
    bool getPreserveFormatting() const;
    QCoro::Task<> setPreserveFormatting(bool on);
    bool getBlockUnpaired() const;
    QCoro::Task<> setBlockUnpaired(bool on);
    bool getHideUnpaired() const;
    QCoro::Task<> setHideUnpaired(bool on);
    int getHiddenDeviceTypes() const;
    QCoro::Task<> setHiddenDeviceTypes(int bits);
    bool getShortenIp() const;
    QCoro::Task<> setShortenIp(bool on);
    double getSplitSize() const;

    // The history in its order and the known devices; an element that does not decode is skipped
    // with a WARNING (see readJsonList).
    std::vector<ClipboardEntry> getHistory() const;
    QCoro::Task<> setHistory(std::vector<ClipboardEntry> entries);
    std::vector<FavoriteDevice> getFavoriteDevices() const;
    QCoro::Task<> setFavoriteDevices(std::vector<FavoriteDevice> devices);

    // The elements of a list key ("history", "devices") decoded by decode, in order. An element
    // that is not JSON or that decode refuses (by throwing) is skipped with a WARNING; the stored
    // list keeps it until the key is written again, and the file is copied aside before that.
    template <typename T>
    std::vector<T> readJsonList(const char* key, const std::function<T(const nlohmann::ordered_json&)>& decode) const;
    // Stores the JSON texts of the elements under a list key.
    QCoro::Task<> writeJsonList(const char* key, std::vector<nlohmann::ordered_json> elements);

    // Throws Error when any of the three keys is missing (never after open()).
    StoredSecurityContext getSecurityContext() const;

    bool isWelcomeCompleted() const;
    QCoro::Task<> setWelcomeCompleted();

    WindowDimensions getWindowDimensions() const;
    QCoro::Task<> setWindowDimensions(QPointF position, QSizeF size);

    // Deletes the history folder (only <data folder>/History itself, never through a link; errors
    // ignored), then clears every key. A failure to clear the keys reaches the caller. After a
    // successful clear this store writes nothing until the next start, so the running app cannot
    // put back what was just reset: a write that records something already done (history,
    // favourites, window geometry, the name and port the server already runs under) completes
    // without storing; a settings change fails with Error, so it does not look saved.
    QCoro::Task<> clearAppData();
    // Removes the history folder when it is exactly <folder>/History and not a symbolic link;
    // returns false when it refuses or fails.
    static bool removeHistoryFolder(const QString& historyDirectory, const QString& folder);

    // Test seam on the file layer.
    PreferencesFile& fileForTest() { return m_file; }

private:
    PreferencesStore(LocaleApplier& locale, QString folder, nlohmann::ordered_json object);

    enum class Kind { Text, Integer, Double, Bool, TextList };

    // The stored value when it has the key's kind; none when absent, or when mistyped (WARNING).
    std::optional<nlohmann::ordered_json> read(const char* key, Kind kind) const;
    std::optional<QString> readText(const char* key) const;
    std::optional<qint64> readInteger(const char* key) const;
    std::optional<double> readDouble(const char* key) const;
    std::optional<bool> readBool(const char* key) const;
    std::optional<int> readPort(const char* key) const;
    std::optional<int> readInt(const char* key) const;

    // Writes one key (none removes it) and the file; the in-memory copy changes only on success.
    void write(const char* key, std::optional<nlohmann::ordered_json> value);
    // False when the key's write is to be dropped after a reset; throws Error when it is to fail.
    bool writable(const char* key);
    void warnDiscarded(const char* key, const QString& what) const;

    LocaleApplier& m_locale;
    QString m_folder;
    PreferencesFile m_file;
    nlohmann::ordered_json m_object;
    QString m_historyDirectory;
    bool m_portMigrated = false;
    // Keys whose stored data a reader could not use; writing them copies the file aside first.
    mutable QSet<QString> m_discardedKeys;
    mutable QSet<QString> m_warnedKeys;
    bool m_copiedAside = false;
    // Set by clearAppData; lasts for the life of this store, i.e. until the next start.
    bool m_cleared = false;
    bool m_refusalLogged = false;
};

template <typename T>
std::vector<T> PreferencesStore::readJsonList(const char* key,
                                              const std::function<T(const nlohmann::ordered_json&)>& decode) const
{
    std::vector<T> out;
    const auto list = read(key, Kind::TextList);
    if (!list) return out;
    int index = 0;
    for (const auto& element : *list) {
        try {
            if (!element.is_string()) throw std::invalid_argument("not a text");
            const auto parsed = nlohmann::ordered_json::parse(element.template get<std::string>());
            out.push_back(decode(parsed));
        } catch (const std::exception&) {
            warnDiscarded(key, QStringLiteral("element %1 of \"%2\" could not be read and was skipped")
                                   .arg(index)
                                   .arg(QLatin1String(key)));
        }
        ++index;
    }
    return out;
}

} // namespace loomtide
