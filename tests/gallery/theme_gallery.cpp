// A page of the theme's layout widgets for looking at them: run under a display (Xvfb for pictures)
// with --seed RRGGBB, --dark, --locale en|ja|ar|ko|zhHans, --width and --height. --check loads the
// page offscreen and exits 1 on any QML warning.
#include "../../tools/review/review_setup.h"

#include "core/model/app_locale.h"
#include "ui/app/window_scope.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

// A statically linked QML plugin is registered only when something refers to it, so without this
// line the engine could not find the module's types.
Q_IMPORT_QML_PLUGIN(LoomtidePlugin)

using namespace loomtide;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({{"seed", "Seed colour RRGGBB.", "rgb"},
                       {"dark", "Dark theme."},
                       {"locale", "en, ja, ar, ko, zhHans, zhHant.", "name", "en"},
                       {"width", "Window width.", "px", "900"},
                       {"height", "Window height.", "px", "640"},
                       {"check", "Load, report QML warnings, quit."}});
    parser.process(app);
    // Comes before the engine exists, so that warnings raised while the page loads fall after the
    // start of the check.
    if (parser.isSet("check")) review::startWarningCheck();

    std::optional<QColor> seed;
    if (parser.isSet("seed")) seed = QColor(QStringLiteral("#") + parser.value("seed"));
    // A name that matches no locale falls back to English, just as leaving the option out does.
    const AppLocale locale = appLocaleFromName(parser.value("locale")).value_or(AppLocale::en);
    const ThemeBrightness brightness = parser.isSet("dark") ? ThemeBrightness::dark : ThemeBrightness::light;

    // Lives on the stack without a parent and ahead of the engine, so it is destroyed after the
    // engine and the page's bindings never outlast it.
    AppTheme theme{nullptr};
    theme.setThemes(buildAppTheme(ThemeBrightness::light, seed, std::nullopt),
                    buildAppTheme(ThemeBrightness::dark, seed, std::nullopt), brightness);
    theme.setLocale(locale);

    // Qt Quick Controls takes its style when the first controls are loaded, so this must precede
    // engine.load().
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    WindowScope scope;
    scope.theme = &theme;
    WindowScope::install(engine, &scope);
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Context properties are set before loading, so the page's bindings find them at their first
    // evaluation.
    engine.rootContext()->setContextProperty("galleryLocale", appLocaleName(locale));
    engine.rootContext()->setContextProperty("galleryWidth", parser.value("width").toInt());
    engine.rootContext()->setContextProperty("galleryHeight", parser.value("height").toInt());
    engine.load(QUrl(QStringLiteral("qrc:/gallery/ThemeGallery.qml")));
    // A page that fails to load leaves no root object, which ends the run with 1 even without
    // --check.
    if (engine.rootObjects().isEmpty()) return 1;
    return review::runReview(app, parser.isSet("check"), "the gallery");
}
