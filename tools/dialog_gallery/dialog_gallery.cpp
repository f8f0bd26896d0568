// One shared dialog or sheet over a dimmed page, light or dark, for review pictures
// (scripts/screenshot --dialog NAME). Not part of the application.
// Usage: dialog_gallery [--dark] [--rtl] NAME
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "ui/kit/qml_module.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QUrl>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The buttons' texts in the language of LANG (scripts/screenshot --locale).
    QCoro::waitFor(loomtide::LocaleSettings::instance().followDeviceLocale());
    QQmlApplicationEngine engine;
    loomtide::registerQmlModule(engine);
    loomtide::TranslationProvider provider;
    provider.install(engine);
    const bool dark = arguments.removeAll(QStringLiteral("--dark")) > 0;
    const bool rtl = arguments.removeAll(QStringLiteral("--rtl")) > 0;
    engine.rootContext()->setContextProperty(QStringLiteral("galleryDark"), dark);
    engine.rootContext()->setContextProperty(QStringLiteral("galleryRtl"), rtl);
    engine.rootContext()->setContextProperty(QStringLiteral("galleryShow"),
                                             arguments.value(0, QStringLiteral("confirm")));
    engine.load(QUrl(QStringLiteral("qrc:/dialog_gallery/DialogGallery.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
