/*
 * Runs the shared dialogs and sheets one at a time in a DialogScene and works them with mouse and
 * keys as a user would. Input goes to the scene's window, and what the dialog answers is read from
 * the recorded popped() signal: its count shows that an answer comes once, and an invalid value
 * stands for no answer. Other tests measure the laid-out items against the window's size. Keys
 * reach whichever item has the focus, so tests that type wait for the field to get it first.
 */
#include "dialog_scene.h"
#include "run_task.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHostAddress>
#include <QQmlProperty>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

// Clicks the middle of the named item through the window, so the press takes the same path as a
// user's. A missing item fails the test but returns from this helper alone, and the test body goes
// on.
void click(DialogScene& scene, const char* name)
{
    QQuickItem* item = scene.find(name);
    ASSERT_TRUE(item) << name;
    QTest::mouseClick(&scene.window, Qt::LeftButton, {}, scene.centreOf(item).toPoint());
}

// ASCII only: QTest types characters into a window one key at a time.
void type(DialogScene& scene, const QString& text)
{
    for (QChar c : text)
        QTest::keyClick(&scene.window, c.toLatin1());
}

void press(DialogScene& scene, Qt::Key key)
{
    QTest::keyClick(&scene.window, key);
}

// Goes through the clipboard and Ctrl+V, so the text arrives in the field as one insertion instead
// of key by key. The clipboard belongs to the whole application and keeps the text afterwards.
void paste(DialogScene& scene, const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
    QTest::keyClick(&scene.window, Qt::Key_V, Qt::ControlModifier);
}

QString fieldText(QQuickItem* field)
{
    return field->property("text").toString();
}

// The names initial and digits are not the dialog's own: each scene supplies them in its property
// map.
const QByteArray kInput = R"(InputDialog { title: "Device name"; value: initial; digitsOnly: digits })";

} // namespace

// The device name and history depth dialog: what reaches the caller for each way of closing it.
TEST(InputDialogTest, AnswersTheTextWithoutBlanksOrNothingOnCancel)
{
    // The typed text is added to the initial one before the ends are trimmed: "Laptop" and " 2 "
    // give "Laptop 2", with the inner blank kept.
    const struct {
        QString initial;
        QString typed;
        const char* closeBy; // "ok", "enter", "cancel", "escape"
        QVariant answer;     // invalid: nothing
    } cases[] = {
        {"", "  name  ", "ok", QStringLiteral("name")},
        {"", "  name  ", "enter", QStringLiteral("name")},
        {"", "   ", "ok", QStringLiteral("")},
        {"Laptop", "", "enter", QStringLiteral("Laptop")},
        {"Laptop", " 2 ", "ok", QStringLiteral("Laptop 2")},
        {"Laptop", "x", "cancel", QVariant()},
        {"Laptop", "x", "escape", QVariant()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " / " + c.closeBy);
        DialogScene scene(kInput, 600, {{"initial", c.initial}, {"digits", false}});
        ASSERT_TRUE(scene.root) << scene.error.toStdString();
        QQuickItem* field = scene.find("inputField");
        ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); })) << "the field is not focused at once";
        // Moves the caret behind the initial text and drops any selection, so that typing adds to
        // the text instead of replacing it.
        QTest::keyClick(&scene.window, Qt::Key_End);
        type(scene, c.typed);
        const std::string by = c.closeBy;
        if (by == "ok")
            click(scene, "okButton");
        else if (by == "cancel")
            click(scene, "cancelButton");
        else if (by == "enter")
            press(scene, Qt::Key_Return);
        else
            press(scene, Qt::Key_Escape);
        drainEvents();
        if (by == "escape") {
            // Escape is the route's: the dialog itself answers nothing.
            EXPECT_EQ(scene.popped->size(), 0);
            continue;
        }
        ASSERT_EQ(scene.popped->size(), 1);
        const QVariant answer = scene.popped->at(0).at(0);
        // Validity is compared on its own because an invalid QVariant also reads as an empty
        // string. Without this, cancelling would look the same as submitting an empty field.
        EXPECT_EQ(answer.isValid(), c.answer.isValid());
        if (c.answer.isValid()) {
            EXPECT_EQ(answer.toString(), c.answer.toString());
        }
    }
}

TEST(InputDialogTest, DigitsOnlyRefusesLettersSignsAndPointsTypedOrPasted)
{
    DialogScene scene(kInput, 600, {{"initial", "3"}, {"digits", true}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    QQuickItem* field = scene.find("inputField");
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    QTest::keyClick(&scene.window, Qt::Key_End);

    // Of these eight characters only 1 and 2 are digits, so the 3 already there becomes 312.
    type(scene, "a-.1 +,2");
    EXPECT_EQ(fieldText(field), "312");
    paste(scene, "a");
    EXPECT_EQ(fieldText(field), "312");
    // A paste keeps its digits: a point or a sign in it costs nothing else.
    paste(scene, "4.5");
    EXPECT_EQ(fieldText(field), "31245");
    paste(scene, "-7");
    EXPECT_EQ(fieldText(field), "312457");
    // Into the middle: the digits go where the caret was, and it stays after them.
    QTest::keyClick(&scene.window, Qt::Key_Home);
    // The caret now stands after the first 3. Pasting "1,0" there puts 10 between 3 and 12457 and
    // leaves the caret at 3, behind the pasted digits.
    QTest::keyClick(&scene.window, Qt::Key_Right);
    paste(scene, "1,0");
    EXPECT_EQ(fieldText(field), "31012457");
    EXPECT_EQ(field->property("cursorPosition").toInt(), 3);
    // The x is dropped without moving the caret, so the 9 lands right behind the pasted 10.
    type(scene, "x9");
    EXPECT_EQ(fieldText(field), "310912457");
    EXPECT_TRUE(field->property("inputMethodHints").toInt() & Qt::ImhDigitsOnly);

    // Key_Enter is the keypad's key, and it must submit just as Key_Return does.
    press(scene, Qt::Key_Enter);
    ASSERT_EQ(scene.popped->size(), 1);
    EXPECT_EQ(scene.popped->at(0).at(0).toString(), "310912457");
}

// Enter held or pressed twice, then a click on OK while the dialog closes: one answer, and the
// focus stays in the field.
TEST(InputDialogTest, EnterSubmitsExactlyOnce)
{
    DialogScene scene(kInput, 600, {{"initial", "Laptop"}, {"digits", false}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    QQuickItem* field = scene.find("inputField");
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    press(scene, Qt::Key_Return);
    EXPECT_TRUE(field->hasActiveFocus());
    press(scene, Qt::Key_Return);
    press(scene, Qt::Key_Enter);
    click(scene, "okButton");
    // A cancel after the submit must not add a second, empty answer either.
    click(scene, "cancelButton");
    // Focus leaving the field (which editingFinished would take for a submit) changes nothing.
    field->setFocus(false);
    drainEvents();
    ASSERT_EQ(scene.popped->size(), 1);
    EXPECT_EQ(scene.popped->at(0).at(0).toString(), "Laptop");
}

TEST(ConfirmDialogTest, OkAnswersTrueCancelFalseEscapeNothing)
{
    const QByteArray confirm = R"(ConfirmDialog { title: "Delete this entry?"; text: "It cannot be undone." })";
    // Each button is clicked twice, and the second click must not pop again.
    for (const auto& [button, expected] : {std::pair{"okButton", true}, std::pair{"cancelButton", false}}) {
        DialogScene scene(confirm);
        ASSERT_TRUE(scene.root) << scene.error.toStdString();
        click(scene, button);
        click(scene, button);
        ASSERT_EQ(scene.popped->size(), 1) << button;
        EXPECT_EQ(scene.popped->at(0).at(0), QVariant(expected)) << button;
    }
    // Needs a scene of its own, since those above have already given their answer. Escape is left
    // to the route, so the dialog pops nothing.
    DialogScene scene(confirm);
    ASSERT_TRUE(scene.root);
    press(scene, Qt::Key_Escape);
    EXPECT_EQ(scene.popped->size(), 0);
}

TEST(ConfirmDialogTest, WithoutATextOnlyTheTitleAndTheButtonsShow)
{
    DialogScene scene(R"(ConfirmDialog { title: "Unpair?" })");
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    EXPECT_FALSE(scene.find("confirmText")->isVisible());
    // A hidden text must also give up its height, or a gap would stay between the title and the
    // buttons.
    EXPECT_EQ(scene.find("dialogContent")->property("contentHeight").toReal(), 0.0);
    EXPECT_EQ(scene.find("okButton")->property("text").toString(), "OK");
    EXPECT_EQ(scene.find("cancelButton")->property("text").toString(), "Cancel");
    // The filled button wears the window's theme, its label standing out from its fill (a role
    // lost to a binding reads black).
    auto* ok = scene.find("okButton");
    EXPECT_EQ(ok->property("foreground").value<QColor>(), scene.theme.onPrimary());
    EXPECT_EQ(ok->property("fillColor").value<QColor>(), scene.theme.primary());
    // Makes the two comparisons above meaningful: if both colours were the same, the label could
    // match the theme and still be unreadable.
    EXPECT_NE(scene.theme.onPrimary(), scene.theme.primary());
}

// A content taller than the window scrolls inside the card, which stays within the window; a
// mouse drag scrolls it.
TEST(DialogFrameTest, ATallContentScrollsInsideTheWindow)
{
    // The sentence repeated 80 times is far taller than the 400 px window, which forces the
    // content to scroll.
    DialogScene scene(R"(ConfirmDialog { title: "Clear the history?"; text: longText })", 400,
                      {{"longText", QString("Every entry on every device goes. ").repeated(80)}});
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    drainEvents();
    auto* content = scene.find("dialogContent");
    // The card keeps 24 px to the window's top and bottom, 48 together. Its width is limited to
    // 372 px of content plus 24 px of padding on each side.
    EXPECT_LE(scene.root->height(), 400 - 48);
    EXPECT_LE(scene.root->width(), 372 + 48);
    EXPECT_LE(content->width(), 372);
    EXPECT_GT(content->property("contentHeight").toReal(), content->height());
    EXPECT_TRUE(content->property("interactive").toBool());
    // The buttons stay on the card.
    const QPointF ok = scene.centreOf(scene.find("okButton"));
    EXPECT_LT(ok.y(), scene.root->height());

    const QPoint from = scene.centreOf(content).toPoint();
    QTest::mousePress(&scene.window, Qt::LeftButton, {}, from);
    // Moves up in ten steps of 10 px with a short delay, so the view sees a drag and not one jump.
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(&scene.window, from - QPoint(0, step * 10), 10);
    QTest::mouseRelease(&scene.window, Qt::LeftButton, {}, from - QPoint(0, 100), 10);
    // Asks for 20 px and not the full 100, because a flickable view uses up part of a drag before
    // it starts to move.
    EXPECT_TRUE(waitUntil([&] { return content->property("contentY").toReal() > 20; }));
}

// A device may call itself anything; a dialog title, a sheet's title and text and an info tip show
// it exactly as written and load nothing.
TEST(DialogFrameTest, AHostileDeviceNameInATitleShowsLiterally)
{
    // A local server stands in for the address in the name. If some item treated the name as rich
    // text and fetched the image, the connection would be counted.
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (listener.nextPendingConnection())
            ++connections;
    });
    // Mixes an image, a bold tag and an entity, so that reading it as markup would either load
    // something or change the visible text.
    const QString name =
        QStringLiteral("<img src=\"http://127.0.0.1:%1/x\"> <b>Laptop</b> &amp;").arg(listener.serverPort());
    const QVariantMap props{{"name", name}};

    DialogScene confirm(R"(ConfirmDialog { title: name; text: name })", 600, props);
    ASSERT_TRUE(confirm.root) << confirm.error.toStdString();
    DialogScene input(R"(InputDialog { title: name; value: name })", 600, props);
    ASSERT_TRUE(input.root) << input.error.toStdString();
    DialogScene sheet(R"(MessageSheet { title: name; text: name; buttonLabel: name })", 600, props);
    ASSERT_TRUE(sheet.root) << sheet.error.toStdString();
    // The tip is opened as soon as it is created, since its text would not be drawn while it is
    // hidden.
    DialogScene info(R"(InfoTooltip { text: name; Component.onCompleted: toolTip.visible = true })", 600, props);
    ASSERT_TRUE(info.root) << info.error.toStdString();
    // Draws each scene once, so that the texts are really laid out before the connections are
    // counted.
    for (DialogScene* scene : {&confirm, &input, &sheet, &info})
        (void)scene->window.grabWindow();

    for (auto [scene, item] :
         {std::pair{&confirm, "dialogTitle"}, std::pair{&confirm, "confirmText"}, std::pair{&input, "dialogTitle"},
          std::pair{&sheet, "sheetTitle"}, std::pair{&sheet, "sheetText"}}) {
        QQuickItem* text = scene->find(item);
        ASSERT_TRUE(text) << item;
        EXPECT_EQ(text->property("text").toString(), name) << item;
        EXPECT_EQ(text->property("textFormat").toInt(), 0 /* PlainText */) << item;
    }
    EXPECT_EQ(fieldText(input.find("inputField")), name);
    // The tip is a popup and not an ordinary child of the root item, so its text is reached
    // through properties instead of a search by name.
    auto* tip = info.root->property("toolTip").value<QObject*>();
    ASSERT_TRUE(tip);
    auto* tipText = tip->property("contentItem").value<QQuickItem*>();
    EXPECT_EQ(tipText->property("text").toString(), name);
    EXPECT_EQ(tipText->property("textFormat").toInt(), 0);

    // New connections are announced through the event loop, so it has to run before the count
    // means anything.
    drainEvents(20);
    EXPECT_EQ(connections, 0);
}

TEST(TextEditDialogTest, AnswersTheTextAsWrittenOrNothingOnCancel)
{
    // Unlike the input dialog, this one trims nothing: leading blanks and the final line break
    // come back. An empty text is a valid answer, while cancel pops an invalid one.
    for (const auto& [initial, button, expected] :
         {std::tuple{QString("   leading blanks\n"), "okButton", QVariant(QString("   leading blanks\n"))},
          std::tuple{QString(""), "okButton", QVariant(QString(""))},
          std::tuple{QString("kept"), "cancelButton", QVariant()}}) {
        DialogScene scene(R"(TextEditDialog { initialText: initial })", 600, {{"initial", initial}});
        ASSERT_TRUE(scene.root) << scene.error.toStdString();
        QQuickItem* field = scene.find("textField");
        ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
        EXPECT_EQ(fieldText(field), initial);
        click(scene, button);
        ASSERT_EQ(scene.popped->size(), 1);
        const QVariant answer = scene.popped->at(0).at(0);
        EXPECT_EQ(answer.isValid(), expected.isValid()) << button;
        if (expected.isValid()) {
            EXPECT_EQ(answer.toString(), expected.toString());
        }
    }
}

TEST(TextEditDialogTest, TheFieldIs400WideAndFollowsTheWindowHeight)
{
    // The heights follow the window's height less 340, held between 40 and 200: 500 gives 160, 300
    // stops at 40 and 1080 at 200.
    for (const auto& [window, height] : {std::pair{500, 160}, std::pair{300, 40}, std::pair{1080, 200}}) {
        DialogScene scene(R"(TextEditDialog {})", window);
        ASSERT_TRUE(scene.root) << scene.error.toStdString();
        QQuickItem* view = scene.find("textFieldView");
        EXPECT_EQ(view->width(), 400) << window;
        EXPECT_EQ(view->height(), height) << window;
        // Even empty, the field fills the box.
        EXPECT_GE(scene.find("textField")->height(), height) << window;
    }
}

// In a window too narrow for the dialog's 400 px field plus its padding and margins, the field
// narrows with the dialog: all of it, its end border included, lies inside the card.
TEST(TextEditDialogTest, InANarrowWindowTheFieldStaysInsideTheDialog)
{
    // 496 is the narrowest window in which the field keeps its full 400 px. At 440 it shrinks to
    // 344 and at 400 to 304.
    for (const int width : {440, 400, 496, 640}) {
        SCOPED_TRACE(width);
        DialogScene scene(R"(TextEditDialog {})", 700, {}, width);
        ASSERT_TRUE(scene.root) << scene.error.toStdString();
        QQuickItem* view = scene.find("textFieldView");
        QQuickItem* content = scene.find("dialogContent");
        ASSERT_TRUE(view && content);
        // The route keeps 24 px to the window's edges.
        EXPECT_LE(scene.root->width(), width - 48);
        // Both rectangles are mapped into the dialog's coordinates, since view and content may
        // have different parents and could not be compared directly.
        const QRectF field = view->mapRectToItem(scene.root.get(), QRectF(0, 0, view->width(), view->height()));
        const QRectF shown =
            content->mapRectToItem(scene.root.get(), QRectF(0, 0, content->width(), content->height()));
        EXPECT_TRUE(shown.contains(field)) << field.right() << " > " << shown.right();
        // The 96 px are the 24 px margin and the 24 px padding, each on both sides.
        EXPECT_EQ(view->width(), std::min(400, width - 96));
        EXPECT_GE(scene.find("textField")->width(), view->width());
    }
}

TEST(TextEditDialogTest, InsertUrlSelectsTheDomainAndClearEmptiesTheField)
{
    DialogScene scene(R"(TextEditDialog { initialText: "old text" })");
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    QQuickItem* field = scene.find("textField");
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }));
    // Changes the text first, so the insertion is tested on a field the user has already edited.
    type(scene, " typed");

    click(scene, "insertUrlButton");
    // The field now begins with the URL, so the insertion replaced the old text and did not add to
    // it.
    const QString url = fieldText(field);
    EXPECT_TRUE(url.startsWith("https://"));
    EXPECT_EQ(field->property("selectedText").toString(), "example");
    EXPECT_TRUE(field->hasActiveFocus());
    type(scene, "mysite");
    // Typing overwrites just the selected part. The URL is copied because replace() changes the
    // string it is called on.
    EXPECT_EQ(fieldText(field), QString(url).replace("example", "mysite"));

    click(scene, "clearButton");
    EXPECT_EQ(fieldText(field), "");
    // The caret must return to the start along with the text, and the focus must come back from
    // the button, so that typing can go on at once.
    EXPECT_EQ(field->property("cursorPosition").toInt(), 0);
    EXPECT_TRUE(field->hasActiveFocus());
    // Enter is a line break here, not a submit.
    type(scene, "a");
    press(scene, Qt::Key_Return);
    type(scene, "b");
    EXPECT_EQ(fieldText(field), "a\nb");
    EXPECT_EQ(scene.popped->size(), 0);
}

TEST(SheetFrameTest, AMessageSheetButtonAnswersTrueAndTheFreeAreaNothing)
{
    DialogScene scene(
        R"(MessageSheet { width: 640; title: "Server Error"; text: "Port in use"; buttonLabel: "Retry"; destructive: true })");
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    drainEvents();
    auto* card = scene.find("sheetCard");
    EXPECT_EQ(card->width(), 440);
    // The 440 px card is centred in the 640 px sheet: (640 - 440) / 2 leaves 100 px on each side.
    EXPECT_EQ(card->x(), 100);
    EXPECT_EQ(card->property("color").value<QColor>(),
              scene.root->property("style").value<QObject*>()->property("errorContainer").value<QColor>());
    auto* button = scene.find("sheetButton");
    EXPECT_EQ(button->property("fillColor").value<QColor>(),
              scene.root->property("style").value<QObject*>()->property("error").value<QColor>());
    // The button fills the card except for 32 px, the side paddings taken together.
    EXPECT_EQ(button->width(), 440 - 32);
    EXPECT_EQ(button->property("foreground").value<QColor>(), QColor("#ffffff"));
    EXPECT_EQ(scene.find("sheetTitle")->property("color").value<QColor>(), QColor("#410002"));

    // Beside the card: nothing, once.
    QTest::mouseClick(&scene.window, Qt::LeftButton, {}, QPoint(40, int(scene.root->height() / 2)));
    ASSERT_EQ(scene.popped->size(), 1);
    EXPECT_FALSE(scene.popped->at(0).at(0).isValid());

    // A second sheet is needed because the first has already answered. It is not destructive, so
    // its card must not take the error colour.
    DialogScene second(R"(MessageSheet { width: 640; title: "Pair?"; buttonLabel: "Accept" })");
    ASSERT_TRUE(second.root) << second.error.toStdString();
    drainEvents();
    // A tap on the card outside the button is not a tap beside it.
    QTest::mouseClick(&second.window, Qt::LeftButton, {}, second.centreOf(second.find("sheetTitle")).toPoint());
    EXPECT_EQ(second.popped->size(), 0);
    click(second, "sheetButton");
    ASSERT_EQ(second.popped->size(), 1);
    EXPECT_EQ(second.popped->at(0).at(0), QVariant(true));
    EXPECT_NE(second.find("sheetCard")->property("color").value<QColor>(),
              second.root->property("style").value<QObject*>()->property("errorContainer").value<QColor>());
}

TEST(SheetFrameTest, WithoutTitleAndTextTheChildStartsAtTheTopPadding)
{
    DialogScene scene(
        R"(SheetFrame { width: 640; topPadding: 16; Rectangle { objectName: "child"; width: 10; height: 30 } })");
    ASSERT_TRUE(scene.root) << scene.error.toStdString();
    drainEvents();
    auto* card = scene.find("sheetCard");
    auto* child = scene.find("child");
    // The child's top edge, measured from the card, equals the padding of 16, so the hidden title
    // and text leave neither height nor spacing behind.
    EXPECT_EQ(child->mapToItem(card, QPointF()).y(), 16);
    EXPECT_FALSE(scene.find("sheetTitle")->isVisible());

    // Title and text are hidden independently: a missing title must not take the text with it.
    DialogScene textOnly(R"(SheetFrame { width: 640; text: "Only a text"; Rectangle { width: 10; height: 30 } })");
    ASSERT_TRUE(textOnly.root) << textOnly.error.toStdString();
    EXPECT_FALSE(textOnly.find("sheetTitle")->isVisible());
    EXPECT_TRUE(textOnly.find("sheetText")->isVisible());
}
