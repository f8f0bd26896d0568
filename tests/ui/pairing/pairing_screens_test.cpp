#include "pairing_test_support.h"
#include "run_task.h"

#include "core/util/async.h"
#include "core/util/peer_name.h"
#include "i18n/locale_settings.h"
#include "ui/pages/pairing/add_device_lookup.h"
#include "ui/pages/pairing/paired_device_editor.h"
#include "ui/pages/pairing/pairing_request_model.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// A discovery client that answers from a table and contacts nobody; each request waits until
// released, so a test can close the dialog in between.
struct FakeDiscovery {
    struct Call {
        QString host;
        int port = 0;
    };
    std::vector<Call> calls;
    std::vector<std::optional<Device>> answers;
    std::optional<OneShot<bool>> gate;
    int answered = 0;

    PairingServices services()
    {
        PairingServices s;
        s.port = [] { return 41282; };
        s.requestInfo = [this](QString host, int port) -> QCoro::Task<std::optional<Device>> {
            calls.push_back({host, port});
            const std::size_t index = calls.size() - 1;
            if (gate) co_await gate->wait();
            ++answered;
            co_return index < answers.size() ? answers[index] : std::nullopt;
        };
        return s;
    }
};

// Which texts ask whom: nothing for an empty field, the port setting unless a number follows.
TEST(AddDeviceLookupTest, AsksTheAddressTyped)
{
    const struct {
        const char* text;
        const char* host;
        int port;
    } cases[] = {{"10.0.0.5", "10.0.0.5", 41282},
                 {"10.0.0.5:5000", "10.0.0.5", 5000},
                 {"10.0.0.5:x", "10.0.0.5", 41282},
                 {"host:1:2", "host", 1},
                 {"", nullptr, 0}};
    for (const auto& c : cases) {
        FakeDiscovery discovery;
        const PairingServices services = discovery.services();
        AddDeviceLookup lookup(services);
        runTask(lookup.lookUp(QString::fromUtf8(c.text)));
        if (!c.host) {
            EXPECT_TRUE(discovery.calls.empty()) << c.text;
            EXPECT_FALSE(lookup.failed());
            continue;
        }
        ASSERT_EQ(discovery.calls.size(), 1u) << c.text;
        EXPECT_EQ(discovery.calls[0].host, QString::fromLatin1(c.host));
        EXPECT_EQ(discovery.calls[0].port, c.port) << c.text;
    }
}

// The failure line comes with the first failed look-up and stays through later ones, even a
// successful one's busy time; a found device ends the dialog.
TEST(AddDeviceLookupTest, FailureStaysAndAFoundDeviceCloses)
{
    FakeDiscovery discovery;
    discovery.answers = {std::nullopt, std::nullopt, device(QStringLiteral("Desk"), QStringLiteral("10.0.0.7"))};
    const PairingServices services = discovery.services();
    AddDeviceLookup lookup(services);
    QSignalSpy found(&lookup, &AddDeviceLookup::found);

    runTask(lookup.lookUp(QStringLiteral("10.0.0.5")));
    EXPECT_TRUE(lookup.failed());
    EXPECT_FALSE(lookup.busy());
    runTask(lookup.lookUp(QStringLiteral("10.0.0.6")));
    EXPECT_TRUE(lookup.failed());
    EXPECT_EQ(found.count(), 0);

    runTask(lookup.lookUp(QStringLiteral("10.0.0.7")));
    EXPECT_TRUE(lookup.failed());
    EXPECT_EQ(found.count(), 1);
    ASSERT_TRUE(lookup.device());
    EXPECT_EQ(lookup.device()->alias, QStringLiteral("Desk"));
}

// While busy a second submit asks nobody; a dialog closed during the look-up learns nothing of
// its answer, so no pairing starts.
TEST(AddDeviceLookupTest, BusyAndClosedDialog)
{
    FakeDiscovery discovery;
    discovery.answers = {device(QStringLiteral("Desk"), QStringLiteral("10.0.0.7"))};
    discovery.gate.emplace();
    const PairingServices services = discovery.services();
    AddDeviceLookup lookup(services);
    QSignalSpy found(&lookup, &AddDeviceLookup::found);

    lookup.submit(QStringLiteral("10.0.0.7"));
    ASSERT_TRUE(waitUntil([&] { return lookup.busy(); }));
    lookup.submit(QStringLiteral("10.0.0.8"));
    EXPECT_EQ(discovery.calls.size(), 1u);

    lookup.dispose();
    discovery.gate->answer(true);
    ASSERT_TRUE(waitUntil([&] { return discovery.answered == 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(found.count(), 0);
    EXPECT_FALSE(lookup.device());
}

// The request page's answer goes out once, whichever way the page ends.
struct RequestPageHarness {
    std::vector<bool> answers;
    std::vector<FavoriteDevice> stored;
    int closes = 0;
    QStringList snacks;
    bool failStore = false;
    std::optional<FavoriteDevice> edited;

    PairingRequestModel::Services services()
    {
        PairingRequestModel::Services s;
        s.store = [this](FavoriteDevice f) -> QCoro::Task<> {
            if (failStore) throw std::runtime_error("disk full");
            // Stored before the answer goes out.
            EXPECT_TRUE(answers.empty());
            stored.push_back(std::move(f));
            co_return;
        };
        s.answer = [this](bool approve) { answers.push_back(approve); };
        s.close = [this] { ++closes; };
        s.showInfoSnackBar = [this](QString text) { snacks << text; };
        s.edit = [this](FavoriteDevice shown) -> QCoro::Task<std::optional<FavoriteDevice>> {
            Q_UNUSED(shown);
            co_return edited;
        };
        return s;
    }
};

TEST(PairingRequestModelTest, ApproveDeclineAndLeavingAnswerOnce)
{
    {
        RequestPageHarness h;
        PairingRequestModel page(favorite(QStringLiteral("Phone")), h.services());
        runTask(page.runApprove());
        page.pageClosed(); // the route closing after Approve changes nothing
        page.decline();
        EXPECT_EQ(h.answers, std::vector<bool>{true});
        ASSERT_EQ(h.stored.size(), 1u);
        EXPECT_EQ(h.closes, 1);
        EXPECT_EQ(h.snacks,
                  QStringList{catalog().notifications()->pairedWith(peerNameForDisplay(QStringLiteral("Phone")))});
    }
    {
        RequestPageHarness h;
        PairingRequestModel page(favorite(QStringLiteral("Phone")), h.services());
        page.decline();
        page.pageClosed();
        runTask(page.runApprove());
        EXPECT_EQ(h.answers, std::vector<bool>{false});
        EXPECT_TRUE(h.stored.empty());
        EXPECT_EQ(h.closes, 1);
    }
    {
        // Back button, Escape, a gesture: the route closes without an answer.
        RequestPageHarness h;
        PairingRequestModel page(favorite(QStringLiteral("Phone")), h.services());
        page.pageClosed();
        runTask(page.runApprove());
        EXPECT_EQ(h.answers, std::vector<bool>{false});
        EXPECT_TRUE(h.stored.empty());
        EXPECT_EQ(h.closes, 0);
    }
}

// A favourite that could not be stored gives no answer and keeps the page; leaving then declines.
TEST(PairingRequestModelTest, FailedStoreKeepsThePage)
{
    RequestPageHarness h;
    h.failStore = true;
    PairingRequestModel page(favorite(QStringLiteral("Phone")), h.services());
    runTask(page.runApprove());
    EXPECT_TRUE(h.answers.empty());
    EXPECT_EQ(h.closes, 0);
    EXPECT_FALSE(page.answered());
    page.pageClosed();
    EXPECT_EQ(h.answers, std::vector<bool>{false});
}

// The advanced options change the candidate that Approve stores; Cancel leaves it.
TEST(PairingRequestModelTest, AdvancedOptionsEditTheCandidate)
{
    RequestPageHarness h;
    PairingRequestModel page(favorite(QStringLiteral("Phone")), h.services());
    runTask(page.runAdvanced());
    EXPECT_EQ(page.name(), QStringLiteral("Phone"));

    FavoriteDevice changed = favorite(QStringLiteral("Phone"));
    changed.editedAlias = QStringLiteral("<b>Kid's</b> phone");
    changed.allowPaste = false;
    h.edited = changed;
    runTask(page.runAdvanced());
    EXPECT_EQ(page.name(), QStringLiteral("<b>Kid's</b> phone"));
    runTask(page.runApprove());
    ASSERT_EQ(h.stored.size(), 1u);
    EXPECT_EQ(h.stored[0], changed);
    EXPECT_EQ(h.snacks, QStringList{catalog().notifications()->pairedWith(
                            peerNameForDisplay(QStringLiteral("<b>Kid's</b> phone")))});
}

// Name, permissions and hide flag as the OK button hands them back.
TEST(PairedDeviceEditorTest, ResultOfTheDialog)
{
    FavoriteDevice base = favorite(QStringLiteral("Laptop"));
    base.editedAlias = QStringLiteral("Work");

    {
        // OK without touching anything keeps everything.
        PairedDeviceEditor editor(base);
        EXPECT_EQ(editor.name(), QStringLiteral("Work"));
        EXPECT_TRUE(editor.hasCustomName());
        EXPECT_EQ(editor.result(), base);
    }
    {
        // Blanks only: the device's own name comes back, and the field shows it.
        PairedDeviceEditor editor(base);
        editor.startEditing();
        editor.setFieldText(QStringLiteral("   "));
        editor.finishEditing();
        EXPECT_FALSE(editor.hasCustomName());
        EXPECT_EQ(editor.name(), QStringLiteral("Laptop"));
        EXPECT_EQ(editor.fieldText(), QStringLiteral("Laptop"));
        EXPECT_EQ(editor.result().editedAlias, std::nullopt);
    }
    {
        // OK while still editing takes the field as typed, blanks at the ends included.
        PairedDeviceEditor editor(favorite(QStringLiteral("Laptop")));
        EXPECT_FALSE(editor.hasCustomName());
        editor.startEditing();
        editor.setFieldText(QStringLiteral("  Den PC "));
        editor.setAllowCopy(false);
        editor.setAllowPaste(false);
        editor.setHideDevice(true);
        const FavoriteDevice out = editor.result();
        EXPECT_EQ(out.editedAlias, QStringLiteral("  Den PC "));
        EXPECT_FALSE(out.allowCopy);
        EXPECT_FALSE(out.allowPaste);
        EXPECT_TRUE(out.hideDevice);
        // Everything else is the favourite's.
        EXPECT_EQ(out.id, base.id);
        EXPECT_EQ(out.pairId, base.pairId);
        EXPECT_EQ(out.alias, QStringLiteral("Laptop"));
        EXPECT_EQ(out.deviceType, base.deviceType);
    }
    {
        // Emptying an edited name while editing and pressing OK drops the custom name.
        PairedDeviceEditor editor(base);
        editor.startEditing();
        editor.setFieldText(QString());
        EXPECT_EQ(editor.result().editedAlias, std::nullopt);
    }
}

} // namespace
} // namespace loomtide::test
