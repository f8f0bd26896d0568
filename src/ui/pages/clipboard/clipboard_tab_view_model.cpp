/*
 * Mirrors several notifiers into the properties and the two device lists that the view binds to,
 * and turns taps into detached tasks. A change of devices, favourites or filter settings derives
 * both lists again and then their rows; a change of transfer state only rebuilds the rows from the
 * lists already derived. The settings, scanning and session readers compare with a stored copy
 * first, so unrelated changes stop there. For each opening tabOpened has to come before
 * firstFrame, because it re-arms the quick scan that firstFrame starts once.
 */
#include "ui/pages/clipboard/clipboard_tab_view_model.h"

#include "core/clipboard/clipboard_state_notifier.h"
#include "core/store/app_settings_notifier.h"
#include "core/util/peer_name.h"
#include "network/discovery/discovery_controller.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"
#include "network/server/server_notifier.h"
#include "network/transfer/transfer_progress_notifier.h"
#include "ui/clipboard_tab_actions.h"
#include "ui/kit/url_opener.h"
#include "ui/pages/clipboard/clipboard_tab_devices.h"
#include "ui/pages/clipboard/device_list_model.h"

#include <QTimer>

namespace loomtide {

namespace {

const Logger& logger()
{
    // Built on first use; the language guarantees a single initialisation even when threads race
    // for it.
    static const Logger log = Logger::get(QStringLiteral("ClipboardTab"));
    return log;
}

} // namespace

QUrl ClipboardTabViewModel::defaultHelpUrl()
{
    return QUrl(QStringLiteral("https://loomtide.example/help/nearby-devices"));
}

ClipboardTabViewModel::Services ClipboardTabViewModel::servicesFor(SendSessionsNotifier& sendSessions,
                                                                   FavoritesNotifier& favorites,
                                                                   ClipboardStateNotifier& clipboard,
                                                                   DiscoveryController& discovery)
{
    // Both card actions share this object: std::function needs copyable callables, and the shared
    // pointer keeps the object for as long as either function, or a copy of it, exists.
    auto actions = std::make_shared<ClipboardTabActions>(sendSessions, favorites, clipboard);
    Services services;
    services.requestCopy = [actions](Device device) { return actions->fetchClipboardFromDevice(std::move(device)); };
    services.sendClipboard = [actions](Device device) { return actions->sendClipboardToDevice(std::move(device)); };
    // The lambdas here capture the discovery controller and the clipboard notifier by reference,
    // so both must outlive every copy of these services.
    services.runForcedSmartScan = [&discovery] { return loomtide::runForcedSmartScan(discovery); };
    services.refreshClipboard = [&clipboard] { return clipboard.refreshClipboard(); };
    services.quickScanIfIdle = [&discovery] { return loomtide::quickScanIfIdle(discovery); };
    services.openUrl = [](QUrl url) { return Links::open(url); };
    return services;
}

ClipboardTabViewModel::ClipboardTabViewModel(Inputs inputs, Services services, QObject* parent)
    : QObject(parent), m_in(inputs), m_services(std::move(services)), m_visible(std::make_unique<DeviceListModel>()),
      m_other(std::make_unique<DeviceListModel>()), m_devices(std::make_unique<ClipboardTabDevices>()),
      m_receiveSession(std::make_unique<std::optional<ReceiveSessionState>>())
{
    // Nothing can be connected to this object yet, so signals emitted by these first reads reach
    // nobody. The closing rebuildLists is still needed: readSettings builds the lists only when a
    // filter differs from its default, and the receive session is read after it.
    readSettings();
    readScanning();
    if (const auto& server = m_in.server.state()) *m_receiveSession = server->session;
    rebuildLists();

    connect(&m_in.settings, &StateNotifierBase::changed, this, &ClipboardTabViewModel::readSettings);
    // The scanning flag is stored before the lists are rebuilt, so the placeholder computed at the
    // end of rebuildLists sees both new values.
    connect(&m_in.nearbyDevices, &StateNotifierBase::changed, this, [this] {
        readScanning();
        rebuildLists();
    });
    connect(&m_in.favorites, &StateNotifierBase::changed, this, &ClipboardTabViewModel::rebuildLists);
    connect(&m_in.server, &StateNotifierBase::changed, this, &ClipboardTabViewModel::serverChanged);
    connect(&m_in.sendSessions, &StateNotifierBase::changed, this, &ClipboardTabViewModel::rebuildProgress);
    connect(&m_in.progress, &StateNotifierBase::changed, this, &ClipboardTabViewModel::rebuildProgress);
}

// Defined here because the header only declares ClipboardTabDevices and ReceiveSessionState, and
// unique_ptr needs complete types to delete them.
ClipboardTabViewModel::~ClipboardTabViewModel() = default;

void ClipboardTabViewModel::readSettings()
{
    // Only these three settings concern the tab; the others change nothing here.
    const SettingsState& settings = m_in.settings.state();
    if (settings.shortenIp != m_shortenIp) {
        m_shortenIp = settings.shortenIp;
        emit shortenIpChanged();
    }
    // Past this point at least one filter has changed, so the lists are derived again; a change of
    // address shortening alone never gets that far.
    if (settings.hideUnpaired == m_hideUnpaired && settings.hideDeviceTypes == m_hideDeviceTypes) return;
    m_hideUnpaired = settings.hideUnpaired;
    if (settings.hideDeviceTypes != m_hideDeviceTypes) {
        m_hideDeviceTypes = settings.hideDeviceTypes;
        QList<int> hidden;
        for (DeviceType type : hiddenDeviceTypesFromBits(m_hideDeviceTypes))
            hidden << static_cast<int>(type);
        m_hiddenTypes = hidden;
        emit hiddenDeviceTypesChanged();
    }
    rebuildLists();
}

void ClipboardTabViewModel::readScanning()
{
    const bool scanning = m_in.nearbyDevices.state().scanningNow;
    if (scanning == m_scanningNow) return;
    m_scanningNow = scanning;
    emit scanningNowChanged();
    // With devices listed, the placeholder's visibility depends on the scanning flag alone, so it
    // must follow each change.
    updatePlaceholder();
}

void ClipboardTabViewModel::serverChanged()
{
    // Only the receive session matters to the cards.
    const auto& server = m_in.server.state();
    // A null server state counts as no session, which clears any receive progress from the cards.
    std::optional<ReceiveSessionState> session = server ? server->session : std::nullopt;
    if (session == *m_receiveSession) return;
    *m_receiveSession = std::move(session);
    rebuildProgress();
}

// The derived lists are stored first, because both calls after that read m_devices.
void ClipboardTabViewModel::rebuildLists()
{
    ClipboardTabDevices next = deriveClipboardTabDevices(m_in.nearbyDevices.state().devices, m_in.favorites.state(),
                                                         m_hideUnpaired, m_hideDeviceTypes);
    *m_devices = std::move(next);
    rebuildProgress();
    updatePlaceholder();
}

void ClipboardTabViewModel::rebuildProgress()
{
    const TransferProgressNotifier& progress = m_in.progress;
    const FileProgress fileProgress = [&progress](const QString& sessionId, const QString& fileId) {
        // A file without recorded progress counts as 0, so it still takes part in the card's
        // fraction.
        return progress.progressOf(sessionId, fileId).value_or(0.0);
    };
    const auto rowsOf = [&](const std::vector<Device>& devices) {
        std::vector<DeviceRow> rows;
        rows.reserve(devices.size());
        for (const Device& device : devices) {
            // Favourites are matched by fingerprint, transfers by IP address. A device without a
            // favourite is passed on as a null pointer.
            const FavoriteDevice* favorite = findFavorite(m_in.favorites.state(), device.fingerprint);
            rows.push_back(DeviceRow{device, peerNameForDisplay(deviceDisplayName(device, favorite)),
                                     isPairedFavorite(favorite),
                                     receiveProgressFor(*m_receiveSession, device.ip, fileProgress),
                                     sendProgressFor(m_in.sendSessions.state(), device.ip, fileProgress)});
        }
        return rows;
    };
    m_visible->setRows(rowsOf(m_devices->visible));
    m_other->setRows(rowsOf(m_devices->other));
}

// Calls made within one event loop turn all compare with the same last count, since the zero timer
// stores the new one only afterwards. The timer has this object as its context, so it is dropped
// if the view model goes first.
void ClipboardTabViewModel::updatePlaceholder()
{
    const int visible = static_cast<int>(m_devices->visible.size());
    const bool hasVisible = visible > 0;
    // An empty list has the placeholder whether or not a scan runs; a filled one keeps it only
    // during a scan.
    const bool show = hasVisible ? m_scanningNow : true;
    // Animated only while devices were listed in the last frame and still are: the list turning
    // from empty to filled (or back) switches at once.
    const bool animate = hasVisible && m_lastVisibleCount > 0;
    // Announced before the visibility, so a view reacting to the latter already knows whether to
    // animate. Going from 0 to 2 devices with no scan running gives animate false and show false:
    // the placeholder disappears at once.
    if (animate != m_animatePlaceholder) {
        m_animatePlaceholder = animate;
        emit animatePlaceholderChanged();
    }
    if (show != m_showPlaceholder) {
        m_showPlaceholder = show;
        emit showPlaceholderChanged();
    }
    // What this frame shows becomes the last frame's count once it is drawn.
    QTimer::singleShot(0, this, [this, visible] { m_lastVisibleCount = visible; });
}

void ClipboardTabViewModel::setCardExpanded(bool expanded)
{
    if (expanded == m_cardExpanded) return;
    m_cardExpanded = expanded;
    emit cardExpandedChanged();
}

void ClipboardTabViewModel::tabOpened()
{
    // A scroll still pending from the previous opening would otherwise move the new list.
    m_scrollTimer.cancel();
    m_quickScanDone = false;
    if (m_otherDevicesExpanded) {
        m_otherDevicesExpanded = false;
        emit otherDevicesExpandedChanged();
    }
    setCardExpanded(false);
    if (m_busy) clearBusy();
    // A new tab has drawn nothing yet.
    m_lastVisibleCount = 0;
    // Run after the count is zeroed, so this pass always turns the animation off.
    updatePlaceholder();
}

void ClipboardTabViewModel::firstFrame()
{
    if (m_quickScanDone) return;
    // Set before the scan starts, so a repeated call cannot start a second one.
    m_quickScanDone = true;
    if (m_services.quickScanIfIdle) startAction(m_services.quickScanIfIdle(), QStringLiteral("quick scan"));
}

// Searches the current lists and returns a copy. A device that has left them since the card was
// drawn gives nullopt, and the callers then do nothing.
std::optional<Device> ClipboardTabViewModel::deviceAt(const QString& ip) const
{
    for (const auto* list : {&m_devices->visible, &m_devices->other})
        for (const Device& device : *list)
            if (device.ip == ip) return device;
    return std::nullopt;
}

void ClipboardTabViewModel::startAction(QCoro::Task<> task, const QString& what)
{
    startDetached(std::move(task), what, logger());
}

void ClipboardTabViewModel::requestClipboard(const QString& ip)
{
    std::optional<Device> device = deviceAt(ip);
    // The operation takes its device by value, so a list rebuilt while it runs does not affect it.
    if (device && m_services.requestCopy) startAction(m_services.requestCopy(*device), QStringLiteral("copy request"));
}

void ClipboardTabViewModel::sendClipboard(const QString& ip)
{
    std::optional<Device> device = deviceAt(ip);
    if (device && m_services.sendClipboard) startAction(m_services.sendClipboard(*device), QStringLiteral("paste"));
}

void ClipboardTabViewModel::toggleShortenIp()
{
    // m_shortenIp is not touched here; it follows when the settings notifier reports the change to
    // readSettings.
    startAction(m_in.settings.setShortenIp(!m_shortenIp), QStringLiteral("shorten addresses"));
}

void ClipboardTabViewModel::setHiddenDeviceTypes(const QList<int>& types)
{
    // The list replaces the whole filter, so an empty one hides no type. Indexes outside
    // kAllDeviceTypes are dropped. readSettings publishes enum values while this reads positions,
    // so the two numberings must agree.
    std::vector<DeviceType> hidden;
    for (int index : types)
        if (index >= 0 && index < static_cast<int>(kAllDeviceTypes.size()))
            hidden.push_back(kAllDeviceTypes[static_cast<std::size_t>(index)]);
    startAction(m_in.settings.setHiddenDeviceTypes(std::move(hidden)), QStringLiteral("device type filter"));
}

void ClipboardTabViewModel::rescan()
{
    if (m_services.runForcedSmartScan) startAction(m_services.runForcedSmartScan(), QStringLiteral("rescan"));
}

void ClipboardTabViewModel::refresh()
{
    // This guard holds because runRefresh sets the flag before it first suspends. A direct call to
    // runRefresh bypasses it.
    if (m_refreshing) return;
    startAction(runRefresh(), QStringLiteral("refresh"));
}

QCoro::Task<> ClipboardTabViewModel::runRefresh()
{
    // Taken while the object surely exists. The view model may be destroyed during either await,
    // so until the check below only locals and the logger are used.
    const LifetimeRef alive = m_lifetime.ref();
    m_refreshing = true;
    emit refreshingChanged();
    // Both start now and run side by side; tasks begin as soon as they are made.
    std::optional<QCoro::Task<>> scan;
    std::optional<QCoro::Task<>> clipboard;
    if (m_services.runForcedSmartScan) scan.emplace(m_services.runForcedSmartScan());
    if (m_services.refreshClipboard) clipboard.emplace(m_services.refreshClipboard());
    // Each task has its own try block: a failed scan must not skip waiting for the clipboard read,
    // nor leave the refreshing flag set.
    try {
        if (scan) co_await std::move(*scan);
    } catch (const std::exception& error) {
        logger().warning(QStringLiteral("Refresh: the scan failed: %1").arg(QString::fromUtf8(error.what())));
    }
    try {
        if (clipboard) co_await std::move(*clipboard);
    } catch (const std::exception& error) {
        logger().warning(
            QStringLiteral("Refresh: reading the clipboard failed: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!alive) co_return;
    m_refreshing = false;
    emit refreshingChanged();
}

void ClipboardTabViewModel::toggleOtherDevices()
{
    m_otherDevicesExpanded = !m_otherDevicesExpanded;
    emit otherDevicesExpandedChanged();
    if (!m_otherDevicesExpanded) {
        m_scrollTimer.cancel();
        return;
    }
    // The delay gives the opened section time to take its place before the view scrolls; closing
    // it within those 200 ms cancels the scroll.
    m_scrollTimer = m_in.time.singleShot(kScrollToOtherDevicesDelay, [this] { emit scrollToEndRequested(); });
}

void ClipboardTabViewModel::openHelp()
{
    // A link that does not open is ignored.
    if (m_services.openUrl) m_services.openUrl(helpUrl());
}

void ClipboardTabViewModel::markBusy()
{
    // A flag and not a counter: after two marks, a single clear ends the busy state.
    if (m_busy) return;
    m_busy = true;
    emit busyChanged();
}

void ClipboardTabViewModel::clearBusy()
{
    if (!m_busy) return;
    m_busy = false;
    emit busyChanged();
}

} // namespace loomtide
