#include "home_fixture.h"
#include "ui/app/window_models.h"
#include "ui/pages/about/about_page_model.h"
#include "ui/pages/clipboard/clipboard_tab_view_model.h"
#include "ui/pages/devices/devices_tab_model.h"
#include "ui/pages/history/history_tab_model.h"
#include "ui/pages/settings/settings_page_model.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "i18n/locale_settings.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/send_sessions_notifier.h"
#include "network/transfer/transfer_progress_notifier.h"
#include "qml_scene.h"

#include <QMimeData>

namespace loomtide::test {
namespace {

// The home page in a window of its own on the offscreen platform, over a real controller.
class HomePageQmlTest : public HomeFixture, public ::testing::Test {
protected:
    void show(int width, int height = 600)
    {
        makeTabModels();
        scene.scope.models = &models;
        scene.setContextProperty(QStringLiteral("homeController"), controller.get());
        ASSERT_TRUE(scene.load("HomePage { controller: homeController }", QSize(width, height)))
            << scene.error.toStdString();
        scene.fill();
        scene.show();
    }
    // The tabs' models over the container, starting nothing on the network.
    void makeTabModels()
    {
        StateContainer& state = *container;
        ClipboardTabViewModel::Inputs inputs{state.nearbyDevices(),
                                             state.favorites(),
                                             state.settings(),
                                             state.server(),
                                             state.sendSessions(),
                                             state.transferProgress(),
                                             time};
        clipboardTab = std::make_unique<ClipboardTabViewModel>(inputs, ClipboardTabViewModel::Services{});
        history = std::make_unique<HistoryTabModel>(ui, state.history(), state.favorites(), *store, DeviceType::linux,
                                                    HistoryTabModel::Services{});
        DevicesTabModel::Services devicesServices;
        devicesServices.favorites = &state.favorites();
        devices = std::make_unique<DevicesTabModel>(std::move(devicesServices));
        settings = std::make_unique<SettingsPageModel>(
            SettingsPageModel::Dependencies{state.settings(), state.server(), ui, time, LocaleSettings::instance(),
                                            &state.history(), std::nullopt},
            SettingsPageModel::Services{});
        about = std::make_unique<AboutPageModel>(AboutPageModel::Services{});
        models.controller = controller.get();
        models.clipboardTab = clipboardTab.get();
        models.history = history.get();
        models.devices = devices.get();
        models.settings = settings.get();
        models.about = about.get();
    }
    void resize(int width) { scene.resize(width); }
    // Events handled, and what the loaders dropped deleted.
    static void settle() { QmlScene::settle(); }
    // The item by name that is shown, if any (a layout just left may wait for its deletion).
    QQuickItem* shown(const char* name) const
    {
        for (auto* item : root->findChildren<QQuickItem*>(QString::fromLatin1(name)))
            if (item->isVisible() && item->window()) return item;
        return nullptr;
    }

    std::unique_ptr<ClipboardTabViewModel> clipboardTab;
    std::unique_ptr<HistoryTabModel> history;
    std::unique_ptr<DevicesTabModel> devices;
    std::unique_ptr<SettingsPageModel> settings;
    std::unique_ptr<AboutPageModel> about;
    WindowModels models{nullptr};
    QmlScene scene;
    QQuickWindow& window = scene.window;
    std::unique_ptr<QQuickItem>& root = scene.root;
};

// 699 px is compact: app bar, bottom bar, no side panel. 700 px is wide: the side panel and no bars.
TEST_F(HomePageQmlTest, CompactBelow700WideFrom700)
{
    show(699);
    ASSERT_TRUE(controller->compact());
    EXPECT_TRUE(shown("homeAppBar"));
    EXPECT_TRUE(shown("menuButton"));
    EXPECT_TRUE(shown("bottomBar"));
    EXPECT_TRUE(shown("settingsButton"));
    EXPECT_FALSE(shown("sidePanel"));
    EXPECT_FALSE(shown("rail"));
    auto* title = shown("homeTitle");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), catalog().home()->clipboard());

    resize(700);
    EXPECT_FALSE(controller->compact());
    EXPECT_TRUE(shown("sidePanel"));
    EXPECT_TRUE(shown("rail"));
    EXPECT_FALSE(shown("homeAppBar"));
    EXPECT_FALSE(shown("bottomBar"));
    EXPECT_FALSE(shown("menuButton"));
    EXPECT_TRUE(shown("homeFab"));
}

// The title follows a language change by itself; the table ends in English for the next test.
TEST_F(HomePageQmlTest, TheTitleFollowsTheLanguage)
{
    show(600);
    auto* title = shown("homeTitle");
    ASSERT_TRUE(title);
    const struct {
        AppLocale locale;
        const char* title;
    } cases[] = {{AppLocale::de, "Zwischenablage"}, {AppLocale::en, "Clipboard"}};
    for (const auto& c : cases) {
        runTask(LocaleSettings::instance().setLocale(c.locale));
        settle();
        EXPECT_EQ(title->property("text").toString(), QString::fromUtf8(c.title));
    }
}

// The indicator (compact) and the sixth destination (wide) appear only after start-up with no server.
TEST_F(HomePageQmlTest, ServerIndicatorOnlyAfterStartUpWithNoServer)
{
    show(600);
    ASSERT_FALSE(container->server().state().has_value());
    EXPECT_FALSE(shown("serverIndicator"));
    EXPECT_TRUE(shown("settingsButton"));
    controller->setInitialised();
    settle();
    EXPECT_TRUE(shown("serverIndicator"));
    EXPECT_FALSE(shown("settingsButton"));

    resize(900);
    EXPECT_TRUE(shown("serverDestination"));
}

TEST_F(HomePageQmlTest, WideHasNoServerDestinationBeforeStartUp)
{
    show(900);
    EXPECT_TRUE(shown("rail"));
    EXPECT_FALSE(shown("serverDestination"));
}

// Tab bodies are made afresh: the settings body exists only while settings is the tab; the floating
// button follows the tab.
TEST_F(HomePageQmlTest, TabBodiesAndTheFloatingButtonFollowTheTab)
{
    show(900);
    EXPECT_TRUE(shown("clipboardTab"));
    QPointer<QQuickItem> clipboardBody = shown("clipboardTab");
    controller->selectTab(HomeTabs::Settings);
    settle();
    EXPECT_TRUE(shown("settingsTab"));
    EXPECT_FALSE(shown("homeFab"));
    EXPECT_TRUE(clipboardBody.isNull());
    controller->selectTab(HomeTabs::History);
    settle();
    EXPECT_TRUE(shown("historyTab"));
    EXPECT_TRUE(shown("homeFab"));
    controller->setHistorySelectionMode(true);
    settle();
    EXPECT_FALSE(shown("homeFab"));
}

// Narrowing while on settings: the bottom bar marks the clipboard and the clipboard tab takes over.
TEST_F(HomePageQmlTest, NarrowingWhileOnSettingsSelectsTheClipboardTab)
{
    show(900);
    controller->selectTab(HomeTabs::Settings);
    settle();
    resize(600);
    EXPECT_EQ(controller->tab(), HomeTabs::Clipboard);
    EXPECT_TRUE(shown("clipboardTab"));
    EXPECT_TRUE(shown("bottomBar"));
}

// A drawer destination closes the drawer first; settings opens as a page of its own and the tab stays.
TEST_F(HomePageQmlTest, DrawerClosesFirstAndPushesSettingsKeepingTheTab)
{
    show(600);
    controller->selectTab(HomeTabs::History);
    settle();
    auto* drawer = root->findChild<QObject*>(QStringLiteral("homeDrawer"));
    ASSERT_TRUE(drawer);
    QMetaObject::invokeMethod(drawer, "open");
    ASSERT_TRUE(waitUntil([&] { return drawer->property("position").toDouble() == 1.0; }));
    if (qEnvironmentVariableIsSet("HOME_SHOT_DIR"))
        window.grabWindow().save(qEnvironmentVariable("HOME_SHOT_DIR") + QStringLiteral("/drawer.png"));

    // The drawer's content lives in the window's overlay.
    QQuickItem* settings = nullptr;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
        if (item->objectName() == QStringLiteral("destination3") && item->isVisible()) settings = item;
        for (QQuickItem* child : item->childItems())
            walk(child);
    };
    walk(window.contentItem());
    ASSERT_TRUE(settings);
    QMetaObject::invokeMethod(settings, "clicked");
    settle();
    EXPECT_FALSE(drawer->property("opened").toBool());
    ASSERT_TRUE(waitUntil([&] { return !pushed.empty(); }));
    EXPECT_EQ(pushed[0].page, HomePageController::StandalonePage::settings);
    EXPECT_EQ(controller->tab(), HomeTabs::History);
}

// Files dragged over the window show the layer; dropping three shows one snack bar.
TEST_F(HomePageQmlTest, ADropOfSeveralFilesShowsOneSnackBar)
{
    show(900);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(data.filePath(QStringLiteral("a.txt"))),
                  QUrl::fromLocalFile(data.filePath(QStringLiteral("b.png"))),
                  QUrl::fromLocalFile(data.filePath(QStringLiteral("c #1.pdf")))});
    const QPoint at(500, 300);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    settle();
    EXPECT_TRUE(controller->dragging());
    EXPECT_TRUE(shown("dropLayer"));

    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    settle();
    EXPECT_FALSE(controller->dragging());
    EXPECT_FALSE(shown("dropLayer"));
    EXPECT_EQ(texts("showErrorSnackBar"), QStringList{catalog().errors()->filesNotSupported()});
}

} // namespace
} // namespace loomtide::test
