// A window with every icon of the kit's table and each of its pieces, light or dark, for review
// pictures (scripts/screenshot --gallery). Not part of the application.
// Usage: kit_gallery [--dark] [--rtl]
#include "../review/review_setup.h"

#include <QGuiApplication>
#include <QUrl>

using namespace loomtide;
using namespace loomtide::review;

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const ReviewOptions options = ReviewOptions::parse(app.arguments(), QString());
    ReviewScene scene(options.dark);
    scene.setContextProperty(QStringLiteral("galleryDark"), options.dark);
    scene.setContextProperty(QStringLiteral("galleryRtl"), options.rtl);
    if (!scene.load(QUrl(QStringLiteral("qrc:/kit_gallery/KitGallery.qml")))) return 1;
    return app.exec();
}
