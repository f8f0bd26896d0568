// The image cropper page in one state with a drawn sample picture, for review pictures
// (scripts/screenshot --scene cropper_scene:STATE). Not part of the application.
// Usage: cropper_scene [--dark] [--rtl] [--check] free|square|flipped|dragging|original
// --check loads the page offscreen and exits 1 on any QML warning.
#include "i18n/locale_settings.h"
#include "i18n/translation_provider.h"
#include "ui/app/window_scope.h"
#include "ui/kit/qml_module.h"
#include "ui/navigation/navigator.h"
#include "ui/pages/cropper/image_cropper_controller.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"

#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickStyle>
#include <QTimer>
#include <cstdio>

using namespace loomtide;

namespace {

bool g_warned = false;
QtMessageHandler g_previous = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) g_warned = true;
    g_previous(type, context, message);
}

// A landscape that reads differently mirrored: the sun top left, a tree on the right.
QImage samplePicture()
{
    QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 620);
    sky.setColorAt(0, QColor(0x2b, 0x6c, 0xc4));
    sky.setColorAt(1, QColor(0xf6, 0xc2, 0x8b));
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
    p.drawRect(0, 700, 1600, 300);
    p.setBrush(QColor(0x3a, 0x8f, 0xb7));
    p.drawEllipse(QRectF(180, 760, 760, 150));
    p.setBrush(QColor(0x6b, 0x44, 0x23));
    p.drawRect(1240, 560, 36, 190);
    p.setBrush(QColor(0x1f, 0x5e, 0x33));
    p.drawEllipse(QPointF(1258, 520), 120, 130);
    return image;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();
    const bool dark = arguments.removeAll(QStringLiteral("--dark")) > 0;
    const bool rtl = arguments.removeAll(QStringLiteral("--rtl")) > 0;
    const bool check = arguments.removeAll(QStringLiteral("--check")) > 0;
    const QString state = arguments.value(0, QStringLiteral("free"));
    if (check) g_previous = qInstallMessageHandler(recordWarnings);

    // The language follows LANG (scripts/screenshot --locale); --rtl alone shows Arabic.
    if (rtl)
        QCoro::waitFor(LocaleSettings::instance().setLocale(AppLocale::ar));
    else
        QCoro::waitFor(LocaleSettings::instance().setLocaleFromTag(
            qEnvironmentVariable("LANG").section(u'.', 0, 0).replace(u'_', u'-')));
    AppTheme theme{nullptr};
    theme.setThemes(buildThemeColors(ThemeBrightness::light, std::nullopt, std::nullopt),
                    buildThemeColors(ThemeBrightness::dark, std::nullopt, std::nullopt),
                    dark ? ThemeBrightness::dark : ThemeBrightness::light);
    theme.setLocale(LocaleSettings::instance().currentLocale());
    Navigator navigator(nullptr);

    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    WindowScope scope;
    scope.theme = &theme;
    scope.navigator = &navigator;
    WindowScope::install(engine, &scope);
    registerQmlModule(engine);
    TranslationProvider provider;
    provider.install(engine);

    const QImage picture = samplePicture();
    ImageCropRequest request;
    request.imageSize = picture.size();
    request.selection = picture.rect();
    ImageCropperController controller(CropperImage{picture, picture}, request);
    const auto dragBy = [&](ImageCropperController::Handle handle, double dx, double dy, bool release = true) {
        controller.beginDrag(handle);
        controller.dragTo(dx, dy);
        if (release) controller.endDrag();
    };
    if (state == QStringLiteral("square")) {
        controller.setAspect(ImageCropperController::Square);
        dragBy(ImageCropperController::TopLeft, 160, 160);
    } else if (state == QStringLiteral("original")) {
        controller.setAspect(ImageCropperController::Original);
        dragBy(ImageCropperController::BottomRight, -400, 0);
    } else if (state != QStringLiteral("whole")) {
        dragBy(ImageCropperController::TopLeft, 180, 140);
        dragBy(ImageCropperController::BottomRight, -380, -200);
        if (state == QStringLiteral("flipped")) controller.flipHorizontally();
        if (state == QStringLiteral("dragging")) dragBy(ImageCropperController::Body, -60, 40, false);
    }
    engine.rootContext()->setContextProperty(QStringLiteral("sceneController"), &controller);
    engine.rootContext()->setContextProperty(QStringLiteral("sceneDark"), dark);
    engine.loadData(R"(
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
    if (engine.rootObjects().isEmpty()) return 1;
    if (check) {
        QTimer::singleShot(0, &app, [] { QCoreApplication::exit(g_warned ? 1 : 0); });
        const int code = app.exec();
        if (code != 0) std::fputs("QML warnings while loading the cropper scene\n", stderr);
        return code;
    }
    return app.exec();
}
