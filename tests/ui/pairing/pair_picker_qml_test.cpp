/*
 * Puts the pair picker in a test scene over a model fed from in-memory services, and checks what
 * its list builds. One test publishes device states through a notifier and counts the rows made
 * before an arrival, after it and at the list's end, where clicking the look-up row must pop the
 * dialog. The other starts with no devices and expects a text instead of rows.
 */
#include "../dialogs/dialog_scene.h"
#include "pairing_test_support.h"

#include "core/model/nearby_devices_state.h"
#include "core/util/state_notifier.h"
#include "run_task.h"
#include "ui/pages/pairing/pair_device_picker_model.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// The pair picker over hundreds of unpaired devices: its list makes only the rows in and near its
// view, a device that arrives is one more row, and the look-up row waits at the list's end.
TEST(PairPickerQmlTest, HundredsOfCandidatesMakeOnlyTheRowsInView)
{
    // The services keep a reference and pointers to these locals, so they are declared first and
    // outlive the model and the scene.
    StateNotifier<NearbyDevicesState> nearby;
    MemoryFavorites favorites;
    PairingServices services;
    services.favorites = &favorites.notifier;
    services.nearbyDevices = [&nearby] { return nearby.state(); };
    services.nearbyDevicesSource = &nearby;
    services.smartScan = [](bool) -> QCoro::Task<> { co_return; };
    const auto withDevices = [&](int count) {
        NearbyDevicesState state;
        for (int i = 0; i < count; ++i) {
            const Device d =
                device(QStringLiteral("Device %1").arg(i), QStringLiteral("10.3.%1.%2").arg(i / 200).arg(i % 200 + 1));
            state.devices.insertOrAssign(d.ip, d);
        }
        nearby.setState(state);
    };
    withDevices(300);
    PairDevicePickerModel model(services);

    DialogScene scene("PairDevicePicker { model: pickerModel }", 700, {{"pickerModel", QVariant::fromValue(&model)}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    drainEvents();
    auto* list = scene.findAll("candidateList").value(0);
    ASSERT_TRUE(list);
    EXPECT_LE(scene.root->height(), 700 - 160) << "80 px from the top and bottom of a tall window";
    const auto rows = [&] { return scene.findAll("candidate0").size() + scene.findAll("candidate299").size(); };
    const auto made = [&] {
        int n = 0;
        // Runs to 301 so that candidate300, the later arrival, is counted too.
        for (int i = 0; i < 301; ++i)
            n += static_cast<int>(scene.findAll(QStringLiteral("candidate%1").arg(i)).size());
        return n;
    };
    EXPECT_EQ(rows(), 1) << "the first row, not the last";
    EXPECT_LT(made(), 30);
    EXPECT_FALSE(scene.shown("noCandidates"));

    // Attached after the first fill, so it sees only what the arrival causes; a reset would show
    // that the whole list was replaced instead of one row added.
    QSignalSpy resets(model.candidates(), &QAbstractItemModel::modelReset);
    withDevices(301);
    drainEvents();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(model.candidates()->count(), 301);
    EXPECT_LT(made(), 30);

    // The look-up row comes after 301 candidates, so the view has to be there before the row can
    // be found and clicked.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    ASSERT_TRUE(waitUntil([&] { return scene.shown("lookUpRow") != nullptr; }));
    EXPECT_LT(made(), 30);
    scene.click(scene.shown("lookUpRow"));
    ASSERT_TRUE(scene.popped);
    ASSERT_EQ(scene.popped->count(), 1);
    EXPECT_EQ(scene.popped->at(0).at(0).toString(), QStringLiteral("lookUp"));
}

// Without candidates: the text, the divider and the look-up row, as before.
TEST(PairPickerQmlTest, NoCandidatesShowsTheTextAndTheLookUpRow)
{
    MemoryFavorites favorites;
    PairingServices services;
    services.favorites = &favorites.notifier;
    services.nearbyDevices = [] { return NearbyDevicesState{}; };
    PairDevicePickerModel model(services);
    DialogScene scene("PairDevicePicker { model: pickerModel }", 700, {{"pickerModel", QVariant::fromValue(&model)}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    drainEvents();
    EXPECT_TRUE(scene.shown("noCandidates"));
    EXPECT_TRUE(scene.shown("lookUpRow"));
    EXPECT_FALSE(scene.findAll("candidate0").value(0));
}

} // namespace
} // namespace loomtide::test
