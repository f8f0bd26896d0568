#include "node_process.h"
#include "require_test_hosts.h"

#include "app/start_up.h"
#include "app/state_container.h"
#include "app/window_wiring.h"
#include "core/clipboard/clipboard_state_notifier.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/security/security_context.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"
#include "core/util/async.h"
#include "core/util/peer_name.h"
#include "i18n/locale_settings_applier.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"
#include "network/server/server_notifier.h"
#include "ui/app/main_window.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/home/home_page_controller.h"

#include "qml_warnings.h"
#include "run_task.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

using namespace loomtide;
using namespace loomtide::e2e;
using loomtide::test::drainEvents;
using loomtide::test::runTask;
using loomtide::test::waitUntil;

namespace {

// This thread inside a test host's network namespace until the guard ends. Sockets made meanwhile
// (the app runs on this thread) live there.
class NamespaceGuard {
public:
    explicit NamespaceGuard(const QString& name)
    {
        m_original = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        const int target =
            ::open(QStringLiteral("/run/netns/%1").arg(name).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        m_entered = m_original >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
        if (target >= 0) ::close(target);
    }
    ~NamespaceGuard()
    {
        if (m_entered) (void)::setns(m_original, CLONE_NEWNET);
        if (m_original >= 0) ::close(m_original);
    }
    bool entered() const { return m_entered; }

private:
    int m_original = -1;
    bool m_entered = false;
};

// The application's window and state, made inside host 1: the real container with its server,
// discovery and send sessions, the real window with the clipboard tab, an in-memory clipboard. Any
// warning Qt prints meanwhile fails the test.
struct App {
    App()
    {
        PreferencesStore::OpenOptions options;
        options.folder = data.path();
        options.computerName = [] { return QStringLiteral("Desk"); };
        store = runTask(PreferencesStore::open(locale, options));
        runTask(store->setWelcomeCompleted());
        ui = std::make_unique<WindowUiServices>(time);
        ContainerOverrides overrides;
        overrides.uiServices = ui.get();
        overrides.time = &time;
        overrides.persistence = store.get();
        overrides.clipboard = &clipboard;
        overrides.systemColors = std::optional<SystemColors>();
        container = std::make_unique<StateContainer>(std::move(overrides));
        // The hosts have no mDNS responder; multicast and the scans find the node.
        runTask(container->settings().setMdnsScan(false));
        runTask(container->settings().setDeviceName(QStringLiteral("Desk")));
        window = createMainWindow(*container, *ui, ThemeBrightness::light);
        window->window()->resize(1100, 900);
        window->window()->show();
    }
    ~App()
    {
        window.reset();
        if (container && container->server().state()) runTask(container->server().stop());
        container.reset();
        EXPECT_TRUE(warnings.isEmpty()) << "QML warnings:\n" << warnings.join(QLatin1Char('\n')).toStdString();
    }

    void setClipboardText(const QByteArray& text)
    {
        clipboard.setContent(ClipboardContent{{{QStringLiteral("text/plain"), text}}});
        runTask(container->clipboardState().refreshClipboard());
    }
    QByteArray clipboardText() const
    {
        for (const auto& [format, bytes] : clipboard.content().formats)
            if (format == QStringLiteral("text/plain")) return bytes.bytes();
        return {};
    }
    // Items by object name in the visual tree (list delegates are not QObject children).
    static void collect(QQuickItem* from, const QString& name, QList<QQuickItem*>& out)
    {
        if (from->objectName() == name) out << from;
        for (QQuickItem* child : from->childItems())
            collect(child, name, out);
    }
    static QQuickItem* child(QQuickItem* from, const QString& name)
    {
        QList<QQuickItem*> found;
        collect(from, name, found);
        return found.value(0);
    }
    // The shown card of the device with that name, if any.
    QQuickItem* card(const QString& name) const
    {
        QList<QQuickItem*> cards;
        collect(window->window()->contentItem(), QStringLiteral("deviceCard"), cards);
        for (auto* item : cards)
            if (item->isVisible() && item->property("name").toString() == name) return item;
        return nullptr;
    }
    void click(QQuickItem* item)
    {
        const QPoint at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(window->window(), Qt::LeftButton, {}, at);
    }

    test::QmlWarnings warnings;
    QTemporaryDir data;
    LocaleSettingsApplier locale;
    SystemTimeSource time;
    MemoryClipboardAccess clipboard;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<WindowUiServices> ui;
    std::unique_ptr<StateContainer> container;
    std::unique_ptr<MainWindow> window;
};

// The node's clipboard text, as its "clipboard" answer reports it.
QString nodeClipboard(Node& node)
{
    return fieldOf(node.ask(QStringLiteral("clipboard"), QStringLiteral("^clipboard ")), QStringLiteral("text"));
}

} // namespace

// The app (window and all) in host 1 and a node in host 2, paired through the node's approval: the
// node's card appears, Paste sends the app's clipboard to the node, Copy fetches the node's, and
// during a large push the Paste button shows its ring.
TEST(ClipboardTabE2e, CardsCopyPasteAndTheRingOfALargePush)
{
    REQUIRE_TEST_HOSTS();
    TestHosts hosts;
    Node node(hosts, 2, {QStringLiteral("--alias"), QStringLiteral("Node"), QStringLiteral("--mdns_scan=false")});
    const QString ready = node.ready();
    ASSERT_TRUE(ready.startsWith("ready ")) << allLines(node).toStdString();
    const QString nodeFingerprint = fieldOf(ready, QStringLiteral("fingerprint"));

    NamespaceGuard inHost1(hosts.namespaceName(1));
    ASSERT_TRUE(inHost1.entered()) << "could not enter " << hosts.namespaceName(1).toStdString();
    {
        App app;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(app.window->window()));
        // The home page is shown for as long as the app runs here.
        Lifetime homeShown;
        runTask(postStartInit(*app.container, homeShown.ref()));
        ASSERT_TRUE(app.container->server().state().has_value()) << "the app's server did not start";

        // The node announces itself; the app lists it as an unpaired card.
        node.ask(QStringLiteral("smart-scan force"), QStringLiteral("^smart-scan done"));
        ASSERT_TRUE(waitUntil(
            [&] { return app.card(peerNameForDisplay(QStringLiteral("Node")) + QStringLiteral(" *")) != nullptr; },
            30000))
            << "the node's card did not appear\n"
            << allLines(node).toStdString();
        QQuickItem* unpaired = app.card(peerNameForDisplay(QStringLiteral("Node")) + QStringLiteral(" *"));
        EXPECT_TRUE(App::child(unpaired, QStringLiteral("pairButton"))->isVisible());

        // Paired beforehand: the app asks, the node approves.
        std::optional<Device> nodeDevice;
        for (const auto& [ip, device] : app.container->nearbyDevices().state().devices)
            if (device.fingerprint == nodeFingerprint) nodeDevice = device;
        ASSERT_TRUE(nodeDevice);
        startDetached(app.container->sendSessions().pair(*nodeDevice, false), QStringLiteral("pair"));
        ASSERT_FALSE(node.process.waitForLine(QRegularExpression(QStringLiteral("^pairing-request "))).isEmpty())
            << allLines(node).toStdString();
        node.process.send(QStringLiteral("approve"));
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto favorite = app.container->favorites().byFingerprint(nodeFingerprint);
                return favorite && favorite->pairId;
            },
            20000));
        ASSERT_TRUE(waitUntil([&] { return app.card(peerNameForDisplay(QStringLiteral("Node"))) != nullptr; }, 10000));
        QQuickItem* card = app.card(peerNameForDisplay(QStringLiteral("Node")));
        auto* copy = App::child(card, QStringLiteral("copyButton"));
        auto* paste = App::child(card, QStringLiteral("pasteButton"));
        ASSERT_TRUE(copy && paste && copy->isVisible() && paste->isVisible());

        // Paste: the app's clipboard reaches the node.
        app.setClipboardText("from the app");
        app.click(paste);
        ASSERT_TRUE(waitUntil([&] { return nodeClipboard(node) == QStringLiteral("from the app"); }, 20000))
            << allLines(node).toStdString();

        // Copy: the node's clipboard comes back to the app.
        node.ask(QStringLiteral("set-text from the node"), QStringLiteral("^set-text done"));
        app.click(copy);
        ASSERT_TRUE(waitUntil([&] { return app.clipboardText() == "from the node"; }, 20000))
            << allLines(node).toStdString();

        // A large push: the ring shows on Paste while it runs and the icon returns after it.
        ASSERT_TRUE(waitUntil([&] { return app.container->sendSessions().state().size() == 0; }, 20000));
        auto* ring = App::child(paste, QStringLiteral("actionProgress"));
        ASSERT_TRUE(ring);
        // The button's switch to its ring is what the push drives; the ring's fade follows frames,
        // which a busy loop may skip, so the switch itself is counted.
        QSignalSpy ringSwitches(paste, SIGNAL(hasProgressChanged()));
        app.setClipboardText(QByteArray(24 << 20, 'x'));
        app.click(paste);
        ASSERT_TRUE(waitUntil([&] { return ringSwitches.count() >= 1; }, 20000))
            << "no ring during the push; sessions " << app.container->sendSessions().state().size()
            << ", snack bar: " << app.ui->snackBars().message().toStdString() << "\n"
            << allLines(node).toStdString();
        EXPECT_TRUE(paste->property("hasProgress").toBool() || ringSwitches.count() >= 2);
        ASSERT_TRUE(waitUntil([&] { return app.container->sendSessions().state().size() == 0; }, 60000))
            << "the large push did not end";
        ASSERT_TRUE(waitUntil([&] { return !paste->property("hasProgress").toBool(); }, 5000));
        ASSERT_TRUE(waitUntil([&] { return !ring->isVisible(); }, 5000));
    }
}
