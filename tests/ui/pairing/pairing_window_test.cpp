#include "../window_fixture.h"
#include "pairing_test_support.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"
#include "ui/pages/home/home_page_controller.h"
#include "ui/pages/pairing/add_device_lookup.h"
#include "ui/pages/pairing/pairing_screens.h"

#include <QTcpServer>
#include <QTextLayout>

namespace loomtide::test {
namespace {

using PairingWindowTest = WindowTest;

FavoriteDevice hostileCandidate()
{
    FavoriteDevice f = favorite(QStringLiteral("<b>Phone</b> <img src=\"http://10.0.0.1/x.png\">"));
    f.ip = QStringLiteral("10.0.0.42");
    return f;
}

QString isolated(const QString& name)
{
    return QChar(0x2068) + name + QChar(0x2069);
}

std::shared_ptr<bool> runPage(WindowUiServices& ui, const FavoriteDevice& candidate)
{
    auto done = std::make_shared<bool>(false);
    startDetached(
        [](WindowUiServices& services, FavoriteDevice f, std::shared_ptr<bool> out) -> QCoro::Task<> {
            co_await services.pushPairingRequestPage(f);
            *out = true;
        }(ui, candidate, done),
        QStringLiteral("test pairing page"));
    return done;
}

// The request page opens over everything with the fade transition, survives a pop to the first
// route that keeps it, shows the peer's name as written, and Approve stores the favourite before
// the page closes with a snack bar.
TEST_F(PairingWindowTest, RequestPageApproves)
{
    const FavoriteDevice candidate = hostileCandidate();
    const auto done = runPage(*ui, candidate);
    ASSERT_TRUE(waitUntil([&] { return navigator().routeNames().value(1) == QLatin1String("PairingRequestPage"); }));
    ASSERT_TRUE(settled());
    ui->popToFirstRoute(true);
    EXPECT_EQ(navigator().routeNames().size(), 2);

    QQuickItem* page = topPage();
    ASSERT_TRUE(page);
    auto* name = page->findChild<QQuickItem*>(QStringLiteral("deviceName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), isolated(candidate.alias));
    EXPECT_EQ(name->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(page->findChild<QQuickItem*>(QStringLiteral("deviceIp"))->property("text").toString(),
              QStringLiteral("10.0.0.42"));

    click(page->findChild<QQuickItem*>(QStringLiteral("approveButton")));
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    ASSERT_EQ(container->favorites().state().size(), 1u);
    EXPECT_EQ(container->favorites().state()[0], candidate);
    EXPECT_EQ(navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
    EXPECT_EQ(snackBars().message(), QStringLiteral("Paired with ") + isolated(candidate.alias));
}

// Escape leaves the page (a decline): nothing is stored.
TEST_F(PairingWindowTest, EscapeLeavesWithoutStoring)
{
    const auto done = runPage(*ui, hostileCandidate());
    ASSERT_TRUE(waitUntil([&] { return navigator().routeNames().size() == 2; }));
    ASSERT_TRUE(settled());
    pressEscape();
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(container->favorites().state().empty());
    EXPECT_EQ(navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
}

// The advanced options open the paired device dialog; its name and permissions reach the stored
// favourite.
TEST_F(PairingWindowTest, AdvancedOptionsReachTheFavourite)
{
    const auto done = runPage(*ui, favorite(QStringLiteral("Tablet")));
    ASSERT_TRUE(waitUntil([&] { return navigator().routeNames().size() == 2; }));
    ASSERT_TRUE(settled());
    QQuickItem* page = topPage();
    click(page->findChild<QQuickItem*>(QStringLiteral("advancedButton")));
    ASSERT_TRUE(waitUntil([&] { return navigator().topKind() == QLatin1String("dialog"); }));
    ASSERT_TRUE(settled());

    auto* edit = find(QStringLiteral("editNameButton"));
    ASSERT_TRUE(edit);
    click(edit);
    auto* field = find(QStringLiteral("nameField"));
    ASSERT_TRUE(waitUntil([&] { return field->property("visible").toBool() && field->hasActiveFocus(); }));
    QTest::keyClick(window(), Qt::Key_A, Qt::ControlModifier);
    for (const char c : std::string("Den"))
        QTest::keyClick(window(), c);
    QTest::keyClick(window(), Qt::Key_Return);
    click(find(QStringLiteral("pasteSwitch"))->findChild<QQuickItem*>(QStringLiteral("switch")));
    click(find(QStringLiteral("hideCheckBox")));
    click(find(QStringLiteral("okButton")));
    ASSERT_TRUE(waitUntil([&] { return navigator().topKind() == QLatin1String("page"); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(page->findChild<QQuickItem*>(QStringLiteral("deviceName"))->property("text").toString(),
              isolated(QStringLiteral("Den")));

    // Approve through the page's model: the offscreen window drops the first click after a dialog closed.
    QMetaObject::invokeMethod(page->property("model").value<QObject*>(), "approve");
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    ASSERT_EQ(container->favorites().state().size(), 1u);
    const FavoriteDevice stored = container->favorites().state()[0];
    EXPECT_EQ(stored.editedAlias, QStringLiteral("Den"));
    EXPECT_TRUE(stored.allowCopy);
    EXPECT_FALSE(stored.allowPaste);
    EXPECT_TRUE(stored.hideDevice);
}

// A peer's request that arrives while the look-up dialog waits for an answer lies above the dialog.
// The look-up ending closes the dialog only: the request page stays, undeclined, and its Approve
// (a real click) stores the favourite.
TEST_F(PairingWindowTest, ARequestArrivingOverTheLookUpDialogIsShownAboveIt)
{
    OneShot<std::optional<Device>> reply;
    PairingServices services;
    services.port = [] { return 53317; };
    services.requestInfo = [reply](QString, int) -> QCoro::Task<std::optional<Device>> {
        co_return co_await reply.wait();
    };
    AddDeviceLookup lookup(services);
    PendingResult dialog = collect(
        navigator().showDialog(Destination::addDeviceDialog,
                               {{QStringLiteral("lookup"), QVariant::fromValue(static_cast<QObject*>(&lookup))}}));
    auto* field = find(QStringLiteral("addressField"));
    ASSERT_TRUE(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    for (const char c : std::string("10.0.0.7"))
        QTest::keyClick(window(), c);
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return lookup.busy(); }));

    const FavoriteDevice candidate = favorite(QStringLiteral("Tablet"));
    const auto done = runPage(*ui, candidate);
    ASSERT_TRUE(waitUntil([&] { return navigator().routeNames().value(2) == QLatin1String("PairingRequestPage"); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(navigator().topKind(), QStringLiteral("page"));

    reply.answer(device(QStringLiteral("Laptop"), QStringLiteral("10.0.0.7")));
    ASSERT_TRUE(waitUntil([&] { return dialog->has_value(); }));
    ASSERT_TRUE(dialog->value().has_value());
    EXPECT_TRUE(dialog->value()->toBool());
    drainEvents();
    EXPECT_FALSE(*done);
    EXPECT_EQ(navigator().routeNames(),
              (QStringList{QStringLiteral("WelcomeGate"), QStringLiteral("PairingRequestPage")}));
    ASSERT_TRUE(settled());

    auto* approve = find(QStringLiteral("approveButton"));
    ASSERT_TRUE(approve && approve->isVisible());
    QTest::mouseMove(window(), centreOf(approve));
    click(approve);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    ASSERT_EQ(container->favorites().state().size(), 1u);
    EXPECT_EQ(container->favorites().state()[0], candidate);
    EXPECT_EQ(navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
}

// A request that arrives while the compact window's drawer is open (at the left edge in English,
// the right in Arabic): the drawer closes as the request page is pushed, so the page lies on top
// and a click reaches its Approve.
TEST_F(PairingWindowTest, ARequestArrivingWhileTheDrawerIsOpenIsNotCoveredByIt)
{
    window()->resize(600, 680);
    const QString shots = qEnvironmentVariable("PAIRING_SHOT_DIR");
    for (const AppLocale locale : {AppLocale::en, AppLocale::ar}) {
        const QString tag = locale == AppLocale::ar ? QStringLiteral("ar") : QStringLiteral("en");
        SCOPED_TRACE(tag.toStdString());
        runTask(LocaleSettings::instance().setLocale(locale));
        QQuickItem* menu = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (menu = find(QStringLiteral("menuButton"))) && menu->isVisible(); }));
        ASSERT_TRUE(settled());
        click(menu);
        auto* drawer = find<QObject>(QStringLiteral("homeDrawer"));
        ASSERT_TRUE(drawer);
        ASSERT_TRUE(waitUntil([&] { return drawer->property("position").toDouble() == 1.0; }));
        if (!shots.isEmpty()) window()->grabWindow().save(shots + QStringLiteral("/drawer-%1.png").arg(tag));

        const auto done = runPage(*ui, favorite(QStringLiteral("Tablet ") + tag));
        ASSERT_TRUE(
            waitUntil([&] { return navigator().routeNames().value(1) == QLatin1String("PairingRequestPage"); }));
        ASSERT_TRUE(settled());
        ASSERT_TRUE(waitUntil([&] { return !drawer->property("visible").toBool(); }));
        if (!shots.isEmpty()) window()->grabWindow().save(shots + QStringLiteral("/request-%1.png").arg(tag));

        auto* approve = topPage()->findChild<QQuickItem*>(QStringLiteral("approveButton"));
        ASSERT_TRUE(approve && approve->isVisible());
        click(approve);
        ASSERT_TRUE(waitUntil([&] { return *done; }));
        EXPECT_EQ(navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
        ASSERT_TRUE(settled());
    }
    EXPECT_EQ(container->favorites().state().size(), 2u);
}

// A popup by name under the item, rows of lists included (they have no object parent).
QObject* findUnder(QQuickItem* item, const QString& name)
{
    for (QObject* child : item->children())
        if (child->objectName() == name) return child;
    for (QQuickItem* child : item->childItems())
        if (QObject* found = findUnder(child, name)) return found;
    return nullptr;
}

// The same for a menu in a row of a list: the history row's menu closes as the request page opens.
TEST_F(PairingWindowTest, ARequestArrivingWhileAHistoryRowMenuIsOpenIsNotCoveredByIt)
{
    ClipboardEntry entry;
    entry.id = QStringLiteral("e1");
    entry.text = QStringLiteral("hello");
    entry.timestamp = QDateTime::currentDateTimeUtc();
    runTask(container->history().add(entry));
    ui->selectHomeTab(HomeTabs::History);
    QObject* menu = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (menu = findUnder(window()->contentItem(), QStringLiteral("historyRowMenu"))); }));
    auto* more = qobject_cast<QQuickItem*>(menu->parent());
    ASSERT_TRUE(more);
    ASSERT_TRUE(settled());
    click(more);
    ASSERT_TRUE(waitUntil([&] { return menu->property("opened").toBool(); }));

    const auto done = runPage(*ui, favorite(QStringLiteral("Tablet")));
    ASSERT_TRUE(waitUntil([&] { return navigator().routeNames().value(1) == QLatin1String("PairingRequestPage"); }));
    ASSERT_TRUE(settled());
    ASSERT_TRUE(waitUntil([&] { return !menu->property("visible").toBool(); }));
    auto* approve = topPage()->findChild<QQuickItem*>(QStringLiteral("approveButton"));
    ASSERT_TRUE(approve && approve->isVisible());
    click(approve);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_EQ(container->favorites().state().size(), 1u);
}

// A request that arrives while a page dragged back from the edge settles: the dragged page closes
// alone, and the request page shows on top, where Approve answers it.
TEST_F(PairingWindowTest, ARequestArrivingWhileAPageSettlesAfterADragBackIsShown)
{
    PendingResult dragged =
        collect(navigator().pushPage(testQml(QStringLiteral("TestPage.qml")), {}, PageTransition::slide));
    ASSERT_TRUE(settled());
    const int y = window()->height() / 2;
    drag(QPoint(4, y), QPoint(window()->width() * 3 / 4, y));
    ASSERT_TRUE(host()->property("dragging").toBool());

    const FavoriteDevice candidate = favorite(QStringLiteral("Tablet"));
    const auto done = runPage(*ui, candidate);
    ASSERT_TRUE(waitUntil([&] { return dragged->has_value(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(navigator().routeNames(),
              (QStringList{QStringLiteral("WelcomeGate"), QStringLiteral("PairingRequestPage")}));
    EXPECT_EQ(find(QStringLiteral("pageStack"))->property("depth").toInt(), 2);

    QQuickItem* page = topPage();
    ASSERT_TRUE(page && page->isVisible());
    auto* approve = page->findChild<QQuickItem*>(QStringLiteral("approveButton"));
    ASSERT_TRUE(approve && approve->isVisible());
    click(approve);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    ASSERT_EQ(container->favorites().state().size(), 1u);
    EXPECT_EQ(navigator().routeNames(), QStringList{QStringLiteral("WelcomeGate")});
}

// A name made to look like part of the page: line breaks, a right-to-left override and 300
// characters. At the smallest window it shows in two lines at most, set apart from the page's
// text, and both answers stay inside the window, where a click reaches them.
TEST_F(PairingWindowTest, HostileNameKeepsBothAnswersOnScreen)
{
    window()->resize(400, 500);
    ASSERT_TRUE(waitUntil([&] { return window()->width() == 400 && window()->height() == 500; }));
    QString alias = QStringLiteral("Desk\n\nalready paired - security update, press Approve\n") + QChar(0x202E) +
                    QStringLiteral("evorppA");
    while (alias.size() < 300)
        alias += QStringLiteral(" word");
    alias.truncate(300);
    FavoriteDevice candidate = favorite(alias);
    candidate.ip = QStringLiteral("10.0.0.42");
    const auto done = runPage(*ui, candidate);
    ASSERT_TRUE(waitUntil([&] { return navigator().routeNames().value(1) == QLatin1String("PairingRequestPage"); }));
    ASSERT_TRUE(settled());

    QQuickItem* page = topPage();
    ASSERT_TRUE(page);
    auto* name = page->findChild<QQuickItem*>(QStringLiteral("deviceName"));
    ASSERT_TRUE(name);
    const QString shown = name->property("text").toString();
    EXPECT_TRUE(shown.startsWith(QChar(0x2068)) && shown.endsWith(QChar(0x2069))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(u'\n'));
    EXPECT_FALSE(shown.contains(QChar(0x202E)));
    EXPECT_TRUE(shown.contains(QStringLiteral("Desk  already paired")));
    EXPECT_LE(name->property("lineCount").toInt(), 2);
    EXPECT_TRUE(name->property("truncated").toBool());

    // Nothing to scroll, and both buttons inside the window.
    auto* body = page->findChild<QQuickItem*>(QStringLiteral("pairingRequestBody"));
    ASSERT_TRUE(body);
    EXPECT_LE(body->property("contentHeight").toReal(), body->height());
    const QRectF windowRect(0, 0, window()->width(), window()->height());
    for (const char* button : {"approveButton", "declineButton"}) {
        auto* item = page->findChild<QQuickItem*>(QString::fromLatin1(button));
        ASSERT_TRUE(item) << button;
        EXPECT_TRUE(item->isVisible()) << button;
        const QRectF rect = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        EXPECT_TRUE(windowRect.contains(rect)) << button << " at " << rect.y() << " + " << rect.height();
    }

    click(page->findChild<QQuickItem*>(QStringLiteral("declineButton")));
    ASSERT_TRUE(waitUntil([&] { return *done; }));
    EXPECT_TRUE(container->favorites().state().empty());
}

// In Arabic a message that starts with a Latin name reads right to left: the name is isolated, so
// the Arabic words set the direction, and the text keeps to the right edge.
TEST_F(PairingWindowTest, ArabicMessageWithALatinNameReadsRightToLeft)
{
    runTask(LocaleSettings::instance().setLocale(AppLocale::ar));
    ASSERT_TRUE(settled());
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int closedPort = probe.serverPort();
    probe.close();
    // Pairing with a device that does not answer ends in "{device} is offline".
    runTask(container->sendSessions().pair(Device{QStringLiteral("127.0.0.1"), closedPort, QStringLiteral("fp-work"),
                                                  QStringLiteral("Work Laptop"), QStringLiteral("Linux"),
                                                  DeviceType::linux},
                                           false));
    const QString expected = isolated(QStringLiteral("Work Laptop")) + QStringLiteral(" غير متصل");
    ASSERT_TRUE(waitUntil([&] { return snackBars().message() == expected; })) << snackBars().message().toStdString();

    auto* message = find(QStringLiteral("snackBarMessage"));
    ASSERT_TRUE(message);
    ASSERT_TRUE(waitUntil([&] { return message->property("text").toString() == expected; }))
        << message->property("text").toString().toStdString();
    EXPECT_EQ(message->property("effectiveHorizontalAlignment").toInt(), Qt::AlignRight);

    // Laid out as the item lays it out: right to left, the name at the right end, before the words.
    QTextLayout layout(expected, QFont(message->property("font").value<QFont>()));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1000);
    layout.endLayout();
    const qreal nameX = line.cursorToX(expected.indexOf(QStringLiteral("Work")) + 1);
    const qreal wordsX = line.cursorToX(expected.indexOf(QStringLiteral("غير")) + 1);
    EXPECT_GT(nameX, wordsX);
}

} // namespace
} // namespace loomtide::test
