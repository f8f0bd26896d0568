// The real window on the history tab over seeded history, for review pictures
// (scripts/screenshot --scene history_scene:STATE). Not part of the application.
// Usage: history_scene [--dark] [--rtl] empty|rows|two|chosen|selection (two: only the entries of two
// devices)
// The interface language follows LANG (scripts/screenshot --locale sets it), the mirroring the language.
#include "../review/review_setup.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "core/model/device_type.h"
#include "core/model/theme_mode.h"
#include "ui/pages/history/history_tab_model.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QTimer>

using namespace loomtide;
using namespace loomtide::review;

namespace {

// Fills a store with favourites and a made-up history, opens the real window on it and switches to
// the history tab. Entries refer to a device by fingerprint, and the image entries to files
// painted into the store's history folder. The store is filled before the window opens, so the tab
// is built over finished data. Steps that need the built user interface, namely the tab switch,
// choosing a sender and selecting rows, run afterwards from two nested timers.
FavoriteDevice favorite(const char* fingerprint, const char* alias, std::optional<QString> edited, DeviceType type)
{
    FavoriteDevice device;
    device.id = QString::fromLatin1(fingerprint) + QStringLiteral("id");
    device.fingerprint = QString::fromLatin1(fingerprint);
    device.alias = QString::fromLatin1(alias);
    device.editedAlias = std::move(edited);
    device.deviceType = type;
    device.ip = QStringLiteral("192.168.1.20");
    device.port = 41282;
    device.pairId = QStringLiteral("pair");
    return device;
}

// Makes the common part of an entry; text or imageFile is filled in by the caller. An entry
// without fingerprint and alias has no known sender.
ClipboardEntry entry(const char* id, int minutesAgo, std::optional<QString> fingerprint, std::optional<QString> alias,
                     bool pasted)
{
    ClipboardEntry e;
    e.id = QString::fromLatin1(id);
    // Counted back from a fixed moment, not from now, so the times are the same in each run. For
    // example, 90 minutes gives 17:10 UTC on 14 December, and 1500 minutes, or 25 hours, gives
    // 17:40 on the 13th.
    e.timestamp = QDateTime(QDate(2026, 12, 14), QTime(18, 40), Qt::UTC).addSecs(-60 * minutesAgo);
    e.fingerprint = std::move(fingerprint);
    e.alias = std::move(alias);
    e.pasted = pasted;
    return e;
}

// Sizes follow the picture: at 800 by 450 the circle has a radius of 81 around (560, 157.5), and
// the dark band starts at row 315.
void paintImage(const QString& path, QSize size, QColor from, QColor to)
{
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 255, 255, 150));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.35), size.height() * 0.18, size.height() * 0.18);
    painter.setBrush(QColor(0, 0, 0, 60));
    painter.drawRect(QRectF(0, size.height() * 0.7, size.width(), size.height() * 0.3));
    // Ends painting before the image is written out.
    painter.end();
    // No format is given, so Qt takes it from the file extension in the path.
    image.save(path);
}

std::vector<ClipboardEntry> seededHistory(const QString& folder)
{
    // Saving an image does not create missing folders, so the folder has to exist before the first
    // picture is painted.
    QDir().mkpath(folder);
    paintImage(folder + QStringLiteral("/IMG_2026-12-14_18.31.02.png"), QSize(800, 450), QColor("#3f51b5"),
               QColor("#00bcd4"));
    paintImage(folder + QStringLiteral("/IMG_2026-12-13_09.12.40.png"), QSize(400, 600), QColor("#ff7043"),
               QColor("#8e24aa"));
    std::vector<ClipboardEntry> entries;
    // Entries are added from newest to oldest, 2 to 3000 minutes back; a new one belongs where its
    // age puts it.
    ClipboardEntry a = entry("a", 2, QStringLiteral("f1"), QStringLiteral("Pixel 8"), false);
    a.text = QStringLiteral("Meeting moved to 3 pm, room 4.12 — bring the printed slides.");
    entries.push_back(a);
    ClipboardEntry b = entry("b", 9, QStringLiteral("f2"), QStringLiteral("MacBook-Pro"), false);
    // Only the file name is stored, and it must equal the one painted above.
    b.imageFile = QStringLiteral("IMG_2026-12-14_18.31.02.png");
    entries.push_back(b);
    ClipboardEntry c = entry("c", 35, QStringLiteral("f1"), QStringLiteral("Pixel 8"), true);
    c.text = QStringLiteral("https://example.org/docs/release-notes");
    entries.push_back(c);
    // The sender f3 is not among the favourites set in main, so only the entry's own alias names
    // it.
    ClipboardEntry d = entry("d", 90, QStringLiteral("f3"), QStringLiteral("ubuntu-workstation"), false);
    d.text =
        QStringLiteral("sudo apt-get update\nsudo apt-get install build-essential cmake ninja-build\ncd ~/src/project\n"
                       "cmake -B build -G Ninja\nninja -C build\n./build/app --verbose");
    entries.push_back(d);
    ClipboardEntry e = entry("e", 600, std::nullopt, std::nullopt, false);
    e.imageFile = QStringLiteral("IMG_2026-12-13_09.12.40.png");
    entries.push_back(e);
    ClipboardEntry f = entry("f", 1500, QStringLiteral("f2"), QStringLiteral("MacBook-Pro"), false);
    // No such file is painted, so this entry covers a picture that is gone from the folder.
    f.imageFile = QStringLiteral("IMG_missing.png");
    entries.push_back(f);
    ClipboardEntry g = entry("g", 3000, std::nullopt, std::nullopt, true);
    g.text = QStringLiteral("Grocery list: oat milk, lemons, basil");
    entries.push_back(g);
    return entries;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const ReviewOptions review = ReviewOptions::parse(app.arguments(), QStringLiteral("rows"));
    const QString& state = review.state;
    const bool dark = review.dark;

    ReviewWindow shown;
    PreferencesStore* store = &shown.store();
    QCoro::waitFor(store->setWelcomeCompleted());
    QCoro::waitFor(store->setThemeMode(dark ? ThemeMode::dark : ThemeMode::light));
    // The first favourite has an edited alias that differs from its own, the second has none, so
    // both ways of naming a device occur.
    QCoro::waitFor(
        store->setFavoriteDevices({favorite("f2", "MacBook-Pro", QStringLiteral("Anna's MacBook"), DeviceType::mac),
                                   favorite("f1", "Pixel 8", std::nullopt, DeviceType::android)}));
    if (state != QLatin1String("empty")) {
        std::vector<ClipboardEntry> history = seededHistory(store->historyDirectory());
        if (state == QLatin1String("two")) {
            // An entry without a fingerprint differs from both values and is removed too. Of the
            // seven entries a, b, c and f remain.
            std::erase_if(history, [](const ClipboardEntry& e) {
                return e.fingerprint != QStringLiteral("f1") && e.fingerprint != QStringLiteral("f2");
            });
        }
        QCoro::waitFor(store->setHistory(std::move(history)));
    }
    // Done before the window opens, so its first texts are already in the chosen language.
    followLang();

    MainWindow& window = shown.openWindow(dark ? ThemeBrightness::dark : ThemeBrightness::light);
    window.window()->show();

    // The delays let the home page and then the history tab finish building. The lambdas refer to
    // locals of main, which stay alive because timers fire only while exec is running.
    QTimer::singleShot(4000, [&] {
        shown.ui.selectHomeTab(1);
        QTimer::singleShot(3000, [&] {
            HistoryTabModel* model = window.historyModel();
            // Without a model the window simply stays on what it shows.
            if (!model) return;
            if (state == QLatin1String("chosen")) model->selectSender(1);
            if (state == QLatin1String("selection")) {
                // The long press comes first and the toggles add to it; row 2 is left alone, so
                // the touched rows are not one unbroken block.
                model->longPress(0);
                model->toggleSelected(1);
                model->toggleSelected(3);
            }
        });
    });
    return app.exec();
}
