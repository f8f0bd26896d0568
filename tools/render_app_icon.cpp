// Renders the application icon's SVG to the PNG sizes the app and the tray use.
// Usage: render_app_icon SOURCE.svg OUTPUT.png SIZE [OUTPUT.png SIZE ...]
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char** argv)
{
    // Qt reads this when the application object is created, so it has to be set first; no display
    // is needed then.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The program name, the source and whole pairs make an even count: 4 for one picture, 6 for
    // two. With 5, an output lacks its size.
    if (argc < 4 || argc % 2 != 0) {
        std::fprintf(stderr, "usage: %s SOURCE.svg OUTPUT.png SIZE [OUTPUT.png SIZE ...]\n", argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "render_app_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 2; i + 1 < argc; i += 2) {
        // toInt() gives 0 for text that is no number, so the check below catches it along with
        // zero and negative sizes.
        const int size = QByteArray(argv[i + 1]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "render_app_icon: bad size %s\n", argv[i + 1]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has uninitialised pixels.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        // Painting must be finished before the image is saved.
        painter.end();
        if (!image.save(QString::fromLocal8Bit(argv[i]), "PNG")) {
            std::fprintf(stderr, "render_app_icon: cannot write %s\n", argv[i]);
            return 1;
        }
    }
    return 0;
}
