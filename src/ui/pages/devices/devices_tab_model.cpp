/*
 * Backs the devices tab: it turns the favourites into rows for QML and runs the rename, edit,
 * unpair and reorder flows as coroutines. The invokable methods start these flows detached, so QML
 * does not wait for them. A flow that needs an answer copies what it works on, awaits a dialog and
 * then changes the stored state through the injected services. The model does not update its rows
 * itself: the notifiers' change signals are passed on, and QML reads the properties again.
 */
#include "ui/pages/devices/devices_tab_model.h"

#include "core/util/log.h"
#include "core/util/peer_name.h"
#include "core/util/state_notifier.h"
#include "i18n/locale_settings.h"
#include "network/pairing/favorites_notifier.h"
#include "ui/pages/pairing/pairing_rules.h"

namespace loomtide {

namespace {
const Logger& log()
{
    static const Logger logger = Logger::get(QStringLiteral("DevicesTab"));
    return logger;
}
} // namespace

DevicesTabModel::DevicesTabModel(Services services, QObject* parent) : QObject(parent), m_services(std::move(services))
{
    // Signal to signal: the notifier's change directly raises the property's NOTIFY signal. Null
    // sources are skipped, so a partly filled Services still works here.
    if (m_services.favorites)
        connect(m_services.favorites, &StateNotifierBase::changed, this, &DevicesTabModel::favoritesChanged);
    for (StateNotifierBase* source : m_services.ownDeviceSources)
        if (source) connect(source, &StateNotifierBase::changed, this, &DevicesTabModel::ownDeviceChanged);
}

DevicesTabModel::~DevicesTabModel() = default;

QVariantList DevicesTabModel::favorites() const
{
    QVariantList out;
    if (!m_services.favorites) return out;
    for (const FavoriteDevice& favorite : m_services.favorites->state())
        out.append(favoriteRow(favorite));
    return out;
}

QString DevicesTabModel::ownAlias() const
{
    return m_services.ownDevice ? m_services.ownDevice().alias : QStringLiteral("-");
}

std::optional<FavoriteDevice> DevicesTabModel::favoriteAt(int index) const
{
    if (!m_services.favorites) return std::nullopt;
    const auto& list = m_services.favorites->state();
    // Checked while still an int, since a negative index would become a huge size_t in the cast
    // below.
    if (index < 0 || index >= static_cast<int>(list.size())) return std::nullopt;
    return list[static_cast<std::size_t>(index)];
}

int DevicesTabModel::reorderTarget(int from, int to)
{
    // The namespace must be spelled out: the bare name would find this method and recurse without
    // end.
    return loomtide::reorderTarget(from, to);
}

void DevicesTabModel::rename()
{
    startDetached(renameThisDevice(), QStringLiteral("rename this device"));
}

void DevicesTabModel::edit(int index)
{
    startDetached(editFavorite(index), QStringLiteral("edit paired device"));
}

void DevicesTabModel::unpair(int index)
{
    startDetached(unpairFavorite(index), QStringLiteral("unpair device"));
}

void DevicesTabModel::move(int from, int to)
{
    startDetached(moveFavorite(from, to), QStringLiteral("reorder devices"));
}

void DevicesTabModel::openPicker()
{
    if (m_services.openPicker) startDetached(m_services.openPicker(), QStringLiteral("pair device picker"));
}

QCoro::Task<> DevicesTabModel::renameThisDevice()
{
    if (!m_services.settings || !m_services.askText) co_return;
    // Taken before the first wait, because the model may be destroyed while the dialog is open.
    // After the wait it is tested first, before members are touched.
    const LifetimeRef alive = m_lifetime.ref();
    const SettingsState settings = m_services.settings();
    const QString title = catalog().settings()->deviceName();
    const std::optional<QString> answer = co_await m_services.askText(title, settings.deviceName);
    // Cancelling, an empty text or the name already in use ends the flow here, so the server is
    // not restarted for nothing.
    if (!alive || !answer || answer->isEmpty() || *answer == settings.deviceName) co_return;
    co_await m_services.setDeviceName(*answer);
    std::optional<ServerState> state;
    try {
        state = co_await m_services.restartWith(*answer, settings.port);
    } catch (const std::exception& e) {
        // The new name stays stored; the rest of the rename is skipped and nothing is shown.
        log().warning(QStringLiteral("The server did not restart under the new name"), QString::fromUtf8(e.what()));
        co_return;
    }
    if (!alive) co_return;
    // If the settings asked for port 5000 and the server reports 5001, 5001 is stored. Without a
    // state nothing is written back, but the list is still cleared and scanned.
    if (state) {
        // The settings hold what the server really uses.
        co_await m_services.setDeviceName(state->alias);
        co_await m_services.setPort(state->port);
        if (!alive) co_return;
    }
    // Cleared before the scan starts; the other way round could throw away devices the new scan
    // had just found.
    if (m_services.clearDevices) m_services.clearDevices();
    if (m_services.smartScan) startDetached(m_services.smartScan(true), QStringLiteral("scan after rename"));
}

QCoro::Task<> DevicesTabModel::editFavorite(int index)
{
    // Copied before the dialog opens, because the index may point at another favourite once the
    // list changes.
    const std::optional<FavoriteDevice> favorite = favoriteAt(index);
    if (!favorite || !m_services.editFavorite) co_return;
    const LifetimeRef alive = m_lifetime.ref();
    const FavoriteDevice original = *favorite;
    const std::optional<FavoriteDevice> edited = co_await m_services.editFavorite(original);
    if (!alive || !edited || !m_services.favorites) co_return;
    UpsertFavoriteAction upsert{*edited};
    co_await m_services.favorites->dispatch(std::move(upsert));
}

QCoro::Task<> DevicesTabModel::unpairFavorite(int index)
{
    const std::optional<FavoriteDevice> favorite = favoriteAt(index);
    if (!favorite || !m_services.confirm) co_return;
    const LifetimeRef alive = m_lifetime.ref();
    const QString title = catalog().confirmations()->deleteName(peerNameForDisplay(favoriteDisplayName(*favorite)));
    const QString text = catalog().confirmations()->cannotBeUndone();
    const std::optional<bool> ok = co_await m_services.confirm(title, text);
    // Only an explicit true goes on: both false and a dialog closed without an answer compare
    // unequal to true.
    if (!alive || ok != true || !m_services.favorites) co_return;
    // A confirmation that arrives after the user has left the tab removes nothing.
    if (m_services.tabShown && !m_services.tabShown()) co_return;
    // Removed by fingerprint, not by index, so a list reordered during the dialog does not lose
    // the wrong device.
    RemoveFavoriteAction remove{favorite->fingerprint};
    co_await m_services.favorites->dispatch(std::move(remove));
}

QCoro::Task<> DevicesTabModel::moveFavorite(int from, int to)
{
    if (!m_services.favorites) co_return;
    const int count = static_cast<int>(m_services.favorites->state().size());
    // Both are positions in the present list: with 3 favourites, 0 to 2 is accepted and 0 to 3 is
    // dropped. An empty list rejects every move.
    if (from < 0 || from >= count || to < 0 || to >= count) co_return;
    MoveFavoriteAction move{from, to};
    co_await m_services.favorites->dispatch(move);
}

} // namespace loomtide
