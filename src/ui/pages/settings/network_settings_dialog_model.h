#pragma once

#include "core/util/async.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace loomtide {

class AppSettingsNotifier;
class UiServices;

// What the network dialog stores for its three texts.
struct NetworkFields {
    int port = 0;
    QString group;
    std::optional<int> multicastPort;
    QString range;
};
// Port: 41282 unless 1..65535; group: the text before the first ":", the multicast port after it
// when that is a port; range: trimmed.
NetworkFields parseNetworkFields(const QString& portText, const QString& groupText, const QString& rangeText);

// The port and discovery dialog's state: three texts and three check marks, filled from the
// settings when it opens. save() stores every field and asks the dialog to close with the port.
class NetworkSettingsDialogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The settings page makes the network dialog's model")
    Q_PROPERTY(QString portText MEMBER m_portText NOTIFY fieldsChanged)
    Q_PROPERTY(QString groupText MEMBER m_groupText NOTIFY fieldsChanged)
    Q_PROPERTY(QString rangeText MEMBER m_rangeText NOTIFY fieldsChanged)
    Q_PROPERTY(bool multicastScan MEMBER m_multicastScan NOTIFY fieldsChanged)
    Q_PROPERTY(bool mdnsScan MEMBER m_mdnsScan NOTIFY fieldsChanged)
    Q_PROPERTY(bool fullNetScan MEMBER m_fullNetScan NOTIFY fieldsChanged)
public:
    using FirewallRules = std::function<QCoro::Task<>(QString portText, QString groupText)>;

    NetworkSettingsDialogModel(AppSettingsNotifier& settings, UiServices& ui, FirewallRules firewall,
                               QObject* parent = nullptr);

    QString portText() const { return m_portText; }
    QString groupText() const { return m_groupText; }
    QString rangeText() const { return m_rangeText; }
    bool multicastScan() const { return m_multicastScan; }
    bool mdnsScan() const { return m_mdnsScan; }
    bool fullNetScan() const { return m_fullNetScan; }
    void setTexts(QString port, QString group, QString range);
    void setChecks(bool multicast, bool mdns, bool scan);

    // OK or Enter in a field; a second save while one runs is ignored.
    Q_INVOKABLE void save();
    // The title's link, with the texts as they stand (saved or not).
    Q_INVOKABLE void updateFirewallRules();
    // The dialog is off the screen: what still runs stores nothing more.
    Q_INVOKABLE void closed();

    // Completes once stored; the port the dialog closes with.
    QCoro::Task<int> saveAwaited();

signals:
    void fieldsChanged();
    // The dialog closes with this port.
    void closeRequested(int port);

private:
    AppSettingsNotifier& m_settings;
    UiServices& m_ui;
    FirewallRules m_firewall;
    QString m_portText;
    QString m_groupText;
    QString m_rangeText;
    bool m_multicastScan = true;
    bool m_mdnsScan = true;
    bool m_fullNetScan = true;
    bool m_saving = false;
    bool m_shown = true;
    Lifetime m_lifetime;
};

} // namespace loomtide
