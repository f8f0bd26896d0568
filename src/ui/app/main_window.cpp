/*
 * Builds the main window in two stages: the constructor makes the page models over the program's
 * state, and load() then creates the QML engine and the window that show them. Raw pointers to the
 * models are gathered in m_models, and m_scope carries that address into the engine. QML therefore
 * works on objects this class owns, and they must outlive the engine, which is why the destructor
 * drops the engine itself. Until load() has succeeded, m_window is null.
 */
#include "ui/app/main_window.h"

#include "core/util/error.h"
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "ui/app/hidden_window_release.h"
#include "ui/app/root_app_controller.h"
#include "ui/kit/focus_scroll.h"
#include "ui/kit/peer_image_provider.h"
#include "ui/kit/select_key_activation.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/about/about_page_model.h"
#include "ui/pages/about/about_wiring.h"
#include "ui/pages/about/licenses_model.h"
#include "ui/pages/clipboard/clipboard_card_model.h"
#include "ui/pages/clipboard/clipboard_tab_view_model.h"
#include "ui/pages/clipboard/clipboard_wiring.h"
#include "ui/pages/devices/devices_tab_model.h"
#include "ui/pages/devices/devices_wiring.h"
#include "ui/pages/diagnostics/network_log_wiring.h"
#include "ui/pages/history/history_tab_model.h"
#include "ui/pages/history/history_wiring.h"
#include "ui/pages/home/home_page_controller.h"
#include "ui/pages/home/home_page_model.h"
#include "ui/pages/home/home_wiring.h"
#include "ui/pages/pairing/pairing_screens.h"
#include "ui/pages/settings/settings_page_model.h"
#include "ui/pages/settings/settings_wiring.h"
#include "ui/pages/welcome/welcome_flow.h"

#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>

namespace loomtide {

// deps has been moved into m_deps by the time the body runs, so everything below must read m_deps;
// the parameter is a moved-from shell.
MainWindow::MainWindow(WindowDependencies deps, WindowUiServices& ui) : m_deps(std::move(deps)), m_ui(ui)
{
    m_translations = std::make_unique<TranslationProvider>();
    // Takes *m_translations by reference and keeps it, so the translations have to exist first.
    m_root = std::make_unique<RootAppController>(m_deps.settings, m_deps.systemColors, *m_translations, ui.theme(),
                                                 m_deps.platformBrightness, m_deps.buildColors);
    // The welcome pages, over the preferences.
    m_welcome = std::make_unique<WelcomeFlow>(
        WelcomeFlow::programServices(&m_deps.store, m_deps.settings, m_deps.desktop.initTray),
        LocaleSettings::instance());

    m_home = makeHomePageModel(m_deps);
    // m_models still holds only nulls here and is filled further down. The lambda reads m_window
    // at each call, so it answers 1.0 before load() and the window's real ratio afterwards.
    m_homeController =
        makeHomePageController(m_deps, ui, m_models, [this] { return m_window ? m_window->devicePixelRatio() : 1.0; });
    // The clipboard, history and devices models take the home controller by reference, so it must
    // be made before them.
    ClipboardModels clipboard = makeClipboardModels(m_deps, ui, *m_homeController);
    m_clipboardTab = std::move(clipboard.tab);
    m_clipboardCard = std::move(clipboard.card);
    m_historyModel = makeHistoryTabModel(m_deps, ui, *m_homeController);
    DevicesModels devices = makeDevicesModels(m_deps, ui, *m_homeController);
    m_pairing = std::move(devices.pairing);
    m_devicesTab = std::move(devices.tab);
    AboutModels about = makeAboutModels(ui.navigator());
    m_licenses = std::move(about.licenses);
    m_about = std::move(about.about);
    m_settingsModel = makeSettingsPageModel(m_deps, ui, *m_root, [this] { return openNetworkLog(); });

    m_models.home = m_home.get();
    m_models.controller = m_homeController.get();
    m_models.clipboardTab = m_clipboardTab.get();
    m_models.clipboardCard = m_clipboardCard.get();
    m_models.history = m_historyModel.get();
    m_models.devices = m_devicesTab.get();
    m_models.settings = m_settingsModel.get();
    m_models.about = m_about.get();

    m_scope.theme = &ui.theme();
    m_scope.navigator = &ui.navigator();
    m_scope.snackBars = &ui.snackBars();
    m_scope.root = m_root.get();
    m_scope.welcome = m_welcome.get();
    m_scope.models = &m_models;
    // The welcome gate decides between the welcome pages and the home page.
    ui.navigator().setHome(Destination::welcomeGate);
}

MainWindow::~MainWindow()
{
    // Holds a reference to the engine and listens to the window's visibility, so it goes before
    // both; a hide during teardown then cannot start a release.
    m_hiddenRelease.reset();
    m_engine.reset();
    // m_ui belongs to someone else and stays behind, so its two hooks are cleared here, while the
    // models are still alive: members are destroyed only after this body.
    m_ui.setPairingRequestPage(nullptr);
    m_ui.setClipboardBusyMarker(nullptr);
}

QCoro::Task<> MainWindow::openNetworkLog()
{
    return openNetworkLogPage(m_deps, m_ui, m_window);
}

void MainWindow::load()
{
    // The style is the process's, and is set before the first Qt Quick Controls window loads.
    static const bool styled = [] {
        // The static initialiser runs once per process, so a second window's load() does not set
        // the style again.
        QQuickStyle::setStyle(QStringLiteral("Material"));
        return true;
    }();
    Q_UNUSED(styled);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_engine->addImportPath(qmlImportPath());
    // Scope, image provider and translations go in before load(), because creating the root
    // component already evaluates bindings that may ask for them.
    WindowScope::install(*m_engine, &m_scope);
    PeerImageProvider::install(*m_engine);
    m_translations->install(*m_engine);
    m_engine->load(windowRootUrl());
    // The engine's load() returns nothing; a failure shows only as an empty list of root objects.
    if (m_engine->rootObjects().isEmpty()) throw Error(QStringLiteral("The main window could not be created"));
    // The engine owns the root object, so m_window is a borrowed pointer. The cast gives null when
    // the root is something other than a window, which the next check turns into an error.
    m_window = qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
    if (!m_window) throw Error(QStringLiteral("The main window could not be created"));
    m_ui.setWindow(m_window);
    m_hiddenRelease = std::make_unique<HiddenWindowRelease>(*m_window, *m_engine);
    m_selectKeys = std::make_unique<SelectKeyActivation>(*m_window);
    m_focusScroll = std::make_unique<FocusScroll>(*m_window);
}

} // namespace loomtide
