// The real window over a real container on a fresh data folder, showing the settings page or one
// of its dialogs, for review pictures (scripts/screenshot --scene settings_gallery:STATE). Not part
// of the application. The theme and the language come from the preferences the script writes.
// Usage: settings_gallery [--dark] [--rtl] tab|page|language|network|color|wheel
#include "../review/review_setup.h"

#include "core/store/app_settings_notifier.h"
#include "ui/pages/home/home_page_controller.h"
#include "ui/pages/settings/settings_page_model.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QQuickWindow>
#include <QTimer>

using namespace loomtide;
using namespace loomtide::review;

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Loomtide"));
    QCoreApplication::setApplicationName(QStringLiteral("Loomtide"));
    const QString state = ReviewOptions::parse(application.arguments(), QStringLiteral("tab")).state;

    ReviewWindow shown(ReviewWindow::Data::applications);
    WindowUiServices& ui = shown.ui;
    if (state == QLatin1String("color"))
        QCoro::waitFor(shown.container().settings().setPrimaryColor(QColor::fromRgba(0xFF3F51B5)));
    MainWindow& window = shown.openWindow(ThemeBrightness::light);
    window.window()->show();

    // Once the home page has replaced the start route.
    QTimer poll;
    poll.setInterval(200);
    QObject::connect(&poll, &QTimer::timeout, &application, [&] {
        if (ui.navigator().routeNames() != QStringList{QStringLiteral("WelcomeGate")}) return;
        poll.stop();
        if (state == QLatin1String("page")) {
            if (window.homeController()) window.homeController()->openSettings();
            return;
        }
        ui.selectHomeTab(HomeTabs::Settings);
        SettingsPageModel* settings = window.settingsModel();
        if (state == QLatin1String("language")) settings->openLanguage();
        if (state == QLatin1String("network")) settings->openNetwork();
        if (state == QLatin1String("color") || state == QLatin1String("wheel")) settings->openAccentColor();
    });
    poll.start();
    return application.exec();
}
