/*
 * Keeps the application's settings in memory as one JSON document and carries changes over to a
 * file. While open runs, writeNow replaces the file directly; once the saver exists, write and
 * writeHistory change m_document first and then await save, which hands over a snapshot and puts
 * the key back if that fails. Typed getters go through read, which treats a mistyped value as
 * absent and marks its key, so that the next write of that key copies the file aside first. The
 * history has its own path: its entries stay as ready-written pieces, so changing one does not
 * encode the others. After clearAppData, writable decides whether a write is dropped or fails.
 */
#include "core/store/preferences_store.h"

#include "core/security/security_context.h"
#include "core/store/default_device_name.h"
#include "core/util/error.h"
#include "core/util/log.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

#include <limits>

namespace loomtide {

namespace {

const Logger kLog = Logger::get(QStringLiteral("Preferences"));

// Keys outside the settings table: lists, identity, window, schema.
constexpr const char* kHistory = "history";
constexpr const char* kDevices = "devices";
// The three identity keys count as one unit: open creates all of them anew when one is missing,
// and getSecurityContext refuses a partial set.
constexpr const char* kKey = "key";
constexpr const char* kCert = "cert";
constexpr const char* kFingerprint = "fingerprint";
constexpr const char* kWindowDimensions = "window_dimensions";
// These four keys are the older form of kWindowDimensions. They are erased when a file below
// version 2 is opened, and otherwise still read by getWindowDimensions when the newer key gives
// nothing usable.
constexpr const char* kWindowPosX = "window_pos_x";
constexpr const char* kWindowPosY = "window_pos_y";
constexpr const char* kWindowWidth = "window_width";
constexpr const char* kWindowHeight = "window_height";
constexpr const char* kVersion = "version";

Json text(const QString& value)
{
    return value.toStdString();
}

// An entry as the history stores it: its JSON text as a string, written out as it stands in the file.
PreferencesDocument::Piece historyPiece(const ClipboardEntry& entry)
{
    // The result is JSON inside a JSON string, the form readListElement expects: it rejects an
    // element that is not a string. The size is passed along, so the length does not depend on a
    // terminator.
    const QByteArray text = jsonText(entry.toJson());
    return PreferencesDocument::elementPiece(
        Json(std::string(text.constData(), static_cast<std::size_t>(text.size()))));
}

// Keeps the order of the entries, which changeHistoryEntries relies on to match each piece with
// its position.
std::vector<PreferencesDocument::Piece> historyPieces(const std::vector<ClipboardEntry>& entries)
{
    std::vector<PreferencesDocument::Piece> pieces;
    pieces.reserve(entries.size());
    for (const ClipboardEntry& entry : entries)
        pieces.push_back(historyPiece(entry));
    return pieces;
}

} // namespace

QString dataFolder()
{
    // Qt builds this path from the organization and application names, so both must be set before
    // the first call; otherwise the settings are looked for in another folder.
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

// m_file is built from m_folder, not from the moved-from parameter, so m_folder must stay declared
// before m_file in the class.
PreferencesStore::PreferencesStore(LocaleApplier& locale, QString folder, PreferencesDocument document)
    : m_locale(locale), m_folder(std::move(folder)), m_file(m_folder + QLatin1Char('/') + QLatin1String(kFileName)),
      m_document(std::move(document))
{}

// The steps depend on their order: the document is loaded before the store exists, the migration
// runs before defaults are filled in, and the saver comes last. Until then only writeNow may be
// used, because write and save dereference m_saver.
QCoro::Task<std::unique_ptr<PreferencesStore>> PreferencesStore::open(LocaleApplier& locale, OpenOptions options)
{
    const QString folder = options.folder.isEmpty() ? dataFolder() : options.folder;
    PreferencesFile file(folder + QLatin1Char('/') + QLatin1String(kFileName));
    PreferencesDocument document = PreferencesDocument::fromJson(file.load(), kHistory);
    std::unique_ptr<PreferencesStore> store(new PreferencesStore(locale, folder, std::move(document)));

    // Locale first, so that everything after speaks the user's language.
    if (const auto tag = store->readText(prefs::locale.key)) {
        co_await locale.setLocaleFromTag(*tag);
    } else {
        co_await locale.followDeviceLocale();
    }

    // Schema migration to version 3.
    const std::optional<qint64> version = store->readInteger(kVersion);
    // A file without a usable version is treated as a new one. The version is written last here
    // and in the migration below, so if an earlier step fails the file keeps its old version and
    // the steps run again at the next start.
    if (!version) {
        store->writeNow(prefs::primaryColor.key, Json(kDefaultPrimaryColor));
        store->writeNow(prefs::welcomeCompleted.key, Json(false));
        store->writeNow(kVersion, Json(kSchemaVersion));
    } else {
        // A version 1 file passes through both this block and the port step below, ending at
        // version 3. A version 2 file skips this block and keeps its old window keys.
        if (*version < 2) {
            store->writeNow(prefs::primaryColor.key, Json(kDefaultPrimaryColor));
            store->writeNow(prefs::welcomeCompleted.key, Json(false));
            for (const char* old : {kWindowPosX, kWindowPosY, kWindowWidth, kWindowHeight})
                store->writeNow(old, std::nullopt);
        } else if (!store->m_document.contains(prefs::welcomeCompleted.key)) {
            // An existing installation skips the welcome pages.
            store->writeNow(prefs::welcomeCompleted.key, Json(true));
        }
        if (*version < kSchemaVersion) {
            // Absence is asked separately because readInteger also gives none for a mistyped port.
            // A missing port or 49282 becomes the default; a port of 50000, or one stored as text,
            // is left as it stands.
            const bool absent = !store->m_document.contains(prefs::port.key);
            const std::optional<qint64> port = store->readInteger(prefs::port.key);
            if (absent || port == kLegacyPort) {
                store->writeNow(prefs::port.key, Json(kDefaultPort));
                store->m_portMigrated = true;
            }
            store->writeNow(kVersion, Json(kSchemaVersion));
        }
    }

    if (folder == dataFolder()) {
        // The qualification is needed: inside the class the plain name finds the member function,
        // which hides the free one.
        QString history = co_await loomtide::historyDirectory();
        store->m_historyDirectory = history;
    } else {
        store->m_historyDirectory = QDir::toNativeSeparators(folder + QStringLiteral("/History"));
    }

    // A complete stored identity is never replaced.
    if (!store->readText(kFingerprint) || !store->readText(kKey) || !store->readText(kCert)) {
        // All three parts come from one context and are written together, even if only one was
        // missing, because a key from one context does not fit a certificate from another.
        const StoredSecurityContext context = options.createContext ? options.createContext() : createSecurityContext();
        store->writeNow(kKey, text(context.privateKey));
        store->writeNow(kCert, text(context.certificate));
        store->writeNow(kFingerprint, text(context.certificateHash));
    }

    if (!store->readText(prefs::deviceName.key)) {
        const QString name = co_await defaultDeviceName(options.computerName);
        store->writeNow(prefs::deviceName.key, text(name));
    }
    // The saver starts with the document as it now stands in the file. That copy is what save
    // falls back on when the first later write fails.
    store->m_saver = std::make_unique<PreferencesSaver>(store->m_file, store->m_document);
    co_return store;
}

std::optional<Json> PreferencesStore::read(const char* key, Kind kind) const
{
    const Json* it = m_document.find(key);
    if (!it) return std::nullopt;
    bool matches = false;
    switch (kind) {
    case Kind::Text:
        matches = it->is_string();
        break;
    case Kind::Integer:
        // An unsigned number above the signed 64-bit maximum would turn negative in readInteger,
        // so 9223372036854775808 is refused while 9223372036854775807 passes.
        matches =
            it->is_number_integer() &&
            !(it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()));
        break;
    case Kind::Double:
        // Whole numbers are accepted too, so a stored 1 reads as 1.0.
        matches = it->is_number();
        break;
    case Kind::Bool:
        matches = it->is_boolean();
        break;
    case Kind::TextList:
        // Only the array itself is checked here; each element is judged later by readListElement.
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
    // The key is marked before the check for a repeated message. A key written since, and found
    // unusable again, must be marked anew even though its warning is logged only once.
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

// Both bounds are inclusive and must fit an int, since the final cast relies on them. With
// rangeIsDamage a value outside them also marks the key, so that the file is copied aside before
// the key is overwritten; without it the value is passed over silently.
std::optional<int> PreferencesStore::readRanged(const char* key, qint64 min, qint64 max, bool rangeIsDamage) const
{
    const auto value = readInteger(key);
    if (!value) return std::nullopt;
    if (*value < min || *value > max) {
        if (rangeIsDamage)
            warnDiscarded(key,
                          QStringLiteral("\"%1\" is out of range and reads as its default").arg(QLatin1String(key)));
        return std::nullopt;
    }
    return static_cast<int>(*value);
}

// Has three outcomes: true lets the write go on, false tells the caller to finish as if it had
// stored the value, and an exception makes the change fail visibly. write asks before it touches
// m_document, so a refused change does not show up in memory either.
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
                                               QLatin1String(kWindowDimensions), QLatin1String(prefs::deviceName.key),
                                               QLatin1String(prefs::port.key)};
    if (kSessionRecords.contains(QLatin1String(key))) return false;
    throw Error(QStringLiteral("The settings were reset; restart the app to change them"));
}

// Must run before the file is replaced, while it still holds the unusable data. One copy is
// attempted per store, however many keys are marked, and an empty path from copyAside only skips
// the log line.
void PreferencesStore::keepDiscardedData(const char* key)
{
    // Stored data that a reader had to drop is kept in a copy before it is overwritten.
    if (m_copiedAside || !m_discardedKeys.contains(QLatin1String(key))) return;
    const QString aside = m_file.copyAside();
    m_copiedAside = true;
    if (!aside.isEmpty())
        kLog.warning(QStringLiteral("Preferences: kept a copy of the previous settings in %1")
                         .arg(QDir::toNativeSeparators(aside)));
}

// Works on a copy and takes it over only after the file was saved. If saving throws, both
// m_document and the key's mark stay as they were, so no rollback is needed here, unlike in write.
void PreferencesStore::writeNow(const char* key, std::optional<Json> value)
{
    keepDiscardedData(key);
    PreferencesDocument next = m_document;
    if (value)
        next.set(key, std::move(*value));
    else
        next.erase(key);
    m_file.save(next);
    m_document = std::move(next);
    m_discardedKeys.remove(QLatin1String(key));
}

QCoro::Task<> PreferencesStore::waitForPendingWrites()
{
    // There is no saver until open has finished, and writeNow leaves nothing pending.
    if (!m_saver) co_return;
    co_await m_saver->whenIdle();
}

// A QCoro task runs at once up to its first suspension, so the new value is already readable when
// the call returns, before the file holds it. An exception from writable reaches whoever awaits
// the task.
QCoro::Task<> PreferencesStore::write(const char* key, std::optional<Json> value)
{
    if (!writable(key)) co_return;
    keepDiscardedData(key);
    if (value)
        m_document.set(key, std::move(*value));
    else
        m_document.erase(key);
    m_discardedKeys.remove(QLatin1String(key));
    co_await save(key);
}

// The key is used again after the suspension, so it must point to text that outlives the write.
QCoro::Task<> PreferencesStore::save(const char* key)
{
    // Identifies this very change. If A and then B are set on one key and the write with A fails,
    // the version is B's by then, and A's failure must not undo B.
    const void* written = m_document.version(key);
    // The store may be destroyed while the write runs; no member may be touched after the await
    // until this reference has been checked.
    const LifetimeRef alive = m_lifetime.ref();
    try {
        // The snapshot shares the document's pieces: nothing is copied or written out again here.
        co_await m_saver->save(m_document);
    } catch (const Error&) {
        // Unless a later change took the key over, it goes back to what the file still holds.
        if (alive && m_document.version(key) == written) m_document.takeMember(m_saver->onDisk(), key);
        // The caller learns of the failure even when a later change to the key was left in place.
        throw;
    }
}

namespace {

// The stored form of a setting's value; none removes the key.
std::optional<Json> encode(bool value)
{
    return Json(value);
}
std::optional<Json> encode(int value)
{
    return Json(value);
}
std::optional<Json> encode(const QString& value)
{
    return text(value);
}
std::optional<Json> encode(ThemeMode mode)
{
    return text(themeModeName(mode));
}
std::optional<Json> encode(const QColor& color)
{
    // Stored unsigned, since an opaque colour has its top bit set: 0xff315aae becomes 4281424558
    // rather than a negative number.
    return Json(static_cast<quint32>(color.rgba()));
}
std::optional<Json> encode(AppLocale locale)
{
    return text(localeTag(locale));
}
// Must stay below the other overloads: for int or QString the inner call finds only those declared
// before this template. An absent value yields none, which write takes as an order to erase the
// key.
template <typename T>
std::optional<Json> encode(const std::optional<T>& value)
{
    return value ? encode(*value) : std::nullopt;
}

} // namespace

// The branch is picked at compile time from T. A new setting type needs a branch here, an encode
// overload if it is to be stored, and its instantiations below.
template <typename T>
T PreferencesStore::get(const Preference<T>& p) const
{
    if constexpr (std::is_same_v<T, bool>) {
        return readBool(p.key).value_or(p.fallback);
    } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, std::optional<int>>) {
        const std::optional<int> value = readRanged(p.key, p.min, p.max, p.rangeIsDamage);
        return value ? T(*value) : p.fallback;
    } else if constexpr (std::is_same_v<T, double>) {
        return readDouble(p.key).value_or(p.fallback);
    } else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, std::optional<QString>>) {
        const std::optional<QString> value = readText(p.key);
        return value ? T(*value) : p.fallback;
    } else if constexpr (std::is_same_v<T, ThemeMode>) {
        const std::optional<QString> name = readText(p.key);
        // A text that names no mode gives the fallback but does not mark the key, so overwriting
        // it makes no copy of the file.
        return name ? themeModeFromName(*name).value_or(p.fallback) : p.fallback;
    } else if constexpr (std::is_same_v<T, std::optional<QColor>>) {
        // The number is read as 64 bits because a colour such as 4281424558 does not fit an int;
        // its low 32 bits are then used.
        const std::optional<qint64> argb = readInteger(p.key);
        if (!argb) return p.fallback;
        return QColor::fromRgba(static_cast<QRgb>(static_cast<quint32>(*argb)));
    } else if constexpr (std::is_same_v<T, std::optional<AppLocale>>) {
        const std::optional<QString> tag = readText(p.key);
        // The fallback serves only a missing tag. For a stored tag the answer of appLocaleFromTag
        // is passed on as it is.
        return tag ? appLocaleFromTag(*tag) : p.fallback;
    } else {
        // The condition depends on T so that it fails only when this branch is instantiated; a
        // plain false could be rejected even if the branch is never used.
        static_assert(sizeof(T) == 0, "a preference of a type the store cannot read");
    }
}

template <typename T>
QCoro::Task<> PreferencesStore::set(const Preference<T>& p, T value)
{
    co_await write(p.key, encode(value));
}

// Every type of the key table.
template bool PreferencesStore::get(const Preference<bool>&) const;
template int PreferencesStore::get(const Preference<int>&) const;
template std::optional<int> PreferencesStore::get(const Preference<std::optional<int>>&) const;
template double PreferencesStore::get(const Preference<double>&) const;
template QString PreferencesStore::get(const Preference<QString>&) const;
template std::optional<QString> PreferencesStore::get(const Preference<std::optional<QString>>&) const;
template ThemeMode PreferencesStore::get(const Preference<ThemeMode>&) const;
template std::optional<QColor> PreferencesStore::get(const Preference<std::optional<QColor>>&) const;
template std::optional<AppLocale> PreferencesStore::get(const Preference<std::optional<AppLocale>>&) const;
// The template bodies live in this file, so other files can link only against the types listed.
// Double is missing here because the class offers no setter for one, and the locale because
// setLocale must switch the language before storing it.
template QCoro::Task<> PreferencesStore::set(const Preference<bool>&, bool);
template QCoro::Task<> PreferencesStore::set(const Preference<int>&, int);
template QCoro::Task<> PreferencesStore::set(const Preference<std::optional<int>>&, std::optional<int>);
template QCoro::Task<> PreferencesStore::set(const Preference<QString>&, QString);
template QCoro::Task<> PreferencesStore::set(const Preference<std::optional<QString>>&, std::optional<QString>);
template QCoro::Task<> PreferencesStore::set(const Preference<ThemeMode>&, ThemeMode);
template QCoro::Task<> PreferencesStore::set(const Preference<std::optional<QColor>>&, std::optional<QColor>);

QCoro::Task<> PreferencesStore::setLocale(std::optional<AppLocale> locale)
{
    // The interface language switches before the key is written, and not at all when it cannot be.
    if (!writable(prefs::locale.key)) co_return;
    // Switching may suspend, so write asks writable again afterwards; a reset that happened in the
    // meantime then fails the call instead of storing the tag.
    if (!locale)
        co_await m_locale.followDeviceLocale();
    else
        co_await m_locale.setLocale(*locale);
    co_await write(prefs::locale.key, encode(locale));
}

// Replaces the whole list. Stored elements that could not be read are not among the new ones and
// vanish from the file, which is why write makes its copy first.
QCoro::Task<> PreferencesStore::writeJsonList(const char* key, std::vector<Json> elements)
{
    Json list = Json::array();
    for (const Json& element : elements)
        list.push_back(jsonText(element).toStdString());
    co_await write(key, std::move(list));
}

// Besides decoding, this records which stored positions were unreadable. The record is tied to the
// list by its address, so readableHistory can tell when it describes another list.
std::vector<ClipboardEntry> PreferencesStore::getHistory() const
{
    const std::function<ClipboardEntry(const Json&)> decode = [](const Json& json) {
        return ClipboardEntry::fromJson(json);
    };
    HistoryReadable readable;
    std::vector<ClipboardEntry> out = readList<ClipboardEntry>(kHistory, decode, &readable.unreadable);
    // Which stored elements are the history's entries: the positions of its changes count those.
    if (const std::optional<PreferencesDocument::PieceList> list = m_document.list(kHistory)) {
        readable.list = list->get();
        m_historyReadable = std::move(readable);
    }
    return out;
}

// Translates between stored elements and the entries callers count. With 5 stored elements of
// which 1 and 3 are unreadable, a count of 3 gives elements 0, 2 and 4, and any other count gives
// none.
std::optional<std::vector<PreferencesDocument::Piece>> PreferencesStore::readableHistory(std::size_t count) const
{
    const std::optional<PreferencesDocument::PieceList> list = m_document.list(kHistory);
    if (!list) {
        // No stored list is the same as an empty history, so it matches a count of 0 and nothing
        // else.
        if (count != 0) return std::nullopt;
        return std::vector<PreferencesDocument::Piece>();
    }
    // Which stored elements the history holds is known from reading them; read them once if not.
    if (m_historyReadable.list != list->get()) getHistory();
    const std::vector<std::size_t>& unreadable = m_historyReadable.unreadable;
    // Cannot wrap below zero, as the unreadable positions were collected from this same list.
    if ((*list)->size() - unreadable.size() != count) return std::nullopt;
    if (unreadable.empty()) return **list;
    std::vector<PreferencesDocument::Piece> pieces;
    pieces.reserve(count);
    // One cursor is enough, because readList records the unreadable positions in ascending order.
    std::size_t skip = 0;
    for (std::size_t i = 0; i < (*list)->size(); ++i) {
        if (skip < unreadable.size() && unreadable[skip] == i) {
            ++skip;
            continue;
        }
        pieces.push_back((**list)[i]);
    }
    return pieces;
}

// Does not ask writable itself; each caller does so first.
QCoro::Task<> PreferencesStore::writeHistory(std::vector<PreferencesDocument::Piece> pieces)
{
    keepDiscardedData(kHistory);
    auto list = std::make_shared<const std::vector<PreferencesDocument::Piece>>(std::move(pieces));
    // Kept for a failed write, together with the list address it belongs to.
    const HistoryReadable before = m_historyReadable;
    m_document.setList(kHistory, list);
    // Every element written is an entry the history holds.
    m_historyReadable = HistoryReadable{list.get(), {}};
    m_discardedKeys.remove(QLatin1String(kHistory));
    const LifetimeRef alive = m_lifetime.ref();
    try {
        co_await save(kHistory);
    } catch (const Error&) {
        // By now save may have put the file's list back. The old record returns only if it
        // describes that list; otherwise the addresses differ and readableHistory reads the list
        // again.
        if (alive && m_document.version(kHistory) == before.list) m_historyReadable = before;
        throw;
    }
}

QCoro::Task<> PreferencesStore::setHistory(std::vector<ClipboardEntry> entries)
{
    if (!writable(kHistory)) co_return;
    // Entries may hold megabytes of text: they are written out on a worker, not on the event loop.
    const LifetimeRef alive = m_lifetime.ref();
    std::vector<PreferencesDocument::Piece> pieces = co_await QtConcurrent::run(&historyPieces, std::move(entries));
    // The store went away while the worker ran. The entries are dropped and the task ends without
    // an error.
    if (!alive) co_return;
    co_await writeHistory(std::move(pieces));
}

// Here true means that the caller has nothing more to do, which includes a reset or destroyed
// store. Only false asks it to store its whole list.
QCoro::Task<bool> PreferencesStore::addHistoryEntry(ClipboardEntry entry, std::size_t storedCount, std::size_t keep)
{
    if (!writable(kHistory)) co_return true;
    const LifetimeRef alive = m_lifetime.ref();
    // Only the new entry is written out, on a worker: it may hold megabytes of text.
    PreferencesDocument::Piece piece = co_await QtConcurrent::run(&historyPiece, std::move(entry));
    if (!alive) co_return true;
    // Looked up after the await, not before: the history may have changed while the worker ran,
    // and storedCount has to be checked against the current list.
    std::optional<std::vector<PreferencesDocument::Piece>> stored = readableHistory(storedCount);
    if (!stored || keep > storedCount) co_return false;
    std::vector<PreferencesDocument::Piece> pieces;
    pieces.reserve(keep + 1);
    pieces.push_back(std::move(piece));
    // With storedCount 50 and keep 49 the result is the new entry and the first 49 stored ones,
    // dropping the last. The check above keeps this range inside the list.
    pieces.insert(pieces.end(), stored->begin(), stored->begin() + static_cast<std::ptrdiff_t>(keep));
    co_await writeHistory(std::move(pieces));
    co_return true;
}

QCoro::Task<bool> PreferencesStore::removeHistoryEntries(std::size_t storedCount, std::vector<std::size_t> positions)
{
    if (!writable(kHistory)) co_return true;
    std::optional<std::vector<PreferencesDocument::Piece>> stored = readableHistory(storedCount);
    if (!stored) co_return false;
    std::vector<PreferencesDocument::Piece> pieces;
    pieces.reserve(stored->size());
    // Walks entries and positions side by side, which is why positions must ascend. Of 4 entries,
    // positions 1 and 3 leave entries 0 and 2; a repeated position counts once, and one past the
    // end has no effect.
    std::size_t next = 0;
    for (std::size_t i = 0; i < stored->size(); ++i) {
        while (next < positions.size() && positions[next] < i)
            ++next;
        if (next < positions.size() && positions[next] == i) continue;
        // Moves out of the local copy that readableHistory returned, so the document's own list
        // stays whole if the write fails.
        pieces.push_back(std::move((*stored)[i]));
    }
    co_await writeHistory(std::move(pieces));
    co_return true;
}

QCoro::Task<bool> PreferencesStore::changeHistoryEntries(std::size_t storedCount,
                                                         std::vector<std::pair<std::size_t, ClipboardEntry>> changes)
{
    if (!writable(kHistory)) co_return true;
    const LifetimeRef alive = m_lifetime.ref();
    // Only the entries are moved to the worker. The positions stay behind in changes, and index i
    // there still belongs to written[i].
    std::vector<ClipboardEntry> changed;
    changed.reserve(changes.size());
    for (auto& change : changes)
        changed.push_back(std::move(change.second));
    std::vector<PreferencesDocument::Piece> written = co_await QtConcurrent::run(&historyPieces, std::move(changed));
    if (!alive) co_return true;
    std::optional<std::vector<PreferencesDocument::Piece>> pieces = readableHistory(storedCount);
    if (!pieces) co_return false;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // One bad position rejects the whole change. The replacements made so far touched only the
        // local copy, so nothing is stored.
        if (changes[i].first >= pieces->size()) co_return false;
        (*pieces)[changes[i].first] = std::move(written[i]);
    }
    co_await writeHistory(std::move(*pieces));
    co_return true;
}

std::vector<FavoriteDevice> PreferencesStore::getFavoriteDevices() const
{
    // Elements that do not decode are left out, so the result can be shorter than the stored list.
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

// Prefers the single newer key and takes it only as a whole: if one of its four numbers is
// missing, the old keys are used instead. There size and position are judged separately, so a file
// with only width and height gives a size and no position.
WindowDimensions PreferencesStore::getWindowDimensions() const
{
    if (const auto stored = readText(kWindowDimensions)) {
        const std::optional<Json> parsed = parseJson(stored->toStdString());
        if (parsed && parsed->is_object()) {
            const Json& object = *parsed;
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
    // The object is stored as text inside a string, which getWindowDimensions reads back with
    // readText and parses.
    co_await write(kWindowDimensions, Json(object.dump()));
}

// The target is worked out again from folder and compared with the path given, so a wrong argument
// cannot delete another directory. True also covers a folder that is already gone.
bool PreferencesStore::removeHistoryFolder(const QString& historyDirectory, const QString& folder)
{
    if (historyDirectory.isEmpty() || folder.isEmpty()) return false;
    const QString expected = QDir::cleanPath(QDir(folder).absoluteFilePath(QStringLiteral("History")));
    // Both sides are cleaned and use forward slashes, so paths differing only in separators or "."
    // parts compare equal, while "History/../Other" resolves elsewhere and is refused.
    const QString given = QDir::cleanPath(QDir::fromNativeSeparators(historyDirectory));
    if (given != expected) {
        kLog.warning(QStringLiteral("Refused to delete %1: it is not the history folder").arg(historyDirectory));
        return false;
    }
    const QFileInfo info(given);
    // Comes before the existence check because a link with a missing target reports that it does
    // not exist and would otherwise count as already removed.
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
    // The result is ignored: the keys are cleared even if the folder could not be deleted. A later
    // failure to save does not bring the folder back.
    removeHistoryFolder(m_historyDirectory, m_folder);
    // The user asked for a reset: nothing is kept aside. The store refuses writes from here on, and
    // the empty file replaces any write still waiting.
    PreferencesDocument previous = std::exchange(m_document, PreferencesDocument());
    // Set before the await, so that changes arriving while the empty file is being written are
    // already refused.
    m_cleared = true;
    const LifetimeRef alive = m_lifetime.ref();
    try {
        // Goes straight to the saver, since save puts back only a single key and a failure here
        // has to restore the whole document.
        co_await m_saver->save(PreferencesDocument());
    } catch (const Error&) {
        if (alive) {
            m_document = std::move(previous);
            // The file was not replaced, so the store goes on as before the reset and accepts
            // changes again.
            m_cleared = false;
        }
        throw;
    }
    if (alive) m_discardedKeys.clear();
}

} // namespace loomtide
