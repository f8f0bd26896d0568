// Ordinary pictures for hostile_image_bench.py, made with Qt's own encoders: photos (JPEG 4000 x 3000
// of soft gradients and grain, about as large as a camera's) and screenshots (PNG 1920 x 1080 of flat
// panels and lines of text-like marks).
//
//     ordinary_images FOLDER PHOTOS SCREENSHOTS

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Draws numbered test pictures and saves them into a folder. main passes each index as a seed to
// photo or screenshot, which paint into memory from a generator started from that seed, so an
// index gives the same pixels in every run. That is what lets main keep a file that already
// exists; after a change to the drawing code the folder has to be emptied for new pictures to
// appear.
static QImage photo(int seed)
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed) * 7919u + 1u);
    const int hue = int(random.bounded(360));
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // From -12 to 11, and added alike to red, green and blue, so the grain changes
            // brightness rather than colour.
            const int grain = int(random.bounded(24)) - 12;
            const int r = std::clamp(60 + (x * 150) / 4000 + grain, 0, 255);
            // The low five bits of hue lift green by 0 to 31 for the whole picture; a hue of 100
            // adds 4.
            const int g = std::clamp(80 + (y * 120) / 3000 + grain + (hue & 31), 0, 255);
            const int b = std::clamp(140 - (x + y) * 100 / 7000 + grain, 0, 255);
            row[x] = qRgb(r, g, b);
        }
    }
    return image;
}

static QImage screenshot(int seed)
{
    QImage image(1920, 1080, QImage::Format_RGB32);
    QRandomGenerator random(quint32(seed) * 104729u + 3u);
    image.fill(QColor(245, 245, 247));
    QPainter painter(&image);
    painter.fillRect(0, 0, 1920, 48, QColor(40, 44, 52));
    painter.fillRect(0, 48, 320, 1032, QColor(230, 232, 236));
    for (int line = 0; line < 60; ++line) {
        int x = 360;
        const int y = 80 + line * 16;
        while (x < 1860) {
            // A mark is 8 to 67 pixels wide, so one that starts at 1859 reaches 1926; the painter
            // clips what passes the right edge.
            const int word = 8 + int(random.bounded(60));
            painter.fillRect(x, y, word, 9, QColor(30 + int(random.bounded(60)), 30, 40));
            x += word + 6;
        }
    }
    for (int item = 0; item < 40; ++item)
        painter.fillRect(16, 64 + item * 24, 120 + int(random.bounded(160)), 12, QColor(90, 96, 110));
    return image;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: ordinary_images FOLDER PHOTOS SCREENSHOTS\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const int photos = std::atoi(argv[2]);
    const int screenshots = std::atoi(argv[3]);
    for (int i = 0; i < photos; ++i) {
        const QString path = folder.filePath(QStringLiteral("photo-%1.jpg").arg(i));
        if (!QFile::exists(path) && !photo(i).save(path, "JPEG", 90)) return 1;
    }
    for (int i = 0; i < screenshots; ++i) {
        const QString path = folder.filePath(QStringLiteral("screenshot-%1.png").arg(i));
        if (!QFile::exists(path) && !screenshot(i).save(path, "PNG")) return 1;
    }
    return 0;
}
