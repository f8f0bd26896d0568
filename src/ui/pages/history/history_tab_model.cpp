/*
 * Feeds the history tab: derives chips and rows from the history, the favourites and the language,
 * and runs copying, sharing, deleting and the selection mode on them. A change goes through
 * rebuild, which works everything out afresh, or, for a plain addition, through followAdded, which
 * has to arrive at the same state. Both end in rowsUpdated and selectionUpdated. attach and detach
 * bound a session; coroutines that wait on a dialog or a share keep a reference to it and touch
 * the tab afterwards only if that session is still shown.
 */
#include "ui/pages/history/history_tab_model.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "core/model/app_locale.h"
#include "core/model/device_type.h"
#include "core/store/preferences_store.h"
#include "core/util/peer_name.h"
#include "core/util/share_service.h"
#include "core/util/ui_services.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"
#include "network/pairing/favorites_notifier.h"
#include "ui/kit/device_types.h"
#include "ui/kit/peer_image_provider.h"
#include "ui/pages/history/history_entry_text.h"
#include "ui/pages/history/history_senders.h"
#include "ui/pages/home/home_page_controller.h"

#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <deque>

namespace loomtide {

namespace {
Logger historyTabLogger()
{
    return Logger::get(QStringLiteral("HistoryTab"));
}
} // namespace

// What every rebuild derives from the history and the favourites.
struct HistoryTabModel::Derived {
    // Set by the constructor; rebuild refills the fields below but leaves this one.
    DeviceType ownType;
    std::vector<HistorySender> senders;
    // The entries that pass the chosen chip, in the history's order. Position n here is row n of
    // m_rows, so the two must change together; a deque, because additions come at the front and
    // drops at the back.
    std::deque<ClipboardEntry> visible;
    QSet<QString> visibleIds;
    // The history's change these were derived from.
    quint64 revision = 0;
    // Each entry's sender in the history's order, and how many entries each sender has (this
    // device's under none): what an added entry's chips depend on.
    std::deque<std::optional<QString>> senderOfEntry;
    // followAdded reads a count that rises from 0 or falls to 0 as a chip that arrives or leaves.
    QHash<QString, int> entriesOfSender;
    int ownEntries = 0;
};

HistoryTabModel::HistoryTabModel(UiServices& ui, ClipboardHistoryNotifier& history, FavoritesNotifier& favorites,
                                 PreferencesStore& preferences, DeviceType ownType, Services services, QObject* parent)
    : QObject(parent), m_ui(ui), m_history(history), m_favorites(favorites), m_preferences(preferences),
      m_services(std::move(services)), m_filter(std::make_unique<HistorySenderFilter>()),
      m_derived(std::make_unique<Derived>(Derived{ownType, {}, {}, {}, 0, {}, {}, 0}))
{
    // Only the history's changes can be followed step by step; favourites and the language alter
    // names and order of the chips, so they lead straight to a rebuild.
    connect(&m_history, &StateNotifierBase::changed, this, &HistoryTabModel::historyChanged);
    connect(&m_favorites, &StateNotifierBase::changed, this, &HistoryTabModel::rebuild);
    connect(&LocaleSettings::instance(), &LocaleSettings::catalogChanged, this, &HistoryTabModel::rebuild);
    rebuild();
}

// Defaulted here, where Derived is a complete type, which deleting the object requires.
HistoryTabModel::~HistoryTabModel() = default;

int HistoryTabModel::visibleCount() const
{
    return static_cast<int>(m_derived->visible.size());
}

QString HistoryTabModel::emptyText() const
{
    return catalog().history()->empty();
}

std::optional<QString> HistoryTabModel::filterFingerprint() const
{
    return m_filter->fingerprint;
}

std::optional<QString> HistoryTabModel::filterName() const
{
    return m_filter->name;
}

// Works out senders, chosen chip, visible entries, chips and rows in that order, since each step
// reads the results of those before it.
void HistoryTabModel::rebuild()
{
    TextCatalog& texts = catalog();
    const std::vector<ClipboardEntry>& entries = m_history.state();
    Derived& d = *m_derived;
    // This device's chip: the catalogue's "This Device" (the last of its platform names).
    const QStringList platformNames = texts.platformNames();
    const int thisDeviceIndex = static_cast<int>(DeviceType::thisDevice);
    // A catalogue with too few platform names falls back to the device type's display name.
    const QString thisDevice = platformNames.size() > thisDeviceIndex ? platformNames.at(thisDeviceIndex)
                                                                      : deviceTypeDisplayName(DeviceType::thisDevice);
    d.senders = buildHistorySenders(entries, m_favorites.state(), thisDevice, d.ownType);
    // The result is a position in this very sender list, so it has to be worked out again whenever
    // the list is. The call may also rewrite the filter.
    m_selectedSender = applyHistorySenderFilter(d.senders, *m_filter);
    // historyChanged compares the next change with this number to see whether it follows directly.
    d.revision = m_history.lastChange().revision;
    d.senderOfEntry.clear();
    d.entriesOfSender.clear();
    d.ownEntries = 0;
    for (const auto& entry : entries) {
        d.senderOfEntry.push_back(entry.fingerprint);
        if (entry.fingerprint)
            ++d.entriesOfSender[*entry.fingerprint];
        else
            ++d.ownEntries;
    }

    d.visible.clear();
    d.visibleIds.clear();
    for (const auto& entry : entries) {
        if (m_selectedSender >= 0 && !isEntryOfSender(entry, d.senders[static_cast<std::size_t>(m_selectedSender)]))
            continue;
        d.visible.push_back(entry);
        d.visibleIds.insert(entry.id);
    }

    // Chips: all entries (unless there is just one device), then one per device.
    QVariantList chips;
    const int count = static_cast<int>(d.senders.size());
    // A device's name is shortened first, so the cut never falls on the isolate around it.
    auto chip = [](int index, const QString& label, int icon, bool chosen, bool deviceName) {
        const QString shortened = shortenSenderName(label);
        return QVariantMap{{QStringLiteral("index"), index},
                           {QStringLiteral("label"), deviceName ? peerNameForDisplay(shortened) : shortened},
                           {QStringLiteral("icon"), icon},
                           {QStringLiteral("chosen"), chosen}};
    };
    // Without any device this chip is alone and carries the empty header; with one device it is
    // left out, and with two or more it reads "all".
    if (count != 1)
        chips << chip(-1, count > 0 ? texts.history()->all() : texts.history()->emptyHeader(), 0,
                      m_selectedSender == -1, false);
    for (int i = 0; i < count; ++i) {
        const HistorySender& sender = d.senders[static_cast<std::size_t>(i)];
        chips << chip(i, sender.name, sender.deviceType ? static_cast<int>(deviceTypeIcon(*sender.deviceType)) : 0,
                      m_selectedSender == i, true);
    }
    m_chips = chips;

    // Rows: names only while all devices are shown.
    const QString language = localeTag(LocaleSettings::instance().currentLocale());
    const QString folder = m_preferences.historyDirectory();
    std::vector<HistoryRow> rows;
    rows.reserve(d.visible.size());
    for (const auto& entry : d.visible)
        rows.push_back(rowOf(entry, language, folder));
    // The rows are compared with those held, so a rebuild that changes little also sends few
    // signals to the view.
    m_rows.setRows(std::move(rows));
    emit chipsChanged();
    rowsUpdated();
}

HistoryRow HistoryTabModel::rowOf(const ClipboardEntry& entry, const QString& language, const QString& folder) const
{
    std::optional<QString> name;
    // With one device chosen the name would be the same on each row. Senders have distinct
    // fingerprints, so at most one matches.
    if (m_selectedSender == -1) {
        for (const auto& sender : m_derived->senders)
            if (isEntryOfSender(entry, sender)) name = peerNameForDisplay(sender.name);
    }
    HistoryRow row;
    row.id = entry.id;
    // Only the inline text is used; a text file is not opened for a row.
    row.preview = historyRowPreview(entry.text);
    row.hasImage = entry.imageFile.has_value();
    // Decoded by the provider: received files are read only as the accepted raster formats.
    if (const auto path = historyImagePath(entry, folder)) row.imageUrl = PeerImageProvider::urlFor(*path);
    row.name = std::move(name);
    row.pasted = entry.pasted;
    row.timestamp = entry.timestamp;
    row.language = language;
    return row;
}

void HistoryTabModel::historyChanged()
{
    const HistoryChange& change = m_history.lastChange();
    // A gap in the revisions means that the derived state misses a change, so the shortcut is
    // taken only for the direct successor. When followAdded declines, the full rebuild does the
    // work.
    if (change.added && change.revision == m_derived->revision + 1 && followAdded(change.dropped)) return;
    rebuild();
}

// Takes over one entry added at the front and the given number dropped at the end without a
// rebuild. All checks come before the first write to the derived state, so a false result leaves
// it untouched for rebuild.
bool HistoryTabModel::followAdded(std::size_t dropped)
{
    Derived& d = *m_derived;
    const std::vector<ClipboardEntry>& entries = m_history.state();
    // With 50 entries held, one added and one dropped, 50 + 1 equals 50 + 1. As the history is not
    // empty, the equality also keeps dropped within the senders held, so the indexes below stay in
    // range.
    if (entries.empty() || d.senderOfEntry.size() + 1 != entries.size() + dropped) return false;
    const ClipboardEntry& added = entries.front();
    const std::vector<FavoriteDevice>& favorites = m_favorites.state();
    const auto isFavorite = [&favorites](const QString& fingerprint) {
        return std::any_of(favorites.begin(), favorites.end(),
                           [&](const FavoriteDevice& f) { return f.fingerprint == fingerprint; });
    };

    // The chips stay unless a sender arrives or leaves, or another device moves or is renamed: other
    // devices stand by their newest entry and carry its name.
    QHash<QString, int> counts = d.entriesOfSender;
    // The counting runs on copies that are stored only once every check has passed.
    int own = d.ownEntries;
    const auto countOf = [&](const std::optional<QString>& fingerprint) -> int& {
        return fingerprint ? counts[*fingerprint] : own;
    };
    // The count before the addition: 0 means a sender without a chip so far.
    if (countOf(added.fingerprint)++ == 0) return false;
    // Counts from the end, the oldest entry first; a sender whose last entry goes would lose its
    // chip. The added entry is counted already, so a device that drops one and adds one stays
    // above 0.
    for (std::size_t i = 0; i < dropped; ++i)
        if (--countOf(d.senderOfEntry[d.senderOfEntry.size() - 1 - i]) == 0) return false;
    // Favourites and this device are exempt: neither their place nor their name comes from the
    // newest entry.
    if (added.fingerprint && !isFavorite(*added.fingerprint)) {
        const auto newestOther = std::find_if(d.senders.begin(), d.senders.end(), [&](const HistorySender& s) {
            return s.fingerprint && !isFavorite(*s.fingerprint);
        });
        // The added entry's device becomes the first of the others. Only if it stands there
        // already, under the same name, does the chip row stay as it is.
        if (newestOther == d.senders.end() || newestOther->fingerprint != added.fingerprint ||
            newestOther->name != added.alias.value_or(QString::fromLatin1(kUnknownSenderName)))
            return false;
    }

    d.entriesOfSender = std::move(counts);
    d.ownEntries = own;
    d.revision = m_history.lastChange().revision;
    // The same choice as in rebuild, made from the fingerprint alone because dropped entries are
    // no longer in the history.
    const auto shown = [&](const std::optional<QString>& fingerprint) {
        return m_selectedSender < 0 || d.senders[static_cast<std::size_t>(m_selectedSender)].fingerprint == fingerprint;
    };
    int rowsLeaving = 0;
    for (std::size_t i = 0; i < dropped; ++i) {
        // Only an entry that passed the chosen chip has a row to lose; the sender list loses its
        // last element either way.
        if (shown(d.senderOfEntry.back())) {
            // The visible entries keep the history's order: the oldest shown is the last.
            d.visibleIds.remove(d.visible.back().id);
            d.visible.pop_back();
            ++rowsLeaving;
        }
        d.senderOfEntry.pop_back();
    }
    d.senderOfEntry.push_front(added.fingerprint);
    std::optional<HistoryRow> row;
    if (shown(added.fingerprint)) {
        d.visible.push_front(added);
        d.visibleIds.insert(added.id);
        row = rowOf(added, localeTag(LocaleSettings::instance().currentLocale()), m_preferences.historyDirectory());
    }
    // Called even when the new entry has no row, because older rows may still have to go.
    m_rows.prepend(std::move(row), rowsLeaving);
    rowsUpdated();
    return true;
}

void HistoryTabModel::rowsUpdated()
{
    Derived& d = *m_derived;
    emit rowsChanged();

    // A selected entry that is no longer shown ends the mode once this frame is through.
    if (m_selectionMode && !m_exitQueued) {
        // Entries can disappear through a removal, a drop or another chip while their ids are
        // still selected.
        const bool lost = std::any_of(m_selected.begin(), m_selected.end(),
                                      [&](const QString& id) { return !d.visibleIds.contains(id); });
        if (lost) {
            // Allows one pending exit at a time, however many updates come before the timer runs.
            m_exitQueued = true;
            // Having this object as context, the timer does nothing once the model is destroyed.
            // The session is checked as well, so that a selection begun in a later session is not
            // ended.
            QTimer::singleShot(0, this, [this, shownRef = session()] {
                m_exitQueued = false;
                if (shown(shownRef)) exitSelection();
            });
        }
    }
    selectionUpdated();
}

void HistoryTabModel::attach()
{
    // A new session object replaces the old one, so work begun earlier can be told from work of
    // this session.
    m_session = std::make_unique<Lifetime>();
    m_selectionMode = false;
    m_selected.clear();
    m_keptCount = 0;
    m_keptTotal = 0;
    // Reads the history folder and the time zone afresh, for which the constructor connects no
    // signal, and passes the emptied selection on to the rows.
    rebuild();
}

void HistoryTabModel::detach()
{
    // The session ends first, before any signal goes out, and the mode is off before
    // selectionUpdated runs, so the bar's figures are not overwritten with zeros.
    m_session.reset();
    const bool wasOn = m_selectionMode;
    m_selectionMode = false;
    m_selected.clear();
    selectionUpdated();
    if (wasOn) emit selectionModeChanged(false);
}

void HistoryTabModel::homeTabChanged(int tab)
{
    if (tab != HomeTabs::History) exitSelection();
}

void HistoryTabModel::selectSender(int index)
{
    // The selected entries may not pass the new chip, so the mode ends before the filter changes.
    if (m_selectionMode) exitSelection();
    const Derived& d = *m_derived;
    const int count = static_cast<int>(d.senders.size());
    // Any index outside the list, -1 included, means all entries. The count is stored too, because
    // the filter treats a choice made among one sender differently.
    if (index >= 0 && index < count) {
        const HistorySender& sender = d.senders[static_cast<std::size_t>(index)];
        *m_filter = HistorySenderFilter{index, count, sender.fingerprint, sender.name};
    } else {
        *m_filter = HistorySenderFilter{-1, count, std::nullopt, std::nullopt};
    }
    rebuild();
}

// The pointer leads into the visible entries and holds only until they next change; copy the entry
// before a wait.
const ClipboardEntry* HistoryTabModel::visibleEntry(int row) const
{
    if (row < 0 || row >= visibleCount()) return nullptr;
    return &m_derived->visible[static_cast<std::size_t>(row)];
}

void HistoryTabModel::tap(int row)
{
    if (m_selectionMode)
        toggleSelected(row);
    else
        copyEntry(row);
}

// Begins the mode or adds to the selection; unlike a tap it never unselects.
void HistoryTabModel::longPress(int row)
{
    const ClipboardEntry* entry = visibleEntry(row);
    if (!entry) return;
    if (!m_selectionMode) {
        enterSelection(entry->id);
    } else if (!m_selected.contains(entry->id)) {
        QStringList ids = m_selected;
        ids << entry->id;
        setSelection(std::move(ids));
    }
}

void HistoryTabModel::copyEntry(int row)
{
    const ClipboardEntry* entry = visibleEntry(row);
    if (!entry || !m_services.copyEntry) return;
    startDetached(m_services.copyEntry(*entry, session(), catalog().notifications()->copied()),
                  QStringLiteral("copying a history entry"), historyTabLogger());
}

void HistoryTabModel::shareEntry(int row, const QRectF& origin)
{
    startDetached(runShareEntry(row, origin), QStringLiteral("sharing a history entry"), historyTabLogger());
}

QCoro::Task<> HistoryTabModel::runShareEntry(int row, QRectF origin)
{
    const ClipboardEntry* found = visibleEntry(row);
    if (!found) co_return;
    const ClipboardEntry entry = *found;
    const LifetimeRef shownRef = session();
    QPointer<HistoryTabModel> self(this);
    QString failure;
    try {
        // A result without content ends quietly, while a bad image name throws and is reported
        // below like a failed share.
        const std::optional<ShareRequest> request = historyEntryShare(entry, m_preferences.historyDirectory(), origin);
        if (!request) co_return;
        if (!m_services.share) throw Error(QStringLiteral("Sharing is not available here"));
        ShareRequest sharing = *request;
        const ShareStatus status = co_await m_services.share->share(std::move(sharing));
        Q_UNUSED(status);
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    // The model may be gone after the wait, so self is tested before the member m_ui is used.
    if (!failure.isEmpty() && self && shown(shownRef)) m_ui.showErrorSnackBar(failure);
}

void HistoryTabModel::deleteEntry(int row)
{
    const ClipboardEntry* entry = visibleEntry(row);
    if (!entry) return;
    // No row is touched here: the list follows the history's own change signal.
    startDetached(m_history.remove(entry->id), QStringLiteral("deleting a history entry"), historyTabLogger());
}

void HistoryTabModel::setSelectionMode(bool on)
{
    if (on == m_selectionMode) return;
    m_selectionMode = on;
    emit selectionModeChanged(on);
}

void HistoryTabModel::setSelection(QStringList ids)
{
    m_selected = std::move(ids);
    selectionUpdated();
}

// The kept figures follow the selection only while the mode is on; afterwards they stay at their
// last values, on which the order of calls in the methods below relies.
void HistoryTabModel::selectionUpdated()
{
    if (m_selectionMode) {
        m_keptCount = selectedCount();
        m_keptTotal = visibleCount();
    }
    m_rows.setSelected(QSet<QString>(m_selected.begin(), m_selected.end()));
    emit selectionChanged();
}

void HistoryTabModel::enterSelection(const QString& id)
{
    // The mode goes on first, so that setSelection already records the new figures. An empty id
    // starts the mode with nothing selected.
    setSelectionMode(true);
    setSelection(id.isEmpty() ? QStringList() : QStringList{id});
    m_ui.hideSnackBar();
}

void HistoryTabModel::toggleSelected(int row)
{
    if (const ClipboardEntry* entry = visibleEntry(row)) toggleId(entry->id);
}

void HistoryTabModel::toggleId(const QString& id)
{
    // Works on a copy: when the last id goes, m_selected still holds it, and exitSelection keeps
    // the figure 1 instead of 0.
    QStringList ids = m_selected;
    if (ids.removeOne(id)) {
        // The last one unselected ends the mode: the bar fades out with the figures it showed.
        if (ids.isEmpty())
            exitSelection();
        else
            setSelection(std::move(ids));
        return;
    }
    // Appended at the end, so the selection keeps the order of choosing, in which shareSelected
    // hands the entries over.
    ids << id;
    setSelection(std::move(ids));
}

void HistoryTabModel::selectAll()
{
    QStringList ids;
    for (const auto& entry : m_derived->visible)
        ids << entry.id;
    setSelection(std::move(ids));
}

void HistoryTabModel::invertSelection()
{
    QStringList ids;
    // Of A B C with B selected, A and C become the selection; selected ids that are no longer
    // visible drop out.
    for (const auto& entry : m_derived->visible)
        if (!m_selected.contains(entry.id)) ids << entry.id;
    if (ids.isEmpty()) {
        // The mode goes off before the selection is emptied, so the kept figures stay as they
        // were.
        setSelectionMode(false);
        setSelection({});
        return;
    }
    setSelection(std::move(ids));
}

void HistoryTabModel::exitSelection()
{
    // Makes a second call harmless, such as the exit queued by rowsUpdated after deleteSelected
    // has already ended the mode.
    if (!m_selectionMode && m_selected.isEmpty()) return;
    // The bar keeps the figures it showed while it fades out.
    selectionUpdated();
    // In the other order selectionUpdated would still see the mode on and set the bar's count to
    // 0.
    setSelectionMode(false);
    setSelection({});
}

void HistoryTabModel::startDeleteSelected()
{
    startDetached(deleteSelected(), QStringLiteral("deleting the selected history entries"), historyTabLogger());
}

void HistoryTabModel::startShareSelected(const QRectF& origin)
{
    startDetached(shareSelected(origin), QStringLiteral("sharing the selected history entries"), historyTabLogger());
}

QCoro::Task<> HistoryTabModel::deleteSelected()
{
    // Copied before the dialog, so the entries removed are those selected when it opened, whatever
    // changes meanwhile.
    const QStringList ids = m_selected;
    const int count = static_cast<int>(ids.size());
    const LifetimeRef shownRef = session();
    QPointer<HistoryTabModel> self(this);
    // Named first: g++ 12 mishandles temporaries inside a co_await expression.
    const QString title = catalog().confirmations()->deleteSelected();
    const std::optional<QString> text = catalog().confirmations()->cannotBeUndone();
    const std::optional<bool> answer = co_await m_ui.showConfirmDialog(title, text);
    // Only a destroyed model stops a confirmed deletion, as m_history is reached through it; a
    // session that has ended merely skips the report further down.
    if (answer != true || !self) co_return;
    const QSet<QString> chosen(ids.begin(), ids.end());
    try {
        std::function<bool(const ClipboardEntry&)> test = [chosen](const ClipboardEntry& e) {
            return chosen.contains(e.id);
        };
        co_await m_history.removeWhere(std::move(test));
    } catch (const std::exception& e) {
        historyTabLogger().warning(QStringLiteral("Deleting the selected entries failed"), errorText(e));
        co_return;
    }
    if (!self || !shown(shownRef)) co_return;
    TextCatalog& now = catalog();
    m_ui.showInfoSnackBar(count == 1 ? now.notifications()->deletedPermanently()
                                     : now.notifications()->deletedPermanentlyCount(count));
    exitSelection();
}

QCoro::Task<> HistoryTabModel::shareSelected(QRectF origin)
{
    const LifetimeRef shownRef = session();
    QPointer<HistoryTabModel> self(this);
    // In the order of the selection; entries no longer shown are left out.
    std::vector<ClipboardEntry> entries;
    // Walking the selected ids outside and the visible entries inside gives the order in which
    // they were chosen.
    for (const QString& id : m_selected)
        for (const auto& entry : m_derived->visible)
            if (entry.id == id) entries.push_back(entry);

    QString failure;
    try {
        const std::optional<ShareRequest> request =
            historySelectionShare(entries, m_preferences.historyDirectory(), origin);
        // With nothing to share the selection stays as it is.
        if (!request) co_return;
        // Caught below, so a missing service is shown like any other failure.
        if (!m_services.share) throw Error(QStringLiteral("Sharing is not available here"));
        const bool files = request->files.has_value();
        ShareRequest sharing = *request;
        const ShareStatus status = co_await m_services.share->share(std::move(sharing));
        if (!self || !shown(shownRef)) co_return;
        // Files end the mode only when the share succeeded, so after another status the selection
        // is still there. For texts alone the status is not consulted: the mode ends unless the
        // apple flag is set.
        if (files ? status == ShareStatus::success : !m_services.apple) exitSelection();
        co_return;
    } catch (const std::exception& e) {
        failure = errorText(e);
    }
    if (!self || !shown(shownRef)) co_return;
    // A failure ends the selection as well, and then its message is shown.
    exitSelection();
    m_ui.showErrorSnackBar(failure);
}

} // namespace loomtide
