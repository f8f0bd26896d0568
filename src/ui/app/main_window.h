#pragma once

#include "ui/app/window_dependencies.h"
#include "ui/app/window_models.h"
#include "ui/app/window_scope.h"

#include <QCoro/QCoroTask>
#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace loomtide {

class AboutPageModel;
class ClipboardCardModel;
class ClipboardTabViewModel;
class DevicesTabModel;
class FocusScroll;
class HiddenWindowRelease;
class HistoryTabModel;
class HomePageController;
class HomePageModel;
class LicensesModel;
class PairingScreens;
class RootAppController;
class SelectKeyActivation;
class SettingsPageModel;
class TranslationProvider;
class WelcomeFlow;
class WindowUiServices;

// The main window: its QML engine with the root component, the navigator's page stack and the snack
// bars, over the program's state. Each page's wiring lies beside its model (<page>_wiring.h); the
// window holds the models and hands them to its QML as WindowModels. The start route gives way to
// the welcome gate after the first frame.
class MainWindow {
public:
    MainWindow(WindowDependencies dependencies, WindowUiServices& ui);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window (not shown yet); throws when its QML cannot be loaded.
    void load();

    QQuickWindow* window() const { return m_window; }
    QQmlApplicationEngine& engine() { return *m_engine; }
    RootAppController& root() { return *m_root; }
    HomePageModel& home() { return *m_home; }
    HomePageController* homeController() { return m_homeController.get(); }
    SettingsPageModel* settingsModel() { return m_settingsModel.get(); }
    TranslationProvider& translations() { return *m_translations; }
    ClipboardCardModel* clipboardCard() { return m_clipboardCard.get(); }
    ClipboardTabViewModel* clipboardTab() { return m_clipboardTab.get(); }
    HistoryTabModel* historyModel() { return m_historyModel.get(); }
    WelcomeFlow& welcome() { return *m_welcome; }
    // Gives back the drawing resources while the window is hidden.
    HiddenWindowRelease& hiddenRelease() { return *m_hiddenRelease; }

    // Pushes the network log page (the log and this device's information) with a model of its own
    // that lives until the page closes; completes once it is closed.
    QCoro::Task<> openNetworkLog();

private:
    // First made, last gone: every model below reads it.
    WindowDependencies m_deps;
    WindowUiServices& m_ui;
    WindowScope m_scope;
    WindowModels m_models{nullptr};
    std::unique_ptr<TranslationProvider> m_translations;
    std::unique_ptr<RootAppController> m_root;
    std::unique_ptr<WelcomeFlow> m_welcome;
    std::unique_ptr<HomePageModel> m_home;
    std::unique_ptr<HomePageController> m_homeController;
    std::unique_ptr<ClipboardTabViewModel> m_clipboardTab;
    std::unique_ptr<ClipboardCardModel> m_clipboardCard;
    std::unique_ptr<HistoryTabModel> m_historyModel;
    std::unique_ptr<PairingScreens> m_pairing;
    std::unique_ptr<DevicesTabModel> m_devicesTab;
    std::unique_ptr<LicensesModel> m_licenses;
    std::unique_ptr<AboutPageModel> m_about;
    std::unique_ptr<SettingsPageModel> m_settingsModel;
    // Made last and destroyed first: the QML objects use everything above.
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow* m_window = nullptr;
    std::unique_ptr<HiddenWindowRelease> m_hiddenRelease;
    std::unique_ptr<SelectKeyActivation> m_selectKeys;
    std::unique_ptr<FocusScroll> m_focusScroll;
};

} // namespace loomtide
