// The image cropper page in one state with a drawn sample picture, for review pictures
// (scripts/screenshot --scene cropper_scene:STATE). Not part of the application.
// Usage: cropper_scene [--dark] [--rtl] [--check] free|square|flipped|dragging|original
// --check loads the page offscreen and exits 1 on any QML warning.
#include "../review/review_setup.h"

#include "i18n/locale_settings.h"
#include "ui/navigation/navigator.h"
#include "ui/pages/cropper/image_cropper_controller.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

using namespace loomtide;
using namespace loomtide::review;

namespace {

// A landscape that reads differently mirrored: the sun top left, a tree on the right.
QImage samplePicture()
{
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient ends at 620, and the rows below keep its last colour until hills and ground
    // cover them.
    QLinearGradient sky(0, 0, 0, 620);
    sky.setColorAt(0, QColor(0x2b, 0x6c, 0xc4));
    sky.setColorAt(1, QColor(0xf6, 0xc2, 0x8b));
    // Covers the full image, whose pixels are undefined until painted.
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xe0, 0x6a));
    p.drawEllipse(QPointF(330, 250), 110, 110);
    QPainterPath far;
    far.moveTo(0, 640);
    far.lineTo(260, 420);
    far.lineTo(520, 600);
    far.lineTo(860, 330);
    far.lineTo(1200, 580);
    far.lineTo(1600, 380);
    far.lineTo(1600, 1000);
    far.lineTo(0, 1000);
    p.setBrush(QColor(0x4a, 0x5d, 0x8a));
    p.drawPath(far);
    p.setBrush(QColor(0x2f, 0x7d, 0x4f));
    // Drawn over the lower part of the hills, so the path above may simply run down to the bottom
    // edge.
    p.drawRect(0, 700, 1600, 300);
    p.setBrush(QColor(0x3a, 0x8f, 0xb7));
    p.drawEllipse(QRectF(180, 760, 760, 150));
    p.setBrush(QColor(0x6b, 0x44, 0x23));
    // The trunk comes before the crown: it starts at 560 while the crown reaches down to 650, so
    // its top 90 rows disappear behind the leaves.
    p.drawRect(1240, 560, 36, 190);
    p.setBrush(QColor(0x1f, 0x5e, 0x33));
    p.drawEllipse(QPointF(1258, 520), 120, 130);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const ReviewOptions review = ReviewOptions::parse(app.arguments(), QStringLiteral("free"));
    const QString& state = review.state;
    // Started before the scene and the controller exist, so that warnings from building them are
    // not missed.
    if (review.check) startWarningCheck();

    // The language follows LANG (scripts/screenshot --locale); --rtl alone shows Arabic.
    if (review.rtl)
        QCoro::waitFor(LocaleSettings::instance().setLocale(AppLocale::ar));
    else
        followLang();
    // Declared before the scene, which keeps a pointer to it and is therefore destroyed first.
    Navigator navigator(nullptr);
    ReviewScene scene(review.dark);
    scene.scope.navigator = &navigator;

    const QImage picture = samplePicture();
    ImageCropRequest request;
    request.imageSize = picture.size();
    // The selection starts as the whole picture, 1600 by 1000, so the corner drags below can only
    // go inward.
    request.selection = picture.rect();
    ImageCropperController controller(CropperImage{picture, picture}, request);
    // Plays a whole gesture on the controller: grab a handle, move it in one step, let go. With
    // release false the drag is left open, which is how the dragging state is held for the
    // picture.
    const auto dragBy = [&](ImageCropperController::Handle handle, double dx, double dy, bool release = true) {
        controller.beginDrag(handle);
        controller.dragTo(dx, dy);
        if (release) controller.endDrag();
    };
    if (state == QStringLiteral("square")) {
        // The aspect is set before the drag, so the corner is already moved under that ratio.
        controller.setAspect(ImageCropperController::Square);
        dragBy(ImageCropperController::TopLeft, 160, 160);
    } else if (state == QStringLiteral("original")) {
        controller.setAspect(ImageCropperController::Original);
        dragBy(ImageCropperController::BottomRight, -400, 0);
    } else if (state != QStringLiteral("whole")) {
        dragBy(ImageCropperController::TopLeft, 180, 140);
        dragBy(ImageCropperController::BottomRight, -380, -200);
        if (state == QStringLiteral("flipped")) controller.flipHorizontally();
        // The corner drags come first because a selection filling the picture would leave the body
        // no room to move.
        if (state == QStringLiteral("dragging")) dragBy(ImageCropperController::Body, -60, 40, false);
    }
    scene.setContextProperty(QStringLiteral("sceneController"), QVariant::fromValue(&controller));
    scene.setContextProperty(QStringLiteral("sceneDark"), review.dark);
    // Mirroring follows the layout direction of the language rather than the rtl flag, which works
    // here by having switched the language to Arabic.
    const bool loaded = scene.loadData(R"(
import QtQuick
import QtQuick.Controls.Material
import Loomtide
ApplicationWindow {
    visible: true
    width: 1000
    height: 760
    title: "Cropper scene"
    Material.theme: sceneDark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    LayoutMirroring.enabled: I18n.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true
    ImageCropperPage { anchors.fill: parent; controller: sceneController }
}
)");
    // A load failure returns 1 with or without the check, before runReview is reached.
    if (!loaded) return 1;
    return runReview(app, review.check, "the cropper scene");
}
