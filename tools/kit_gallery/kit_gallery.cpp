// A window with every icon of the kit's table and each of its pieces, light or dark, for review
// pictures (scripts/screenshot --gallery). Not part of the application.
// Usage: kit_gallery [--dark] [--rtl]
#include "ui/kit/qml_module.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QUrl>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    loomtide::registerQmlModule(engine);
    engine.rootContext()->setContextProperty(QStringLiteral("galleryDark"),
                                             arguments.contains(QStringLiteral("--dark")));
    engine.rootContext()->setContextProperty(QStringLiteral("galleryRtl"), arguments.contains(QStringLiteral("--rtl")));
    engine.load(QUrl(QStringLiteral("qrc:/kit_gallery/KitGallery.qml")));
    if (engine.rootObjects().isEmpty()) return 1;
    return app.exec();
}
