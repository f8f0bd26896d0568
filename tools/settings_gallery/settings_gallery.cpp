// The real window over a real container on a fresh data folder, showing the settings page or one
// of its dialogs, for review pictures (scripts/screenshot --scene settings_gallery:STATE). Not part
// of the application. The theme and the language come from the preferences the script writes.
// Usage: settings_gallery [--dark] [--rtl] tab|page|language|network|color|wheel
#include "app/state_container.h"
#include "app/window_wiring.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/store/app_settings_notifier.h"
#include "core/store/preferences_store.h"
#include "i18n/locale_settings_applier.h"
#include "ui/app/main_window.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/home/home_page_controller.h"
#include "ui/pages/settings/settings_page_model.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QQuickWindow>
#include <QTimer>

using namespace loomtide;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Loomtide"));
    QCoreApplication::setApplicationName(QStringLiteral("Loomtide"));
    QStringList arguments = application.arguments();
    arguments.removeFirst();
    arguments.removeAll(QStringLiteral("--dark"));
    arguments.removeAll(QStringLiteral("--rtl"));
    const QString state = arguments.value(0, QStringLiteral("tab"));

    LocaleSettingsApplier locale;
    std::unique_ptr<PreferencesStore> store = QCoro::waitFor(PreferencesStore::open(locale));
    WindowUiServices ui;
    MemoryClipboardAccess clipboard;
    ContainerOverrides overrides;
    overrides.uiServices = &ui;
    overrides.persistence = store.get();
    overrides.clipboard = &clipboard;
    overrides.systemColors = std::optional<SystemColors>();
    StateContainer container(std::move(overrides));
    if (state == QLatin1String("color"))
        QCoro::waitFor(container.settings().setPrimaryColor(QColor::fromRgba(0xFF3F51B5)));
    std::unique_ptr<MainWindow> window = createMainWindow(container, ui, ThemeBrightness::light);
    window->window()->show();

    // Once the home page has replaced the start route.
    QTimer poll;
    poll.setInterval(200);
    QObject::connect(&poll, &QTimer::timeout, &application, [&] {
        if (ui.navigator().routeNames() != QStringList{QStringLiteral("WelcomeGate")}) return;
        poll.stop();
        if (state == QLatin1String("page")) {
            if (window->homeController()) window->homeController()->openSettings();
            return;
        }
        ui.selectHomeTab(HomeTabs::Settings);
        SettingsPageModel* settings = window->settingsModel();
        if (state == QLatin1String("language")) settings->openLanguage();
        if (state == QLatin1String("network")) settings->openNetwork();
        if (state == QLatin1String("color") || state == QLatin1String("wheel")) settings->openAccentColor();
    });
    poll.start();
    return application.exec();
}
