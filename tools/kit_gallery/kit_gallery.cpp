// A window with every icon of the kit's table and each of its pieces, light or dark, for review
// pictures (scripts/screenshot --gallery). Not part of the application.
// Usage: kit_gallery [--dark] [--rtl]
#include "ui/app/window_scope.h"
#include "ui/kit/qml_module.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QUrl>

using namespace loomtide;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const bool dark = arguments.contains(QStringLiteral("--dark"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    AppTheme theme(nullptr);
    theme.setThemes(buildThemeColors(ThemeBrightness::light), buildThemeColors(ThemeBrightness::dark),
                    dark ? ThemeBrightness::dark : ThemeBrightness::light);
    WindowScope scope;
    scope.theme = &theme;
    QQmlApplicationEngine engine;
    WindowScope::install(engine, &scope);
    registerQmlModule(engine);
    engine.rootContext()->setContextProperty(QStringLiteral("galleryDark"), dark);
    engine.rootContext()->setContextProperty(QStringLiteral("galleryRtl"), arguments.contains(QStringLiteral("--rtl")));
    engine.load(QUrl(QStringLiteral("qrc:/kit_gallery/KitGallery.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
