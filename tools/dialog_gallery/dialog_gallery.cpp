// One shared dialog or sheet over a dimmed page, light or dark, for review pictures
// (scripts/screenshot --dialog NAME). Not part of the application.
// Usage: dialog_gallery [--dark] [--rtl] NAME
// The buttons' texts follow LANG (scripts/screenshot --locale).
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "ui/app/window_scope.h"
#include "ui/kit/qml_module.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QUrl>

using namespace loomtide;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    const bool dark = arguments.removeAll(QStringLiteral("--dark")) > 0;
    const bool rtl = arguments.removeAll(QStringLiteral("--rtl")) > 0;
    // The language of LANG as its tag (zh_Hant.UTF-8 is zh-Hant; the device rule would read the
    // platform's zh-Hant-TW as Simplified Chinese).
    QCoro::waitFor(LocaleSettings::instance().setLocaleFromTag(
        qEnvironmentVariable("LANG").section(u'.', 0, 0).replace(u'_', u'-')));

    AppTheme theme(nullptr);
    theme.setThemes(buildThemeColors(ThemeBrightness::light), buildThemeColors(ThemeBrightness::dark),
                    dark ? ThemeBrightness::dark : ThemeBrightness::light);
    theme.setLocale(LocaleSettings::instance().currentLocale());
    WindowScope scope;
    scope.theme = &theme;

    QQmlApplicationEngine engine;
    WindowScope::install(engine, &scope);
    registerQmlModule(engine);
    TranslationProvider provider;
    provider.install(engine);
    engine.rootContext()->setContextProperty(QStringLiteral("galleryDark"), dark);
    engine.rootContext()->setContextProperty(QStringLiteral("galleryRtl"), rtl);
    engine.rootContext()->setContextProperty(QStringLiteral("galleryShow"),
                                             arguments.value(0, QStringLiteral("confirm")));
    engine.load(QUrl(QStringLiteral("qrc:/dialog_gallery/DialogGallery.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
