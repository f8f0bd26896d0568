// PNG pictures for clipboard_image_bench.py, saved by Qt's own writer as a peer's would be: a photo of
// soft gradients and grain at any size, and a screenshot of flat panels and lines of text-like marks.
//
//     clipboard_images photo|screenshot WIDTH HEIGHT PATH

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static QImage photo(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(7919u);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int grain = int(random.bounded(24)) - 12;
            const int r = std::clamp(60 + (x * 150) / width + grain, 0, 255);
            const int g = std::clamp(80 + (y * 120) / height + grain + 20, 0, 255);
            const int b = std::clamp(140 - (x + y) * 100 / (width + height) + grain, 0, 255);
            row[x] = qRgb(r, g, b);
        }
    }
    return image;
}

static QImage screenshot(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(104729u);
    image.fill(QColor(245, 245, 247));
    QPainter painter(&image);
    painter.fillRect(0, 0, width, 48, QColor(40, 44, 52));
    painter.fillRect(0, 48, width / 6, height - 48, QColor(230, 232, 236));
    for (int y = 80; y + 16 < height; y += 16) {
        int x = width / 6 + 40;
        while (x < width - 60) {
            const int word = 8 + int(random.bounded(60));
            painter.fillRect(x, y, word, 9, QColor(30 + int(random.bounded(60)), 30, 40));
            x += word + 6;
        }
    }
    return image;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: clipboard_images photo|screenshot WIDTH HEIGHT PATH\n");
        return 2;
    }
    const int width = std::atoi(argv[2]);
    const int height = std::atoi(argv[3]);
    const QImage image = std::strcmp(argv[1], "photo") == 0 ? photo(width, height) : screenshot(width, height);
    return image.save(QString::fromLocal8Bit(argv[4]), "PNG") ? 0 : 1;
}
