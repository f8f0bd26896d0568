/*
 * Builds a tab view model on the container's notifiers and the test clock, with callbacks that
 * write to counters and lists instead of reaching a network, clipboard or browser. A test changes
 * the container's state through the helpers, calls the model or clicks its view, then reads the
 * records. Refreshes stay open until both gates are answered.
 */
#pragma once

#include "../home/home_fixture.h"

#include "core/util/async.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"
#include "network/transfer/transfer_progress_notifier.h"
#include "ui/pages/clipboard/clipboard_tab_view_model.h"
#include "ui/pages/clipboard/device_list_model.h"

namespace loomtide::test {

// The clipboard tab's view model over a real container; its operations are recorded, and the two
// parts of a refresh wait until the test lets them finish.
class ClipboardTabFixture : public HomeFixture {
public:
    ClipboardTabFixture()
    {
        ClipboardTabViewModel::Inputs inputs{container->nearbyDevices(),
                                             container->favorites(),
                                             container->settings(),
                                             container->server(),
                                             container->sendSessions(),
                                             container->transferProgress(),
                                             time};
        ClipboardTabViewModel::Services services;
        services.requestCopy = [this](Device d) -> QCoro::Task<> {
            copies << d.ip;
            co_return;
        };
        services.sendClipboard = [this](Device d) -> QCoro::Task<> {
            pastes << d.ip;
            co_return;
        };
        services.runForcedSmartScan = [this]() -> QCoro::Task<> {
            ++forcedScans;
            // The wait holds its own copy, which shares its state with the member: answering
            // scanGate ends it, while assigning a fresh gate for the next refresh leaves it alone.
            OneShot<bool> gate = scanGate;
            co_await gate.wait();
        };
        services.refreshClipboard = [this]() -> QCoro::Task<> {
            ++clipboardReads;
            OneShot<bool> gate = clipboardGate;
            co_await gate.wait();
        };
        services.quickScanIfIdle = [this]() -> QCoro::Task<> {
            ++quickScans;
            co_return;
        };
        services.openUrl = [this](QUrl url) {
            opened << url;
            // Reports that the link did not open, so tests also cover the model ignoring that
            // result.
            return false;
        };
        model = std::make_unique<ClipboardTabViewModel>(inputs, std::move(services));
    }
    // The model goes first, while the records its callbacks write to and the container it reads
    // still exist.
    ~ClipboardTabFixture() override { model.reset(); }

    static Device device(const QString& ip, const QString& fingerprint, const QString& alias = {},
                         DeviceType type = DeviceType::linux)
    {
        return Device{ip,           41282, fingerprint, alias.isEmpty() ? QStringLiteral("Peer ") + ip : alias,
                      std::nullopt, type};
    }
    // Replaces the whole list and the scanning flag in one state change; leaving out the flag also
    // ends a running scan.
    void setDevices(const std::vector<Device>& devices, bool scanning = false)
    {
        NearbyDevicesState state = container->nearbyDevices().state();
        state.devices = {};
        for (const Device& d : devices)
            state.devices.insertOrAssign(d.ip, d);
        state.scanningNow = scanning;
        container->nearbyDevices().setState(std::move(state));
    }
    // Keeps the listed devices, so a test can start or end a scan while they stay listed.
    void setScanning(bool scanning)
    {
        NearbyDevicesState state = container->nearbyDevices().state();
        state.scanningNow = scanning;
        container->nearbyDevices().setState(std::move(state));
    }
    // Matches a listed device by fingerprint, not address: "b" with paired set gives "id-b" and
    // "pair-b".
    void addFavorite(const QString& fingerprint, bool paired, const QString& alias = QStringLiteral("Fav"))
    {
        FavoriteDevice f;
        f.id = QStringLiteral("id-") + fingerprint;
        f.fingerprint = fingerprint;
        f.alias = alias;
        if (paired) f.pairId = QStringLiteral("pair-") + fingerprint;
        runTask(container->favorites().dispatch(UpsertFavoriteAction{f}));
    }
    // Addresses in row order, so a comparison checks sorting as well as filtering.
    QStringList visibleIps() const
    {
        QStringList ips;
        for (int i = 0; i < model->visibleDevices()->count(); ++i)
            ips << model->visibleDevices()->get(i).value("ip").toString();
        return ips;
    }

    // Once answered, a gate needs replacing with a fresh one before it can hold another refresh.
    OneShot<bool> scanGate;
    OneShot<bool> clipboardGate;
    int forcedScans = 0;
    int clipboardReads = 0;
    int quickScans = 0;
    QStringList copies;
    QStringList pastes;
    QList<QUrl> opened;
    std::unique_ptr<ClipboardTabViewModel> model;
};

} // namespace loomtide::test
