// The clipboard tab in one of its states with made-up devices, light or dark, for review pictures
// (scripts/screenshot --scene clipboard_tab_scene:STATE). Not part of the application.
// Usage: clipboard_tab_scene [--dark] [--rtl] STATE
// States: empty (no devices), scanning (the first scan), devices (two cards, one paired, and a long
// name), push (a push and a fetch in progress), other (the other devices opened), filter (the
// device-type filter menu open, iOS hidden).
#include "../review/review_setup.h"

#include "app/state_container.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"
#include "harness/recording_ui_services.h"
#include "i18n/locale_settings_applier.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"
#include "network/server/server_notifier.h"
#include "network/transfer/transfer_progress_notifier.h"
#include "ui/pages/clipboard/clipboard_tab_view_model.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QTimer>

using namespace loomtide;
using namespace loomtide::review;

namespace {

// Seeds a state container with made-up devices, favourites and transfers, and shows the clipboard
// tab over it in a small QML window. The state name decides which notifiers are filled: nearby
// devices and favourites first, then for push a send session, its progress and a server session.
// The view model is built from those same notifiers and reaches the QML as tabModel. Two states
// need one more step after loading, done by a short timer. Store and settings calls are tasks, and
// the helper here blocks until the result is there, so the seeding runs strictly in order.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    return QCoro::waitFor(std::move(task));
}

// The devices share one port and differ in address, fingerprint, alias and type. The fingerprint
// also ties a device to its favourite.
Device device(const QString& ip, const QString& fingerprint, const QString& alias, DeviceType type)
{
    return Device{ip, 41282, fingerprint, alias, std::nullopt, type};
}

// Copies the identity of a nearby device into a favourite, deriving its ids from the fingerprint:
// aa11 gives id-aa11 and, when paired, pair-aa11. Unpaired favourites keep pairId unset.
FavoriteDevice favorite(const Device& d, bool paired, std::optional<QString> editedAlias = std::nullopt)
{
    FavoriteDevice f;
    f.id = QStringLiteral("id-") + d.fingerprint;
    f.fingerprint = d.fingerprint;
    f.ip = d.ip;
    f.port = d.port;
    f.alias = d.alias;
    f.deviceType = d.deviceType;
    f.editedAlias = std::move(editedAlias);
    if (paired) f.pairId = QStringLiteral("pair-") + d.fingerprint;
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const ReviewOptions review = ReviewOptions::parse(app.arguments(), QStringLiteral("devices"));
    const QString& state = review.state;

    // Declared before the store, so the folder is removed only after the store has been destroyed.
    QTemporaryDir data;
    LocaleSettingsApplier locale;
    PreferencesStore::OpenOptions options;
    options.folder = data.path();
    options.computerName = [] { return QStringLiteral("Desk"); };
    std::unique_ptr<PreferencesStore> store = await(PreferencesStore::open(locale, options));
    followLang();
    RecordingUiServices ui;
    MemoryClipboardAccess clipboard;
    ContainerOverrides overrides;
    // The container receives plain pointers to these locals, which have to outlive it; declaring
    // them earlier ensures that.
    overrides.uiServices = &ui;
    overrides.persistence = store.get();
    overrides.clipboard = &clipboard;
    StateContainer container(std::move(overrides));

    const Device laptop = device("192.168.1.23", "aa11", "Work Laptop", DeviceType::windows);
    const Device phone = device("192.168.1.57", "bb22", "Pixel 8", DeviceType::android);
    const Device mac = device("192.168.1.80", "cc33", "Studio Mac mini in the upstairs office", DeviceType::mac);
    const Device tablet = device("192.168.1.91", "dd44", "iPad", DeviceType::ios);
    // Stays empty for the empty and scanning states, and for an unknown name.
    std::vector<Device> nearby;
    bool scanning = false;
    if (state == QStringLiteral("scanning")) scanning = true;
    if (state == QStringLiteral("devices") || state == QStringLiteral("push") || state == QStringLiteral("other") ||
        state == QStringLiteral("filter")) {
        nearby = {phone, laptop, mac};
        // Laptop and Mac become paired favourites; the phone is nearby without being one, so both
        // kinds of device are present.
        await(container.favorites().dispatch(UpsertFavoriteAction{favorite(laptop, true)}));
        await(container.favorites().dispatch(
            UpsertFavoriteAction{favorite(mac, true, QStringLiteral("Studio Mac mini in the upstairs office"))}));
    }
    if (state == QStringLiteral("filter")) await(container.settings().setHiddenDeviceTypes({DeviceType::ios}));
    // The tablet is nearby while its type, iOS, is hidden. In the filter state the type is hidden
    // as well, but no iOS device is added.
    if (state == QStringLiteral("other")) {
        nearby.push_back(tablet);
        await(container.settings().setHiddenDeviceTypes({DeviceType::ios}));
    }
    NearbyDevicesState nearbyState;
    for (const Device& d : nearby)
        nearbyState.devices.insertOrAssign(d.ip, d);
    nearbyState.scanningNow = scanning;
    container.nearbyDevices().setState(nearbyState);

    if (state == QStringLiteral("push")) {
        // A push to the laptop 42 % through its one file, and a fetch from the Mac just begun.
        SendSessionState push;
        push.sessionId = QStringLiteral("s1");
        push.target = laptop;
        SendingFile file;
        file.file.id = QStringLiteral("f1");
        // 48 shifted left by 20 bits is 50,331,648 bytes, or 48 MiB.
        file.file.size = 48 << 20;
        file.token = QStringLiteral("t1");
        // The key must be the file's own id, since the progress is reported under the same f1.
        push.files.insertOrAssign(file.file.id, file);
        SendSessions sessions;
        sessions.insertOrAssign(push.sessionId, push);
        container.sendSessions().setState(sessions);
        // Session and file id have to match the ones above. The progress is a fraction, so 0.42
        // stands for about 20 of the 48 MiB.
        container.transferProgress().setProgress(QStringLiteral("s1"), QStringLiteral("f1"), 0.42);
        ReceiveSessionState receive;
        receive.sessionId = QStringLiteral("r1");
        // The sender is one of the nearby devices, so the incoming session can be matched to a
        // device that is on the tab.
        receive.sender = mac;
        ServerState server;
        server.alias = QStringLiteral("Desk");
        server.port = 41282;
        server.session = receive;
        container.server().setState(server);
    }

    ClipboardTabViewModel::Inputs inputs{
        container.nearbyDevices(), container.favorites(),        container.settings(), container.server(),
        container.sendSessions(),  container.transferProgress(), container.time()};
    // Destroyed after the scene, which is declared later, and before the container whose notifiers
    // it was built from.
    ClipboardTabViewModel model(inputs, {});

    ReviewScene scene(review.dark);
    scene.setContextProperty(QStringLiteral("tabModel"), QVariant::fromValue(&model));
    scene.setContextProperty(QStringLiteral("sceneRtl"), review.rtl);
    // The names tabModel and sceneRtl must be those of the context properties set above. Mirroring
    // is passed on to the children; without childrenInherit it would stop at the window.
    const bool loaded = scene.loadData(R"(
        import QtQuick
        import QtQuick.Controls.Material
        import Loomtide
        ApplicationWindow {
            width: 520
            height: 820
            visible: true
            title: "Clipboard tab"
            Material.theme: Theme.dark ? Material.Dark : Material.Light
            Material.primary: Theme.primary
            Material.accent: Theme.primary
            color: Theme.surface
            LayoutMirroring.enabled: sceneRtl
            LayoutMirroring.childrenInherit: true
            PageBackground { anchors.fill: parent }
            ClipboardTab { objectName: "clipboardTab"; anchors.fill: parent; model: tabModel }
        }
    )");
    if (!loaded) return 1;
    // Runs once the event loop has started and the tab has had a moment to build. The model is the
    // timer's context, so nothing is called on it after its end.
    if (state == QStringLiteral("other")) QTimer::singleShot(300, &model, [&model] { model.toggleOtherDevices(); });
    if (state == QStringLiteral("filter")) {
        // The menu belongs to the QML, so it is found through the object name of the filter and
        // its menu property. If either is missing, the scene stays up with no menu open.
        QTimer::singleShot(300, &model, [&scene] {
            QObject* filter =
                scene.engine.rootObjects().value(0)->findChild<QObject*>(QStringLiteral("deviceTypeFilter"));
            QObject* menu = filter ? filter->property("menu").value<QObject*>() : nullptr;
            if (menu) QMetaObject::invokeMethod(menu, "open");
        });
    }
    return app.exec();
}
