#pragma once

#include "core/util/async.h"
#include "core/util/time_source.h"
#include "ui/pages/clipboard/device_list_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

namespace loomtide {

class AppSettingsNotifier;
class ClipboardStateNotifier;
class DiscoveryController;
class FavoritesNotifier;
class NearbyDevicesNotifier;
class SendSessionsNotifier;
class ServerNotifier;
class TransferProgressNotifier;
struct ClipboardTabDevices;
struct Device;
struct ReceiveSessionState;

// The clipboard tab: the nearby devices split into the main list and the other devices, favourites
// first, with each card's name, pairing and transfer progress; the tab's own state (the other
// devices opened, the placeholder, pull to refresh); and the actions of its cards and header.
// It changes the program's state only through the operations it is given.
class ClipboardTabViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window makes the clipboard tab's view model")
    Q_PROPERTY(loomtide::DeviceListModel* visibleDevices READ visibleDevices CONSTANT)
    Q_PROPERTY(loomtide::DeviceListModel* otherDevices READ otherDevices CONSTANT)
    Q_PROPERTY(bool shortenIp READ shortenIp NOTIFY shortenIpChanged)
    Q_PROPERTY(bool scanningNow READ scanningNow NOTIFY scanningNowChanged)
    // Indexes of the device types whose bit is set, in type order.
    Q_PROPERTY(QList<int> hiddenDeviceTypes READ hiddenDeviceTypes NOTIFY hiddenDeviceTypesChanged)
    // Whether the placeholder card shows, and whether its coming and going is animated.
    Q_PROPERTY(bool showPlaceholder READ showPlaceholder NOTIFY showPlaceholderChanged)
    Q_PROPERTY(bool animatePlaceholder READ animatePlaceholder NOTIFY animatePlaceholderChanged)
    Q_PROPERTY(bool otherDevicesExpanded READ otherDevicesExpanded NOTIFY otherDevicesExpandedChanged)
    Q_PROPERTY(bool cardExpanded READ cardExpanded WRITE setCardExpanded NOTIFY cardExpandedChanged)
    // A cropped image is being written to the clipboard.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // Pull to refresh runs.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY refreshingChanged)
    Q_PROPERTY(QUrl helpUrl READ helpUrl CONSTANT)
public:
    // The state the tab reads.
    struct Inputs {
        NearbyDevicesNotifier& nearbyDevices;
        FavoritesNotifier& favorites;
        AppSettingsNotifier& settings;
        ServerNotifier& server;
        SendSessionsNotifier& sendSessions;
        TransferProgressNotifier& progress;
        TimeSource& time;
    };
    // The operations it starts; each reports its own outcome.
    struct Services {
        // Fetch the device's clipboard (pairing first when it is not paired).
        std::function<QCoro::Task<>(Device)> requestCopy;
        // Send this device's clipboard (pairing first when it is not paired).
        std::function<QCoro::Task<>(Device)> sendClipboard;
        std::function<QCoro::Task<>()> runForcedSmartScan;
        std::function<QCoro::Task<>()> refreshClipboard;
        std::function<QCoro::Task<>()> quickScanIfIdle;
        // Opens a web address outside the app; false when it could not.
        std::function<bool(QUrl)> openUrl;
    };

    // Where "Need help?" leads.
    static QUrl defaultHelpUrl();
    // How long after opening the other devices the list scrolls to its end.
    static constexpr Millis kScrollToOtherDevicesDelay{200};

    // The real operations over the program's state.
    static Services servicesFor(SendSessionsNotifier& sendSessions, FavoritesNotifier& favorites,
                                ClipboardStateNotifier& clipboard, DiscoveryController& discovery);

    ClipboardTabViewModel(Inputs inputs, Services services, QObject* parent = nullptr);
    ~ClipboardTabViewModel() override;

    DeviceListModel* visibleDevices() const { return m_visible.get(); }
    DeviceListModel* otherDevices() const { return m_other.get(); }
    bool shortenIp() const { return m_shortenIp; }
    bool scanningNow() const { return m_scanningNow; }
    QList<int> hiddenDeviceTypes() const { return m_hiddenTypes; }
    bool showPlaceholder() const { return m_showPlaceholder; }
    bool animatePlaceholder() const { return m_animatePlaceholder; }
    bool otherDevicesExpanded() const { return m_otherDevicesExpanded; }
    bool cardExpanded() const { return m_cardExpanded; }
    void setCardExpanded(bool expanded);
    bool busy() const { return m_busy; }
    bool refreshing() const { return m_refreshing; }
    QUrl helpUrl() const { return defaultHelpUrl(); }

    // The tab was made afresh: its state starts over.
    Q_INVOKABLE void tabOpened();
    // After the tab's first frame: a quick scan unless a smart scan runs, once per opening.
    Q_INVOKABLE void firstFrame();
    // The cards' buttons, by the device's address.
    Q_INVOKABLE void requestClipboard(const QString& ip);
    Q_INVOKABLE void sendClipboard(const QString& ip);
    // A tap on an address: every card switches between "#last" and the full address.
    Q_INVOKABLE void toggleShortenIp();
    // The filter menu's whole list of hidden type indexes.
    Q_INVOKABLE void setHiddenDeviceTypes(const QList<int>& types);
    Q_INVOKABLE void rescan();
    // Pull to refresh: a forced scan and a clipboard read together; `refreshing` until both end.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void toggleOtherDevices();
    Q_INVOKABLE void openHelp();
    // The crop flow's busy mark.
    Q_INVOKABLE void markBusy();
    Q_INVOKABLE void clearBusy();

    // The awaitable forms.
    QCoro::Task<> runRefresh();

signals:
    void shortenIpChanged();
    void scanningNowChanged();
    void hiddenDeviceTypesChanged();
    void showPlaceholderChanged();
    void animatePlaceholderChanged();
    void otherDevicesExpandedChanged();
    void cardExpandedChanged();
    void busyChanged();
    void refreshingChanged();
    // The list should scroll to its end, so the opened other devices come into view.
    void scrollToEndRequested();

private:
    void rebuildLists();
    void rebuildProgress();
    void readSettings();
    void readScanning();
    void serverChanged();
    void updatePlaceholder();
    std::optional<Device> deviceAt(const QString& ip) const;
    void startAction(QCoro::Task<> task, const QString& what);

    Inputs m_in;
    Services m_services;
    std::unique_ptr<DeviceListModel> m_visible;
    std::unique_ptr<DeviceListModel> m_other;
    std::unique_ptr<ClipboardTabDevices> m_devices;
    std::unique_ptr<std::optional<ReceiveSessionState>> m_receiveSession;
    bool m_shortenIp = false;
    bool m_hideUnpaired = false;
    int m_hideDeviceTypes = 0;
    bool m_scanningNow = false;
    QList<int> m_hiddenTypes;
    bool m_showPlaceholder = true;
    bool m_animatePlaceholder = false;
    // Visible devices as of the last frame drawn.
    int m_lastVisibleCount = 0;
    bool m_otherDevicesExpanded = false;
    bool m_cardExpanded = false;
    bool m_busy = false;
    bool m_refreshing = false;
    bool m_quickScanDone = false;
    TimerHandle m_scrollTimer;
    Lifetime m_lifetime;
};

} // namespace loomtide
