#pragma once

#include "core/model/app_locale.h"
#include "core/model/clipboard_entry.h"
#include "core/model/favorite_device.h"
#include "core/model/json_parse.h"
#include "core/model/stored_security_context.h"
#include "core/model/theme_mode.h"
#include "core/store/locale_applier.h"
#include "core/store/preference_keys.h"
#include "core/store/preferences_document.h"
#include "core/store/preferences_file.h"
#include "core/store/preferences_saver.h"
#include "core/util/async.h"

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

    // Any setting of the key table (preference_keys.h): its stored value, or its fallback.
    template <typename T>
    T get(const Preference<T>& preference) const;
    // Stores a setting (an absent optional removes the key); completes once it is on disk. The
    // value reads back at once; a failed write restores it and reaches the caller.
    template <typename T>
    QCoro::Task<> set(const Preference<T>& preference, T value);

    QString getDeviceName() const { return get(prefs::deviceName); }
    QCoro::Task<> setDeviceName(QString name) { return set(prefs::deviceName, std::move(name)); }
    int getPort() const { return get(prefs::port); }
    QCoro::Task<> setPort(int port) { return set(prefs::port, port); }
    bool getMulticastScan() const { return get(prefs::multicastScan); }
    QCoro::Task<> setMulticastScan(bool on) { return set(prefs::multicastScan, on); }
    bool getMdnsScan() const { return get(prefs::mdnsScan); }
    QCoro::Task<> setMdnsScan(bool on) { return set(prefs::mdnsScan, on); }
    QString getMulticastGroup() const { return get(prefs::multicastGroup); }
    QCoro::Task<> setMulticastGroup(QString group) { return set(prefs::multicastGroup, std::move(group)); }
    std::optional<int> getMulticastPort() const { return get(prefs::multicastPort); }
    QCoro::Task<> setMulticastPort(std::optional<int> port) { return set(prefs::multicastPort, port); }
    bool getFullNetScan() const { return get(prefs::fullNetScan); }
    QCoro::Task<> setFullNetScan(bool on) { return set(prefs::fullNetScan, on); }
    std::optional<QString> getScanIpRange() const { return get(prefs::scanIpRange); }
    QCoro::Task<> setScanIpRange(std::optional<QString> range) { return set(prefs::scanIpRange, std::move(range)); }
    ThemeMode getThemeMode() const { return get(prefs::themeMode); }
    QCoro::Task<> setThemeMode(ThemeMode mode) { return set(prefs::themeMode, mode); }
    std::optional<QColor> getPrimaryColor() const { return get(prefs::primaryColor); }
    QCoro::Task<> setPrimaryColor(std::optional<QColor> color) { return set(prefs::primaryColor, color); }
    std::optional<AppLocale> getLocale() const { return get(prefs::locale); }
    // Switches the interface language first, then stores the tag (none removes the key).
    QCoro::Task<> setLocale(std::optional<AppLocale> locale);
    int getHistoryDepth() const { return get(prefs::historyDepth); }
    QCoro::Task<> setHistoryDepth(int depth) { return set(prefs::historyDepth, depth); }
    bool getAutostart() const { return get(prefs::autostart); }
    QCoro::Task<> setAutostart(bool on) { return set(prefs::autostart, on); }
    bool getCloseToTray() const { return get(prefs::closeToTray); }
    QCoro::Task<> setCloseToTray(bool on) { return set(prefs::closeToTray, on); }
    bool getSaveHistory() const { return get(prefs::saveHistory); }
    QCoro::Task<> setSaveHistory(bool on) { return set(prefs::saveHistory, on); }
    bool getPreserveFormatting() const { return get(prefs::preserveFormatting); }
    QCoro::Task<> setPreserveFormatting(bool on) { return set(prefs::preserveFormatting, on); }
    bool getBlockUnpaired() const { return get(prefs::blockUnpaired); }
    QCoro::Task<> setBlockUnpaired(bool on) { return set(prefs::blockUnpaired, on); }
    bool getHideUnpaired() const { return get(prefs::hideUnpaired); }
    QCoro::Task<> setHideUnpaired(bool on) { return set(prefs::hideUnpaired, on); }
    int getHiddenDeviceTypes() const { return get(prefs::hideDeviceTypes); }
    QCoro::Task<> setHiddenDeviceTypes(int bits) { return set(prefs::hideDeviceTypes, bits); }
    bool getShortenIp() const { return get(prefs::shortenIp); }
    QCoro::Task<> setShortenIp(bool on) { return set(prefs::shortenIp, on); }
    double getSplitSize() const { return get(prefs::splitSize); }

    // The history in its order and the known devices; an element that does not decode is skipped
    // with a WARNING (see readJsonList).
    std::vector<ClipboardEntry> getHistory() const;
    // Stores the whole history, every entry written out anew.
    QCoro::Task<> setHistory(std::vector<ClipboardEntry> entries);
    // Changes of the stored history, told by what changed: only a new or changed entry is written
    // out, every other keeps the text it was stored with. Positions and storedCount count the
    // entries getHistory gives; each gives false, storing nothing, when the store does not hold
    // storedCount of them (the caller then stores its whole list).
    // The entry first, then the first keep stored entries.
    QCoro::Task<bool> addHistoryEntry(ClipboardEntry entry, std::size_t storedCount, std::size_t keep);
    // Without the entries at these positions (ascending).
    QCoro::Task<bool> removeHistoryEntries(std::size_t storedCount, std::vector<std::size_t> positions);
    // The entries at these positions replaced by their changed forms.
    QCoro::Task<bool> changeHistoryEntries(std::size_t storedCount,
                                           std::vector<std::pair<std::size_t, ClipboardEntry>> changes);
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

    bool isWelcomeCompleted() const { return get(prefs::welcomeCompleted); }
    QCoro::Task<> setWelcomeCompleted() { return set(prefs::welcomeCompleted, true); }

    WindowDimensions getWindowDimensions() const;
    QCoro::Task<> setWindowDimensions(QPointF position, QSizeF size);

    // Deletes the history folder (only <data folder>/History itself, never through a link; errors
    // ignored), then clears every key. A failure to clear the keys reaches the caller. After a
    // successful clear this store writes nothing until the next start, so the running app cannot
    // put back what was just reset: a write that records something already done (history,
    // favourites, window geometry, the name and port the server already runs under) completes
    // without storing; a settings change fails with Error, so it does not look saved.
    QCoro::Task<> clearAppData();
    // True once clearAppData has run: nothing is stored until the next start.
    bool isCleared() const { return m_cleared; }
    // Removes the history folder when it is exactly <folder>/History and not a symbolic link;
    // returns false when it refuses or fails.
    static bool removeHistoryFolder(const QString& historyDirectory, const QString& folder);

    // True while a write of the file runs or waits; such a write may still hold a change that a
    // caller was told is stored.
    bool hasPendingWrites() const { return m_saver && m_saver->isBusy(); }
    // Completes once every write started so far has ended.
    QCoro::Task<> waitForPendingWrites();

    // Test seam on the file layer.
    PreferencesFile& fileForTest() { return m_saver->file(); }
    // What the store holds, in the pieces the file is written from.
    const PreferencesDocument& documentForTest() const { return m_document; }

private:
    PreferencesStore(LocaleApplier& locale, QString folder, PreferencesDocument document);

    enum class Kind { Text, Integer, Double, Bool, TextList };

    // The stored value when it has the key's kind; none when absent, or when mistyped (WARNING).
    std::optional<nlohmann::ordered_json> read(const char* key, Kind kind) const;
    std::optional<QString> readText(const char* key) const;
    std::optional<qint64> readInteger(const char* key) const;
    std::optional<double> readDouble(const char* key) const;
    std::optional<bool> readBool(const char* key) const;
    // A whole number within the preference's range; none when absent or unusable.
    std::optional<int> readRanged(const char* key, qint64 min, qint64 max, bool rangeIsDamage) const;

    // Writes one key (none removes it) and the file before the loop runs (opening the store).
    void writeNow(const char* key, std::optional<nlohmann::ordered_json> value);
    // Changes one key (none removes it) in memory and saves the file off the event loop; completes
    // once it is on disk. A failed save puts the key back as the file still holds it.
    QCoro::Task<> write(const char* key, std::optional<nlohmann::ordered_json> value);
    // Saves the document after a change of key; a failed save puts the key back as the file holds it.
    QCoro::Task<> save(const char* key);
    // Stores these elements as the history.
    QCoro::Task<> writeHistory(std::vector<PreferencesDocument::Piece> pieces);
    // The stored elements that are entries of the history, when there are count of them.
    std::optional<std::vector<PreferencesDocument::Piece>> readableHistory(std::size_t count) const;
    // readJsonList, noting the positions of the elements that did not read.
    template <typename T>
    std::vector<T> readList(const char* key, const std::function<T(const nlohmann::ordered_json&)>& decode,
                            std::vector<std::size_t>* unreadable) const;
    // Reads one element of a list key into out; false (with a WARNING) when it does not decode.
    template <typename T>
    bool readListElement(const char* key, int index, const nlohmann::ordered_json& element,
                         const std::function<T(const nlohmann::ordered_json&)>& decode, std::vector<T>& out) const;
    // Copies the file aside before a key whose stored data was unusable is overwritten.
    void keepDiscardedData(const char* key);
    // False when the key's write is to be dropped after a reset; throws Error when it is to fail.
    bool writable(const char* key);
    void warnDiscarded(const char* key, const QString& what) const;

    LocaleApplier& m_locale;
    QString m_folder;
    PreferencesFile m_file;
    PreferencesDocument m_document;
    // Which stored history elements did not read as entries, for the history's list as last read.
    struct HistoryReadable {
        const void* list = nullptr;
        std::vector<std::size_t> unreadable;
    };
    mutable HistoryReadable m_historyReadable;
    // Made once the store is open; every later write goes through it.
    std::unique_ptr<PreferencesSaver> m_saver;
    QString m_historyDirectory;
    bool m_portMigrated = false;
    // Keys whose stored data a reader could not use; writing them copies the file aside first.
    mutable QSet<QString> m_discardedKeys;
    mutable QSet<QString> m_warnedKeys;
    bool m_copiedAside = false;
    // Set by clearAppData; lasts for the life of this store, i.e. until the next start.
    bool m_cleared = false;
    bool m_refusalLogged = false;
    // Writes still waiting for the file check it after they resume.
    Lifetime m_lifetime;
};

template <typename T>
bool PreferencesStore::readListElement(const char* key, int index, const nlohmann::ordered_json& element,
                                       const std::function<T(const nlohmann::ordered_json&)>& decode,
                                       std::vector<T>& out) const
{
    try {
        if (!element.is_string()) throw std::invalid_argument("not a text");
        const std::optional<nlohmann::ordered_json> parsed = parseJson(element.template get_ref<const std::string&>());
        if (!parsed) throw std::invalid_argument("not JSON or nested too deeply");
        out.push_back(decode(*parsed));
        return true;
    } catch (const std::exception&) {
        warnDiscarded(key, QStringLiteral("element %1 of \"%2\" could not be read and was skipped")
                               .arg(index)
                               .arg(QLatin1String(key)));
        return false;
    }
}

template <typename T>
std::vector<T> PreferencesStore::readJsonList(const char* key,
                                              const std::function<T(const nlohmann::ordered_json&)>& decode) const
{
    return readList(key, decode, nullptr);
}

template <typename T>
std::vector<T> PreferencesStore::readList(const char* key,
                                          const std::function<T(const nlohmann::ordered_json&)>& decode,
                                          std::vector<std::size_t>* unreadable) const
{
    std::vector<T> out;
    int index = 0;
    // A list kept as pieces (the history): each element read back from its stored text.
    if (const std::optional<PreferencesDocument::PieceList> pieces = m_document.list(key)) {
        out.reserve((*pieces)->size());
        for (const PreferencesDocument::Piece& piece : **pieces) {
            std::optional<nlohmann::ordered_json> element;
            if (std::optional<std::string> text = PreferencesDocument::elementString(*piece))
                element = nlohmann::ordered_json(std::move(*text));
            else
                element = parseJson(*piece);
            if ((!element || !readListElement(key, index, *element, decode, out)) && unreadable)
                unreadable->push_back(static_cast<std::size_t>(index));
            ++index;
        }
        return out;
    }
    const auto list = read(key, Kind::TextList);
    if (!list) return out;
    for (const auto& element : *list) {
        if (!readListElement(key, index, element, decode, out) && unreadable)
            unreadable->push_back(static_cast<std::size_t>(index));
        ++index;
    }
    return out;
}

} // namespace loomtide
