/*
 * Builds a home page controller on top of a working container, with recorders that tests read back
 * and switches they set beforehand. The constructor opens the store first, hands it and the fakes
 * to the container, then gives the controller the container's server and discovery controller. The
 * page services capture the fixture itself, so a flag changed in the middle of a test still takes
 * effect. The destructor stops a running server before the members go.
 */
#pragma once

#include "app/state_container.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"
#include "harness/recording_ui_services.h"
#include "i18n/locale_settings_applier.h"
#include "network/discovery/discovery_controller.h"
#include "network/server/server_notifier.h"
#include "ui/pages/home/home_page_controller.h"

#include "../../network/http/http_test_fixture.h"
#include "fake_time_source.h"
#include "free_port.h"
#include "run_task.h"

#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Starting the server reaches every interface: only inside a test namespace.
#define REQUIRE_TEST_NAMESPACE()                                                                                       \
    do {                                                                                                               \
        if (!qEnvironmentVariableIsSet("LOOMTIDE_IN_TEST_NAMESPACE"))                                                  \
            GTEST_SKIP() << "needs a network namespace (scripts/test)";                                                \
    } while (false)

namespace loomtide::test {

// A home page controller over a real container (store in a temporary folder, recording interface,
// fake clock); standalone pages and image loads are recorded.
class HomeFixture {
public:
    HomeFixture()
    {
        PreferencesStore::OpenOptions options;
        options.folder = data.path();
        options.createContext = [] { return identityA(); };
        options.computerName = [] { return QStringLiteral("Desk"); };
        store = runTask(PreferencesStore::open(locale, options));
        ContainerOverrides overrides;
        // The container gets plain pointers to these members, so they are declared before it and
        // outlive it.
        overrides.uiServices = &ui;
        overrides.time = &time;
        overrides.persistence = store.get();
        overrides.clipboard = &clipboard;
        container = std::make_unique<StateContainer>(std::move(overrides));

        HomePageController::Services services;
        services.pushPage = [this](HomePageController::StandalonePage page, QUrl icon) -> QCoro::Task<> {
            pushed.push_back({page, icon});
            co_return;
        };
        // The path is noted before the failure is raised, so a failed load still shows in
        // preloaded. The exception surfaces where the task is awaited.
        services.preloadImage = [this](QString path) -> QCoro::Task<> {
            preloaded << path;
            if (failImageLoad) throw std::runtime_error("no such image");
            co_return;
        };
        services.devicePixelRatio = [this] { return pixelRatio; };
        controller = std::make_unique<HomePageController>(ui, container->server(), container->discoveryController(),
                                                          std::move(services));
    }
    virtual ~HomeFixture()
    {
        // Stopping is a task and must run to its end here, while the container still exists.
        if (container && container->server().state()) runTask(container->server().stop());
    }

    // Takes the first argument of each matching call; a call without arguments gives an empty
    // entry, so the length still equals the number of calls.
    QStringList texts(const char* call) const
    {
        QStringList out;
        for (const auto& c : ui.callsNamed(QString::fromLatin1(call)))
            out << c.args.value(0);
        return out;
    }

    struct Pushed {
        HomePageController::StandalonePage page;
        QUrl icon;
    };

    QTemporaryDir data;
    LocaleSettingsApplier locale;
    RecordingUiServices ui;
    FakeTimeSource time;
    MemoryClipboardAccess clipboard;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<StateContainer> container;
    std::vector<Pushed> pushed;
    QStringList preloaded;
    bool failImageLoad = false;
    double pixelRatio = 1.0;
    // Declared last and so destroyed first: it works on ui, the container's parts and the records
    // above.
    std::unique_ptr<HomePageController> controller;
};

} // namespace loomtide::test
