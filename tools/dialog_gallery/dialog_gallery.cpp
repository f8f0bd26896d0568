// One shared dialog or sheet over a dimmed page, light or dark, for review pictures
// (scripts/screenshot --dialog NAME). Not part of the application.
// Usage: dialog_gallery [--dark] [--rtl] NAME
// The buttons' texts follow LANG (scripts/screenshot --locale).
#include "../review/review_setup.h"

#include <QGuiApplication>
#include <QUrl>

using namespace loomtide;
using namespace loomtide::review;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const ReviewOptions options = ReviewOptions::parse(app.arguments(), QStringLiteral("confirm"));
    followLang();
    ReviewScene scene(options.dark);
    scene.setContextProperty(QStringLiteral("galleryDark"), options.dark);
    scene.setContextProperty(QStringLiteral("galleryRtl"), options.rtl);
    scene.setContextProperty(QStringLiteral("galleryShow"), options.state);
    if (!scene.load(QUrl(QStringLiteral("qrc:/dialog_gallery/DialogGallery.qml")))) return 1;
    return app.exec();
}
