// The clipboard card in one state over the real window, light or dark, for review pictures
// (scripts/screenshot --scene clipboard_card_scene:STATE). Not part of the application.
// Usage: clipboard_card_scene [--dark] [--rtl] STATE
// STATE: empty, text, links, long, html, image, image-open, busy, broken, files, files-open,
//        actions-sheet, options-sheet
#include "../review/review_setup.h"

#include "core/clipboard/clipboard_access.h"
#include "core/clipboard/clipboard_state_notifier.h"
#include "core/model/theme_mode.h"
#include "core/store/app_settings_notifier.h"
#include "ui/pages/clipboard/clipboard_card_model.h"

#include <QApplication>
#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QQuickWindow>
#include <QTimer>
#include <iostream>

using namespace loomtide;
using namespace loomtide::review;

namespace {

// Puts made-up content on a fake clipboard, refreshes the clipboard state from it, and shows the
// resulting card on a page of its own in the real window. The state name picks the content through
// contentFor, and later decides whether the card is expanded, marked busy or given a sheet. Store
// settings and clipboard content are in place before the event loop starts; the rest runs from two
// nested timers, because the home page has to be built first. The picture drawn here serves the
// image and busy states.
QByteArray samplePicture()
{
    QImage image(1200, 800, QImage::Format_ARGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 800);
    sky.setColorAt(0, QColor(0x2b, 0x5b, 0x9e));
    sky.setColorAt(1, QColor(0xf2, 0xb1, 0x7a));
    // A new QImage holds undefined pixels, so this fill has to cover the whole picture before
    // anything is drawn on it.
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0xff, 0xe0, 0x8a));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(860, 300), 110, 110);
    painter.setBrush(QColor(0x1d, 0x3b, 0x2a));
    painter.drawPolygon(QPolygonF{{0, 800}, {0, 560}, {300, 420}, {560, 600}, {820, 470}, {1200, 640}, {1200, 800}});
    // Painting is ended explicitly, as the painter would otherwise still be active on the image
    // while it is being saved.
    painter.end();
    QByteArray png;
    // The buffer writes straight into png, which is therefore declared first and filled once save
    // returns.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

ClipboardContent contentFor(const QString& state)
{
    // The text sets traps for link detection: a full stop right after an address, and an address
    // with brackets of its own inside two more. Of the three closing brackets after 2026 the first
    // belongs to the link, the other two to the sentence.
    const QString links = QStringLiteral(
        "Meeting notes for Thursday\n\nAgenda: https://example.org/agenda?week=12 and the slides at "
        "www.example.com/slides.\nQuestions to anna.berg@example.net (or see the wiki "
        "(https://wiki.example.org/Team_(2026))).\nNot links: javascript:alert(1), file:///etc/passwd, <b>bold</b>.");
    if (state == QLatin1String("text")) return {{{clipboard_mime::kText, QByteArray("Call me back at 5, please.")}}};
    if (state == QLatin1String("links") || state == QLatin1String("links-open"))
        return {{{clipboard_mime::kText, links.toUtf8()}}};
    // 44 characters repeated 700 times give 30,800 characters on a single line.
    if (state == QLatin1String("long"))
        return {{{clipboard_mime::kText,
                  QString(QStringLiteral("A long line of clipboard text that goes on. ")).repeated(700).toUtf8()}}};
    if (state == QLatin1String("html")) return {{{clipboard_mime::kHtml, QByteArray("<p>Only <b>HTML</b></p>")}}};
    if (state == QLatin1String("image") || state == QLatin1String("image-open") || state == QLatin1String("busy"))
        return {{{clipboard_mime::kPng, samplePicture()}}};
    // Plain text under the PNG type: the content claims to be a picture but cannot be decoded.
    if (state == QLatin1String("broken") || state == QLatin1String("broken-open"))
        return {{{clipboard_mime::kPng, QByteArray("not an image at all")}}};
    // The uri-list format ends its lines with CR LF.
    if (state == QLatin1String("files") || state == QLatin1String("files-open"))
        return {{{clipboard_mime::kUriList,
                  QByteArray("file:///home/anna/Documents/report.pdf\r\nfile:///home/anna/Pictures/beach.jpg\r\n")}}};
    // Reached by empty, by the two sheet states and by an unknown name, which therefore shows an
    // empty clipboard rather than an error.
    return {};
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const ReviewOptions review = ReviewOptions::parse(app.arguments(), QStringLiteral("links-open"));
    const QString& state = review.state;
    const bool rtl = review.rtl;

    ReviewWindow shown;
    // The home page at once: no welcome page over the card.
    QCoro::waitFor(shown.store().setWelcomeCompleted());
    followLang();
    WindowUiServices& ui = shown.ui;
    StateContainer& container = shown.container();
    QCoro::waitFor(container.settings().setThemeMode(review.dark ? ThemeMode::dark : ThemeMode::light));
    if (rtl) QGuiApplication::setLayoutDirection(Qt::RightToLeft);

    MainWindow& window = shown.openWindow(ThemeBrightness::light);
    window.window()->resize(1000, 800);
    window.window()->show();

    shown.clipboard.setContent(contentFor(state));
    // Waits for the refresh, so the state already holds the new content when the card is fetched
    // below.
    QCoro::waitFor(container.clipboardState().refreshClipboard());
    ClipboardCardModel* card = window.clipboardCard();
    if (!card) {
        std::cerr << "no clipboard card\n";
        return 1;
    }
    // Once the home page is up: the card on a page of its own, then the sheet asked for. Expanded
    // and busy are the clipboard tab's state, which starts over when the tab is built: set after.
    QTimer::singleShot(3000, &app, [&] {
        // The suffix covers links-open and broken-open too, so a new content state gets its
        // expanded form by name alone.
        if (state.endsWith(QLatin1String("-open")) || state == QLatin1String("busy")) card->setExpanded(true);
        if (state == QLatin1String("busy")) ui.markClipboardBusy();
        startDetached(ui.navigator().pushPage(
                          QUrl(QStringLiteral("qrc:/clipboard_card_scene/CardScene.qml")),
                          {{QStringLiteral("model"), QVariant::fromValue(card)}, {QStringLiteral("mirrored"), rtl}}),
                      QStringLiteral("scene page"));
        // The second delay gives the pushed page time to appear before a sheet opens over it. With
        // the card as context, the call is dropped if the card is destroyed first.
        QTimer::singleShot(800, card, [&] {
            if (state == QLatin1String("actions-sheet")) card->openActionsSheet();
            if (state == QLatin1String("options-sheet")) card->openOptionsSheet();
        });
    });
    return app.exec();
}
