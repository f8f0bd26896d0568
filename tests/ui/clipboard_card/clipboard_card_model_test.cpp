/*
 * Tests the clipboard card's model against the window and container of the fixture. A test puts
 * content on the clipboard, lets the card read it, and checks the state the card offers or runs
 * one of its actions. Results are then read where they land: the clipboard, the cropper's record,
 * the snack bar or the settings store. Expansion and busy state live in the clipboard tab, so the
 * model built by the fixture shares them with the window's own card.
 */
#include "clipboard_card_fixture.h"

#include "core/store/app_settings_notifier.h"
#include "core/util/shell_bridge.h"
#include "ui/pages/clipboard/clipboard_tab_view_model.h"
#include "ui/pages/home/home_page_controller.h"

namespace loomtide::test {
namespace {

using Action = ClipboardCardModel::PrimaryAction;

// Content to put on the clipboard and the card state expected from it; the summary is compared by
// its start alone, leaving the details after it open.
struct StateCase {
    const char* name;
    ClipboardContent content;
    bool hasContent;
    Action primary;
    bool primaryEnabled;
    Icon icon;
    const char* summaryStart;
};

TEST_F(ClipboardCardTest, StateTableByContent)
{
    // One character over the preview limit, the shortest text that must be cut.
    const QByteArray longText(ClipboardState::kPreviewLength + 1, 'x');
    const QByteArray uris("file:///home/a/report.pdf\r\n");
    // The cases fix which format decides: an image wins over text, text wins over HTML, and HTML
    // alone counts as empty. Files are content too, but their edit action stays disabled.
    const StateCase cases[] = {
        {"empty", {}, false, Action::Add, true, Icon::Add, "Empty"},
        {"html only", {{{clipboard_mime::kHtml, "<b>x</b>"}}}, false, Action::Add, true, Icon::Add, "Empty"},
        {"text", {{{clipboard_mime::kText, "hello"}}}, true, Action::Edit, true, Icon::Edit, "Text"},
        {"text and html",
         {{{clipboard_mime::kText, "x"}, {clipboard_mime::kHtml, "<i>x</i>"}}},
         true,
         Action::Edit,
         true,
         Icon::Edit,
         "Text"},
        {"long text", {{{clipboard_mime::kText, longText}}}, true, Action::Edit, true, Icon::Edit, "Text"},
        {"image", {{{clipboard_mime::kPng, png()}}}, true, Action::Crop, true, Icon::Crop, "Image"},
        {"image and text",
         {{{clipboard_mime::kPng, png()}, {clipboard_mime::kText, "t"}}},
         true,
         Action::Crop,
         true,
         Icon::Crop,
         "Image"},
        {"files", {{{clipboard_mime::kUriList, uris}}}, true, Action::EditUnavailable, false, Icon::Edit, "1 file"},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        setClipboard(c.content);
        EXPECT_EQ(model->hasContent(), c.hasContent);
        EXPECT_EQ(model->primaryAction(), c.primary);
        EXPECT_EQ(model->primaryEnabled(), c.primaryEnabled);
        EXPECT_EQ(model->primaryIcon(), c.icon);
        EXPECT_TRUE(model->summary().startsWith(QLatin1String(c.summaryStart))) << model->summary().toStdString();
        // An empty card never shows expanded, whatever was asked.
        model->setExpanded(true);
        EXPECT_EQ(model->expanded(), c.hasContent);
        // Takes the request back so that it does not carry over into the next case.
        model->setExpanded(false);
        EXPECT_FALSE(model->expanded());
    }
    // The previews never hold more than the first 20,480 characters.
    setClipboard({{{clipboard_mime::kText, longText}}});
    // Of the 20,481 characters one is cut, and the mark for the cut comes on top of the limit
    // instead of counting towards it.
    EXPECT_EQ(model->textPreview(), QString(ClipboardState::kPreviewLength, u'x') + QStringLiteral("\n..."));
}

// A language change announces the card's content again, its summary in the new language.
TEST_F(ClipboardCardTest, SummaryFollowsTheLanguage)
{
    setClipboard({{{clipboard_mime::kPng, png()}}});
    // Created after the clipboard is set, so it counts just what the language changes cause.
    QSignalSpy contentChanges(model.get(), &ClipboardCardModel::contentChanged);
    // German comes first, so that the step to English is a real change as well.
    const struct {
        AppLocale locale;
        const char* summaryStart;
    } cases[] = {{AppLocale::de, "Bild • "}, {AppLocale::en, "Image • "}};
    int changes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.summaryStart);
        runTask(LocaleSettings::instance().setLocale(c.locale));
        // Exactly one more signal per change; a second announcement for the same change would fail
        // here.
        EXPECT_EQ(contentChanges.count(), ++changes);
        // The bullet lies outside Latin-1, so the expected text must be decoded as UTF-8, unlike
        // the plain ASCII starts in the state table.
        EXPECT_TRUE(model->summary().startsWith(QString::fromUtf8(c.summaryStart))) << model->summary().toStdString();
    }
}

TEST_F(ClipboardCardTest, ExpandedFollowsTheContentAndEndsWithClear)
{
    setClipboard({{{clipboard_mime::kText, "hello"}}});
    QSignalSpy expanded(model.get(), &ClipboardCardModel::expandedChanged);
    model->setExpanded(true);
    EXPECT_EQ(expanded.count(), 1);
    // The clipboard empties elsewhere: the card shows collapsed, and opens again with new content.
    setClipboard({});
    EXPECT_FALSE(model->expanded());
    // Nobody called setExpanded here: the signal follows the value the card shows, which also
    // depends on there being content.
    EXPECT_EQ(expanded.count(), 2);
    setClipboard({{{clipboard_mime::kText, "again"}}});
    EXPECT_TRUE(model->expanded());

    // Clear empties the clipboard and closes the card.
    runTask(model->runClear());
    EXPECT_TRUE(clipboard.content().formats.empty());
    EXPECT_FALSE(model->expanded());
    // Right after the clear the card is collapsed simply because it is empty. New content shows
    // the difference: clearing also drops the request to expand, whereas emptying from elsewhere
    // keeps it.
    setClipboard({{{clipboard_mime::kText, "later"}}});
    EXPECT_FALSE(model->expanded());
}

// Expanded and busy are the clipboard tab's flags, one of each for every card that shows them; the
// tab built again (another tab and back) starts collapsed and not busy.
TEST_F(ClipboardCardTest, ExpandedAndBusyBelongToTheTabAndStartOverWithIt)
{
    ClipboardTabViewModel* tab = mainWindow->clipboardTab();
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(mainWindow->homeController(), nullptr);
    setClipboard({{{clipboard_mime::kText, "hello"}}});
    model->setExpanded(true);
    EXPECT_TRUE(tab->cardExpanded());
    EXPECT_TRUE(model->expanded());
    // A second card model over the same tab; it was not asked to expand and follows through the
    // shared flag.
    EXPECT_TRUE(mainWindow->clipboardCard()->expanded());

    QSignalSpy busy(model.get(), &ClipboardCardModel::busyChanged);
    // Not cleared again in this test, so the return to not busy further down must come from the
    // tab being built anew.
    ui->markClipboardBusy();
    EXPECT_TRUE(tab->busy());
    EXPECT_TRUE(model->busy());
    EXPECT_TRUE(mainWindow->clipboardCard()->busy());
    EXPECT_EQ(busy.count(), 1);

    QSignalSpy expanded(model.get(), &ClipboardCardModel::expandedChanged);
    ui->selectHomeTab(HomeTabs::History);
    // Waits until the page has really left the clipboard tab, since the selection may take effect
    // later and going back too early would test nothing.
    ASSERT_TRUE(waitUntil([&] { return mainWindow->homeController()->tab() == HomeTabs::History; }));
    ui->selectHomeTab(HomeTabs::Clipboard);
    ASSERT_TRUE(waitUntil([&] { return !model->expanded(); }));
    EXPECT_FALSE(tab->cardExpanded());
    EXPECT_FALSE(model->busy());
    // This spy began while the card was expanded, so its one signal is the collapse.
    EXPECT_EQ(expanded.count(), 1);
    // This spy is older: one signal for becoming busy, one for the reset.
    EXPECT_EQ(busy.count(), 2);
    // The same content, the card asked again: it opens.
    model->setExpanded(true);
    EXPECT_TRUE(model->expanded());
}

TEST_F(ClipboardCardTest, CropHandsTheShownImageToTheCropperAndIsOffWithoutOne)
{
    const QByteArray image = png();
    setClipboard({{{clipboard_mime::kPng, image}, {clipboard_mime::kText, "t"}}});
    // Returns no task to run to its end, so the next line waits for the cropper's record to grow.
    model->primary();
    ASSERT_TRUE(waitUntil([&] { return cropped.size() == 1; }));
    // The very bytes from the clipboard arrive, and the text beside them does not change the
    // choice.
    EXPECT_EQ(cropped.front().image, image);

    // A second press while the first crop is written opens the cropper again.
    ui->markClipboardBusy();
    EXPECT_TRUE(model->busy());
    EXPECT_TRUE(model->primaryEnabled());
    runTask(model->runCrop());
    EXPECT_EQ(cropped.size(), 2u);
    ui->clearClipboardBusy();

    // The image is still on the clipboard and nothing is busy, so the missing cropper alone
    // disables the action.
    auto withoutCropper = makeModel(false);
    EXPECT_FALSE(withoutCropper->primaryEnabled());
    // Called directly, past the disabled button, it must still finish without adding to the record
    // of 2.
    runTask(withoutCropper->runCrop());
    EXPECT_EQ(cropped.size(), 2u);
}

TEST_F(ClipboardCardTest, EditStartsWithThePreviewAndWritesTheAnswer)
{
    setClipboard({{{clipboard_mime::kText, "draft"}}});
    // Kept unfinished while the dialog is open: the task starts at once, waits for the answer and
    // is run to its end after the page is popped.
    auto edit = model->runEditText();
    ASSERT_TRUE(routeOpen(QStringLiteral("TextEditDialog")));
    auto* field = find(QStringLiteral("textField"));
    ASSERT_TRUE(field);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("draft"));
    // The value given to the pop is the dialog's answer, which the waiting task writes to the
    // clipboard.
    navigator().popPage(QVariant(QStringLiteral("final text")));
    runTask(std::move(edit));
    EXPECT_EQ(clipboardFormat(clipboard_mime::kText), QByteArray("final text"));
}

TEST_F(ClipboardCardTest, PickedImageReachesTheClipboard)
{
    QTemporaryDir files;
    const QString path = files.filePath(QStringLiteral("photo.png"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(path));

    // Cancelled: nothing changes.
    setClipboard({{{clipboard_mime::kText, "before"}}});
    // No file is set yet, so the fake picker answers with nothing, as a cancelled dialog does; its
    // counter proves that it was asked.
    runTask(model->runAddImage());
    EXPECT_EQ(pickerOpened, 1);
    EXPECT_EQ(clipboardFormat(clipboard_mime::kText), QByteArray("before"));
    EXPECT_FALSE(snackBars().isShown());

    // Picked: the image is on the clipboard, and the user is told.
    pickedFile = path;
    runTask(model->runAddImage());
    const std::optional<QByteArray> stored = clipboardFormat(clipboard_mime::kPng);
    ASSERT_TRUE(stored);
    // Compared by decoded size, so the image may be encoded anew; 64 by 48 also differs from the
    // fixture's default of 40 by 30.
    EXPECT_EQ(QImage::fromData(*stored).size(), QSize(64, 48));
    EXPECT_TRUE(snackBars().isShown());
    EXPECT_EQ(snackBars().message(), QStringLiteral("Copied to clipboard"));

    // A file that is no image: an error, and the clipboard keeps what it had.
    const QString notImage = files.filePath(QStringLiteral("notes.png"));
    // The name ends in .png but the bytes are text, so the failure has to come from decoding, not
    // from the file name.
    QFile file(notImage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("plain words");
    // Closing writes out the buffered bytes before the model opens the file.
    file.close();
    pickedFile = notImage;
    runTask(model->runAddImage());
    // The picture from the step before is still there, so the failed decode did not replace it.
    EXPECT_TRUE(clipboardFormat(clipboard_mime::kPng));
    EXPECT_TRUE(snackBars().message().startsWith(QStringLiteral("Failed to decode image")))
        << snackBars().message().toStdString();
}

TEST_F(ClipboardCardTest, OptionsAreStoredAtOnce)
{
    // The test flips whatever values it finds, so it does not depend on the defaults.
    const bool preserve = container->settings().state().preserveFormatting;
    const bool save = container->settings().state().saveHistory;
    QSignalSpy changed(model.get(), &ClipboardCardModel::optionsChanged);
    model->setPreserveFormatting(!preserve);
    model->setSaveHistory(!save);
    // The setters return nothing to wait on, so the test polls until the model shows both new
    // values.
    ASSERT_TRUE(waitUntil([&] { return model->preserveFormatting() == !preserve && model->saveHistory() == !save; }));
    EXPECT_GE(changed.count(), 2);
    // Read afresh from the store, which proves that the values were written and not just kept in
    // memory.
    EXPECT_EQ(AppSettingsNotifier::readFrom(*store).preserveFormatting, !preserve);
    EXPECT_EQ(AppSettingsNotifier::readFrom(*store).saveHistory, !save);
}

} // namespace
} // namespace loomtide::test
