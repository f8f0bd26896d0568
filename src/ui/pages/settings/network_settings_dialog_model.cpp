/*
 * Holds the texts and check marks of the network dialog and writes them to the settings one field
 * after another. The constructor fills them from the stored state; save() runs saveAwaited(),
 * which parses the texts, stores the fields and returns the port that closeRequested then carries.
 * m_saving makes save() ignore a call while another runs, and m_shown, cleared by closed(), stops
 * the writes still to come.
 */
#include "network_settings_dialog_model.h"

#include "core/model/protocol.h"
#include "core/store/app_settings_notifier.h"
#include "core/util/ui_services.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"
#include "network/discovery/scan_range.h"

namespace loomtide {

namespace {

// Gives none for text that is not a number and for values outside 1..65535, so "abc", "0" and
// "65536" are all refused before the cast to int.
std::optional<int> parsePort(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (!ok || value < 1 || value > 65535) return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

// Bad input is replaced, not reported: an invalid port becomes the default one, and an invalid
// multicast port becomes none. "group:5000" gives "group" and 5000, while "group" and "group:x"
// give no multicast port. Text after a second ":" is ignored.
NetworkFields parseNetworkFields(const QString& portText, const QString& groupText, const QString& rangeText)
{
    NetworkFields fields;
    fields.port = parsePort(portText.trimmed()).value_or(kDefaultPort);
    const QStringList parts = groupText.trimmed().split(QLatin1Char(':'));
    fields.group = parts.value(0);
    if (parts.size() >= 2) fields.multicastPort = parsePort(parts.at(1));
    fields.range = rangeText.trimmed();
    return fields;
}

NetworkSettingsDialogModel::NetworkSettingsDialogModel(AppSettingsNotifier& settings, UiServices& ui,
                                                       FirewallRules firewall, QObject* parent)
    : QObject(parent), m_settings(settings), m_ui(ui), m_firewall(std::move(firewall))
{
    const SettingsState& state = settings.state();
    m_portText = QString::number(state.port);
    // Joined with ":" because parseNetworkFields splits there. Without a stored port no colon is
    // added, so the port reads back as none.
    m_groupText = state.multicastPort ? state.multicastGroup + QLatin1Char(':') + QString::number(*state.multicastPort)
                                      : state.multicastGroup;
    m_rangeText = state.scanIpRange.value_or(QString());
    m_multicastScan = state.multicastScan;
    m_mdnsScan = state.mdnsScan;
    m_fullNetScan = state.fullNetScan;
}

// The signal is sent after all three assignments, so a listener never sees a mix of old and new
// texts.
void NetworkSettingsDialogModel::setTexts(QString port, QString group, QString range)
{
    m_portText = std::move(port);
    m_groupText = std::move(group);
    m_rangeText = std::move(range);
    emit fieldsChanged();
}

void NetworkSettingsDialogModel::setChecks(bool multicast, bool mdns, bool scan)
{
    m_multicastScan = multicast;
    m_mdnsScan = mdns;
    m_fullNetScan = scan;
    emit fieldsChanged();
}

void NetworkSettingsDialogModel::save()
{
    if (m_saving) return;
    startDetached(
        [](NetworkSettingsDialogModel* self, LifetimeRef alive) -> QCoro::Task<> {
            // saveAwaited() runs up to its first wait as soon as it is called, so m_saving is
            // already set when save() returns.
            const int port = co_await self->saveAwaited();
            if (alive && self->m_shown) emit self->closeRequested(port);
        }(this, m_lifetime.ref()),
        QStringLiteral("Network settings save"));
}

QCoro::Task<int> NetworkSettingsDialogModel::saveAwaited()
{
    const LifetimeRef alive = m_lifetime.ref();
    m_saving = true;
    // Texts and check marks are copied before the first wait, so edits made during the save do not
    // mix into it.
    const NetworkFields fields = parseNetworkFields(m_portText, m_groupText, m_rangeText);
    const bool multicast = m_multicastScan;
    const bool mdns = m_mdnsScan;
    const bool scan = m_fullNetScan;
    AppSettingsNotifier& settings = m_settings;
    // Each field is stored only while the dialog is still there.
    const auto shown = [&] { return alive && m_shown; };
    // shown() tests alive first, so m_shown is not read once the model is gone. It is asked again
    // before each write because the dialog can close during the one before.
    if (shown()) co_await settings.setPort(fields.port);
    if (shown()) co_await settings.setMulticastGroup(fields.group);
    if (shown()) co_await settings.setMulticastPort(fields.multicastPort);
    if (shown()) co_await settings.setMulticastScan(multicast);
    if (shown()) co_await settings.setMdnsScan(mdns);
    if (shown()) co_await settings.setFullNetScan(scan);
    // The range is checked last, so a bad one leaves the other fields stored and the old range in
    // place. An empty text is not an error: it stores none, which clears the range.
    if (!fields.range.isEmpty() && parseIpRange(fields.range).size() != 2) {
        m_ui.showErrorSnackBar(catalog().errors()->invalidIpRange());
    } else if (shown()) {
        // Named first: g++ 12 mishandles a conditional temporary inside co_await.
        std::optional<QString> range;
        if (!fields.range.isEmpty()) range = fields.range;
        co_await settings.setScanIpRange(range);
    }
    if (alive) m_saving = false;
    // The parsed port is returned after a refused range too, so the dialog still closes.
    co_return fields.port;
}

void NetworkSettingsDialogModel::updateFirewallRules()
{
    if (!m_firewall) return;
    startDetached(m_firewall(m_portText, m_groupText), QStringLiteral("Firewall rules"));
}

// A write already begun goes on; shown() is false from the next one.
void NetworkSettingsDialogModel::closed()
{
    m_shown = false;
}

} // namespace loomtide
