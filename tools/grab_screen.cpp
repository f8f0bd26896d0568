// Saves the whole X screen as a PNG (scripts/screenshot uses it; no other screenshot tool needed).
// Usage: grab_screen OUTPUT.png [WIDTHxHEIGHT]   (with DISPLAY set; the size keeps the top-left part)
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.png [WIDTHxHEIGHT]\n", argv[0]);
        return 2;
    }
    int width = -1;
    int height = -1;
    if (argc == 3) {
        const QStringList size = QString::fromLatin1(argv[2]).split(QLatin1Char('x'));
        bool wideOk = false;
        bool highOk = false;
        if (size.size() == 2) {
            width = size[0].toInt(&wideOk);
            height = size[1].toInt(&highOk);
        }
        if (!wideOk || !highOk || width <= 0 || height <= 0) {
            std::fprintf(stderr, "grab_screen: the size is WIDTHxHEIGHT\n");
            return 2;
        }
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return 1;
    const QPixmap picture = screen->grabWindow(0, 0, 0, width, height);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "grab_screen: could not save %s\n", argv[1]);
        return 1;
    }
    return 0;
}
