#pragma once

#include "app/state_container.h"
#include "app/window_wiring.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/security/security_context.h"
#include "core/store/preferences_store.h"
#include "core/util/async.h"
#include "i18n/locale_settings.h"
#include "i18n/locale_settings_applier.h"
#include "ui/app/main_window.h"
#include "ui/app/root_app_controller.h"
#include "ui/navigation/window_ui_services.h"

#include "fake_time_source.h"
#include "qml_warnings.h"
#include "run_task.h"

#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace loomtide::test {

// The test pages, dialogs and sheets under tests/ui/qml.
inline QUrl testQml(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral(LOOMTIDE_TEST_QML_DIR "/") + name);
}

// What a route handed back, once it has closed: empty while it is open.
using PendingResult = std::shared_ptr<std::optional<Navigator::Result>>;

inline PendingResult collect(QCoro::Task<Navigator::Result> task)
{
    auto out = std::make_shared<std::optional<Navigator::Result>>();
    startDetached(
        [](QCoro::Task<Navigator::Result> route, PendingResult into) -> QCoro::Task<> {
            Navigator::Result result = co_await std::move(route);
            *into = std::move(result);
        }(std::move(task), out),
        QStringLiteral("test route"));
    return out;
}

// The real window over the real container, opened on a fresh data folder; the clipboard is the
// in-memory one and every timer of the program runs on a fake clock. Nothing listens on the network.
// Any warning Qt prints while the window lives fails the test.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PreferencesStore::OpenOptions options;
        options.folder = data.path();
        options.createContext = [] { return testIdentity(); };
        options.computerName = [] { return QStringLiteral("Desk"); };
        store = runTask(PreferencesStore::open(localeApplier, options));
        // Tests start on the home page unless they are about the welcome pages.
        if (startsWelcomeCompleted()) runTask(store->setWelcomeCompleted());
        ui = std::make_unique<WindowUiServices>(time);
        ContainerOverrides overrides;
        overrides.uiServices = ui.get();
        overrides.time = &time;
        overrides.persistence = store.get();
        overrides.clipboard = &clipboard;
        overrides.systemColors = std::optional<SystemColors>();
        container = std::make_unique<StateContainer>(std::move(overrides));
        mainWindow = createMainWindow(*container, *ui, ThemeBrightness::light, [this] { ++trayBuilds; });
        window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window()));
        ASSERT_TRUE(waitUntil([&] { return navigator().routeNames() == QStringList{QStringLiteral("WelcomeGate")}; }))
            << navigator().routeNames().join(QLatin1Char(',')).toStdString();
        ASSERT_TRUE(waitUntil([&] { return !host()->property("busy").toBool(); }));
    }

    void TearDown() override
    {
        mainWindow.reset();
        EXPECT_TRUE(warnings.isEmpty()) << "QML warnings:\n" << warnings.join(QLatin1Char('\n')).toStdString();
        // The interface language is process-wide: the next test starts in English again.
        runTask(LocaleSettings::instance().setLocale(AppLocale::en));
    }

    // False for a user's first start: the welcome pages cover the home page.
    virtual bool startsWelcomeCompleted() const { return true; }

    static const StoredSecurityContext& testIdentity()
    {
        static const StoredSecurityContext identity = createSecurityContext();
        return identity;
    }

    QQuickWindow* window() const { return mainWindow->window(); }
    Navigator& navigator() { return ui->navigator(); }
    SnackBarMessenger& snackBars() { return ui->snackBars(); }
    AppTheme& theme() { return ui->theme(); }

    template <typename T = QQuickItem>
    T* find(const QString& name) const
    {
        return window()->findChild<T*>(name);
    }
    QQuickItem* host() const { return find(QStringLiteral("navigatorHost")); }
    QQuickItem* snackHost() const { return find(QStringLiteral("snackBarHost")); }
    QQuickItem* topPage() const
    {
        auto* stack = find(QStringLiteral("pageStack"));
        auto* current = stack ? stack->property("currentItem").value<QQuickItem*>() : nullptr;
        return current ? current->property("page").value<QQuickItem*>() : nullptr;
    }

    // Waits until no page transition, drag or popup animation runs.
    bool settled() const
    {
        return waitUntil([&] { return !host()->property("busy").toBool(); });
    }

    QPoint centreOf(const QQuickItem* item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    void click(const QQuickItem* item) { QTest::mouseClick(window(), Qt::LeftButton, {}, centreOf(item)); }

    // A mouse drag in small steps, as a hand makes it.
    void drag(QPoint from, QPoint to, int steps = 12)
    {
        QTest::mousePress(window(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            QTest::qWait(16);
            QTest::mouseMove(window(), from + (to - from) * i / steps);
        }
        QTest::mouseRelease(window(), Qt::LeftButton, {}, to);
    }

    void pressEscape() { QTest::keyClick(window(), Qt::Key_Escape); }

    // First: it hears the window from its first file to its last.
    QmlWarnings warnings;
    QTemporaryDir data;
    LocaleSettingsApplier localeApplier;
    FakeTimeSource time;
    MemoryClipboardAccess clipboard;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<WindowUiServices> ui;
    std::unique_ptr<StateContainer> container;
    std::unique_ptr<MainWindow> mainWindow;
    // How often the window asked for the tray to be built again.
    int trayBuilds = 0;
};

} // namespace loomtide::test
