/*
 * Drives the clipboard card as live QML inside the test window. Setup pushes a page that shares
 * the fixture's model, and each test then changes the clipboard, the model or the settings, clicks
 * items looked up by object name, and checks the result in the model, the navigator's routes, the
 * settings or the clipboard. Sheets and previews open and close over time, so a step that starts
 * such a change is followed by a wait before the next one relies on it.
 */
#include "clipboard_card_fixture.h"

#include "core/store/app_settings_notifier.h"
#include "ui/kit/url_opener.h"
#include "ui/pages/home/home_page_controller.h"

namespace loomtide::test {
namespace {

// Takes the place of the opener that would leave the process. It reports success for each address,
// so a tapped link ends up in the list, where a test can compare it.
class RecordingUrlOpener : public UrlOpener {
public:
    bool openUrl(const QUrl& url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

// The card on a page of the real window.
class ClipboardCardQmlTest : public ClipboardCardTest {
protected:
    void SetUp() override
    {
        ClipboardCardTest::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so without this check
        // the page would be pushed on a half-built fixture.
        if (HasFatalFailure()) return;
        page = collect(navigator().pushPage(testQml(QStringLiteral("ClipboardCardPage.qml")),
                                            {{QStringLiteral("model"), QVariant::fromValue(model.get())}}));
        ASSERT_TRUE(routeOpen(QStringLiteral("ClipboardCardPage")));
        ASSERT_TRUE(card());
    }

    QQuickItem* card() const { return find(QStringLiteral("clipboardCard")); }
    // The newest shown item of that name (a closed sheet lingers until it is destroyed).
    QQuickItem* item(const char* name) const
    {
        // Walks the matches from the end to prefer the newest. When none is shown it still hands
        // back the last hidden one, so callers can read properties of an item that is not visible;
        // null means that no object of that name exists.
        const QList<QQuickItem*> all = window()->findChildren<QQuickItem*>(QString::fromLatin1(name));
        for (auto it = all.crbegin(); it != all.crend(); ++it)
            if ((*it)->isVisible()) return *it;
        return all.isEmpty() ? nullptr : all.last();
    }
    // An item faded to opacity 0 still counts as visible for Qt Quick, so its own opacity is
    // checked as well. A missing item gives false rather than a crash, which lets this be polled
    // before the item is created.
    bool visibleItem(const char* name) const
    {
        QQuickItem* found = item(name);
        return found && found->isVisible() && found->opacity() > 0;
    }
    // The full preview has finished opening or closing.
    bool previewAt(qreal height)
    {
        // qFuzzyCompare does not work when one side is 0, and 0 is the closed height, so both
        // sides are shifted by 1: closed compares 1 with 1, open 181 with 181. The item is looked
        // up again on each poll and must exist.
        return waitUntil([&] { return qFuzzyCompare(item("clipboardCardPreview")->height() + 1, height + 1); });
    }

    PendingResult page;
};

// What the card must show for one clipboard content. A null compact name also marks the card as
// having nothing to preview: the loop then expects Clear and the header to be disabled and skips
// the opening and closing.
struct ViewCase {
    const char* name;
    ClipboardContent content;
    const char* compact; // the compact preview's item, or null
    const char* full;    // the full preview's item, or null
    const char* primaryLabel;
    bool primaryEnabled;
};

TEST_F(ClipboardCardQmlTest, EachContentShowsItsPreviewsAndButtons)
{
    const QByteArray uris("file:///home/a/report.pdf\r\n");
    // HTML without plain text counts as nothing to show, so its row equals the empty one: no
    // previews and an enabled Add. Files have both previews, but their Edit button is disabled.
    const ViewCase cases[] = {
        {"empty", {}, nullptr, nullptr, "Add", true},
        {"html", {{{clipboard_mime::kHtml, "<b>x</b>"}}}, nullptr, nullptr, "Add", true},
        {"text", {{{clipboard_mime::kText, "hello"}}}, "clipboardCompactText", "clipboardTextView", "Edit", true},
        {"image", {{{clipboard_mime::kPng, png()}}}, "clipboardThumbnailImage", "clipboardImageView", "Crop", true},
        {"files",
         {{{clipboard_mime::kUriList, uris}}},
         "clipboardCompactFiles",
         "clipboardPreviewFiles",
         "Edit",
         false},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.name);
        setClipboard(c.content);
        // The model is shared by all cases, so each one starts collapsed and waits until the full
        // preview has shrunk to 0.
        model->setExpanded(false);
        ASSERT_TRUE(previewAt(0));
        auto* primary = item("clipboardCardPrimary");
        EXPECT_EQ(primary->property("text").toString(), QLatin1String(c.primaryLabel));
        EXPECT_EQ(primary->isEnabled(), c.primaryEnabled);
        EXPECT_EQ(item("clipboardCardClear")->isEnabled(), c.compact != nullptr);
        EXPECT_EQ(item("clipboardCardHeader")->isEnabled(), c.compact != nullptr);
        if (!c.compact) {
            // The lookup falls back to hidden items, so this demands that the compact text does
            // not exist at all, not just that it is out of sight. It holds because both cases
            // without a preview run before the text case.
            EXPECT_FALSE(item("clipboardCompactText"));
            continue;
        }
        EXPECT_TRUE(waitUntil([&] { return visibleItem(c.compact); })) << c.compact;
        // A click on the row outside the buttons opens the card; the header closes it again.
        click(item("clipboardCardActionsTap"));
        // 180 is the height of the open preview, the same box into which the image test below
        // expects its picture to be fitted.
        ASSERT_TRUE(previewAt(180));
        EXPECT_TRUE(model->expanded());
        EXPECT_TRUE(waitUntil([&] { return visibleItem(c.full); })) << c.full;
        click(item("clipboardCardSummary"));
        ASSERT_TRUE(previewAt(0));
        EXPECT_FALSE(model->expanded());
    }
}

TEST_F(ClipboardCardQmlTest, AnEmptyCardIgnoresItsHeaderAndAddOpensTheActionsSheet)
{
    setClipboard({});
    EXPECT_EQ(item("clipboardCardSummary")->property("text").toString(), QStringLiteral("Empty"));
    click(item("clipboardCardSummary"));
    click(item("clipboardCardActions"));
    // An ignored click gives nothing to wait for, so a wrong opening gets 50 ms to show itself
    // before the checks.
    QTest::qWait(50);
    EXPECT_FALSE(model->expanded());
    EXPECT_EQ(item("clipboardCardPreview")->height(), 0);

    click(item("clipboardCardPrimary"));
    ASSERT_TRUE(sheetOpen(QStringLiteral("ClipboardActionsSheet")));
    // The desktop offers text and image; the camera is for phones.
    EXPECT_TRUE(visibleItem("clipboardAddText"));
    EXPECT_TRUE(visibleItem("clipboardAddImage"));
    EXPECT_FALSE(visibleItem("clipboardAddPhoto"));
}

TEST_F(ClipboardCardQmlTest, TheSheetsImageEntryClosesTheSheetThenPutsThePickedImageOnTheClipboard)
{
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("photo.jpg"));
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(Qt::green);
    ASSERT_TRUE(picture.save(path, "JPG"));
    // The file is named before the sheet's entry is clicked, because the click leads on to the
    // picked file with no further step in the test.
    pickedFile = path;

    model->openActionsSheet();
    ASSERT_TRUE(sheetOpen(QStringLiteral("ClipboardActionsSheet")));
    click(item("clipboardAddImage"));
    // The picked file is a JPEG, yet the picture has to arrive under the PNG type. It is
    // recognised by its 20x10 size, as JPEG compression may alter the pixels.
    ASSERT_TRUE(waitUntil([&] { return clipboardFormat(clipboard_mime::kPng).has_value(); }));
    // The card's page on top of the routes again shows that the sheet has closed.
    EXPECT_EQ(navigator().routeNames().last(), QStringLiteral("ClipboardCardPage"));
    EXPECT_EQ(QImage::fromData(*clipboardFormat(clipboard_mime::kPng)).size(), QSize(20, 10));

    // The text entry opens the editor once the sheet is gone.
    model->openActionsSheet();
    ASSERT_TRUE(sheetOpen(QStringLiteral("ClipboardActionsSheet")));
    click(item("clipboardAddText"));
    ASSERT_TRUE(routeOpen(QStringLiteral("TextEditDialog")));
    EXPECT_FALSE(navigator().routeNames().contains(QStringLiteral("ClipboardActionsSheet")));
    // Popping the dialog with a value stands for typing and confirming: the value becomes the
    // dialog's result and must reach the clipboard as text.
    navigator().popPage(QVariant(QStringLiteral("typed")));
    ASSERT_TRUE(waitUntil([&] { return clipboardFormat(clipboard_mime::kText) == QByteArray("typed"); }));
}

TEST_F(ClipboardCardQmlTest, TheOptionsSheetSwitchesBothSettings)
{
    // The starting values are read instead of assumed, so the test holds whatever the defaults
    // are; later checks compare against their opposites.
    const bool preserve = container->settings().state().preserveFormatting;
    const bool save = container->settings().state().saveHistory;
    model->openOptionsSheet();
    ASSERT_TRUE(sheetOpen(QStringLiteral("ClipboardOptionsSheet")));
    auto* preserveSwitch = item("clipboardPreserveFormattingSwitch");
    auto* saveSwitch = item("clipboardSaveHistorySwitch");
    ASSERT_TRUE(preserveSwitch && saveSwitch);
    EXPECT_EQ(preserveSwitch->property("checked").toBool(), preserve);
    EXPECT_EQ(saveSwitch->property("checked").toBool(), save);

    click(preserveSwitch);
    ASSERT_TRUE(waitUntil([&] { return container->settings().state().preserveFormatting == !preserve; }));
    // A click on the entry's title switches too.
    click(item("clipboardSaveHistory"));
    ASSERT_TRUE(waitUntil([&] { return container->settings().state().saveHistory == !save; }));
    // The switches must follow the changed settings, including the one that was switched through
    // its title and not clicked itself.
    EXPECT_EQ(preserveSwitch->property("checked").toBool(), !preserve);
    EXPECT_EQ(saveSwitch->property("checked").toBool(), !save);
    // Read back from the store, so the change has to be saved and not only held in the notifier's
    // state.
    EXPECT_EQ(AppSettingsNotifier::readFrom(*store).saveHistory, !save);

    // Close only closes.
    click(item("clipboardOptionsClose"));
    ASSERT_TRUE(waitUntil([&] { return !navigator().routeNames().contains(QStringLiteral("ClipboardOptionsSheet")); }));
    EXPECT_EQ(container->settings().state().preserveFormatting, !preserve);
}

TEST_F(ClipboardCardQmlTest, TheHomePagesFloatingButtonOnTheClipboardTabOpensTheOptions)
{
    HomePageController* home = mainWindow->homeController();
    ASSERT_TRUE(home);
    // The tab is selected before the press, since the button's action belongs to the tab that is
    // showing.
    home->selectTab(HomeTabs::Clipboard);
    home->fabPressed();
    EXPECT_TRUE(sheetOpen(QStringLiteral("ClipboardOptionsSheet")));
}

TEST_F(ClipboardCardQmlTest, TextViewOpensLinksOnATapAndTheEditorOnADoubleTap)
{
    auto recorder = std::make_shared<RecordingUrlOpener>();
    // setUrlOpener returns the opener it replaces, which is put back once the link has been
    // checked.
    auto previous = setUrlOpener(recorder);
    // The link sits on the first line and plain words on the last, with blank lines between, so
    // the later double click near the bottom edge stays clear of the link. The tags check that
    // written markup is not taken as markup.
    setClipboard({{{clipboard_mime::kText, "Go to www.example.org/start now\n\n\n\nnothing here <b>x</b>"}}});
    model->setExpanded(true);
    ASSERT_TRUE(previewAt(180));
    auto* body = item("clipboardTextBody");
    ASSERT_TRUE(body);
    EXPECT_FALSE(body->property("text").toString().contains(QStringLiteral("<b>")));

    // Finds a point on the link through the text's own layout.
    std::optional<QPointF> onLink;
    // Probes a grid, 2 px down and 4 px across, until linkAt returns an address; both loop
    // conditions test onLink, so the first hit ends the whole search. The small offset moves the
    // click inwards from the link's very edge.
    for (int y = 0; y < body->height() && !onLink; y += 2) {
        for (int x = 0; x < body->width() && !onLink; x += 4) {
            QString link;
            QMetaObject::invokeMethod(body, "linkAt", Q_RETURN_ARG(QString, link), Q_ARG(qreal, x), Q_ARG(qreal, y));
            if (!link.isEmpty()) onLink = QPointF(x + 2, y + 1);
        }
    }
    ASSERT_TRUE(onLink);
    QTest::mouseClick(window(), Qt::LeftButton, {}, body->mapToScene(*onLink).toPoint());
    ASSERT_TRUE(waitUntil([&] { return !recorder->opened.isEmpty(); }));
    EXPECT_EQ(recorder->opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/start"))});
    setUrlOpener(previous);

    // A double tap away from the link: the editor, with the text.
    const QPoint blank = body->mapToScene(QPointF(body->width() / 2, body->height() - 12)).toPoint();
    QTest::mouseDClick(window(), Qt::LeftButton, {}, blank);
    ASSERT_TRUE(routeOpen(QStringLiteral("TextEditDialog")));
    EXPECT_EQ(recorder->opened.size(), 1);
}

TEST_F(ClipboardCardQmlTest, ImagePreviewsDecodeSmallShowTheRingWhileBusyAndAreBrokenForBadBytes)
{
    setClipboard({{{clipboard_mime::kPng, png(QSize(2000, 1000))}}});
    model->setExpanded(true);
    ASSERT_TRUE(previewAt(180));
    auto* view = qobject_cast<ClipboardCardImage*>(item("clipboardImageView"));
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitUntil([&] { return view->status() == ClipboardCardImage::Ready; }));
    const double ratio = window()->effectiveDevicePixelRatio();
    // The 2000 px wide picture is decoded to 500 logical pixels times the screen's ratio, so at
    // ratio 2 it would be 1000 px wide and never the full size.
    EXPECT_EQ(view->image().width(), static_cast<int>(500 * ratio));
    // Fitted inside the 180 px box, centred.
    EXPECT_NEAR(view->paintedRect().height(), 180, 1);
    // The picture is twice as wide as high, so a height of 180 gives a width of 360.
    EXPECT_NEAR(view->paintedRect().width(), 360, 1);

    // A tap on the picture crops.
    click(item("clipboardImageTapArea"));
    ASSERT_TRUE(waitUntil([&] { return cropped.size() == 1; }));

    ui->markClipboardBusy();
    EXPECT_TRUE(waitUntil([&] { return visibleItem("clipboardPreviewBusy"); }));
    // Being busy shows the ring but must not lock the primary button.
    EXPECT_TRUE(item("clipboardCardPrimary")->isEnabled());
    ui->clearClipboardBusy();

    // The bytes are no image but carry the PNG type, so the card still treats them as a picture
    // and shows the broken mark, first in the full preview and, once collapsed, in the thumbnail.
    setClipboard({{{clipboard_mime::kPng, QByteArray("no picture")}}});
    EXPECT_TRUE(waitUntil([&] { return visibleItem("clipboardImageBroken"); }));
    model->setExpanded(false);
    EXPECT_TRUE(waitUntil([&] { return visibleItem("clipboardThumbnailBroken"); }));
}

} // namespace
} // namespace loomtide::test
