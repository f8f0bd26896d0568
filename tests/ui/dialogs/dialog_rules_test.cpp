/*
 * Tests the dialogs' rules as plain C++ calls, without loading any QML. Most tests run a table of
 * inputs against expected results and name the failing input. The last one checks that a dialog's
 * answer can be given a single time.
 */
#include "ui/dialogs/dialog_answer.h"
#include "ui/dialogs/dialog_rules.h"
#include "ui/dialogs/digits_only_validator.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

using namespace loomtide;

TEST(DialogRulesTest, TheInputDialogAnswersWithoutBlanksAtEitherEnd)
{
    // Blanks inside the text stay, and a text of blanks becomes empty. The last case shows that
    // no-break and em spaces count as blanks too.
    const struct {
        QString entered;
        QString answered;
    } cases[] = {
        {"  name  ", "name"},
        {"   ", ""},
        {"", ""},
        {"\tKitchen PC\n", "Kitchen PC"},
        {"two  words", "two  words"},
        {QStringLiteral("\u00a0Büro\u2003"), QStringLiteral("Büro")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dialog_rules::submittedInput(c.entered), c.answered) << c.entered.toStdString();
}

TEST(DialogRulesTest, TheTextFieldFollowsTheWindowBetween40And200Pixels)
{
    // The expected heights are the window's height less 340, held to the limits: 381 gives 41, 380
    // gives exactly 40, and 540 already reaches 200.
    const std::pair<int, int> cases[] = {{500, 160}, {300, 40}, {1080, 200}, {380, 40}, {381, 41}, {540, 200}, {0, 40}};
    for (const auto& [window, field] : cases)
        EXPECT_EQ(dialog_rules::textFieldHeight(window), field) << window;
}

TEST(DialogRulesTest, InsertUrlSelectsTheSecondLevelDomain)
{
    const QString example = dialog_rules::exampleUrl();
    EXPECT_TRUE(QUrl(example, QUrl::StrictMode).isValid());
    EXPECT_EQ(QUrl(example).scheme(), "https");
    // A reserved example name, never a real site.
    EXPECT_TRUE(QUrl(example).host().endsWith("example.com"));

    const auto range = dialog_rules::secondLevelDomain(example);
    ASSERT_GE(range.start, 0);
    EXPECT_EQ(example.mid(range.start, range.length), "example");

    // The selection leaves out the host's first and last labels, so a.b.c.example.net gives
    // b.c.example. A host of two labels or fewer leaves nothing between them. Letter case is kept
    // as written.
    const struct {
        QString url;
        QString selected; // empty: no selection
    } cases[] = {
        {"https://www.example.org/path?q=1", "example"},
        {"https://a.b.c.example.net", "b.c.example"},
        {"https://user@WWW.Example.COM:8443/", "Example"},
        {"https://example.com", ""},
        {"https://localhost/", ""},
        {"not a url", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        const auto r = dialog_rules::secondLevelDomain(c.url);
        // A negative start means no selection and is compared as an empty text.
        EXPECT_EQ(r.start < 0 ? QString() : c.url.mid(r.start, r.length), c.selected) << c.url.toStdString();
    }
}

// Whatever is not 0 to 9 is taken out and the digits stay; the caret keeps its place among them.
TEST(DialogRulesTest, TheDigitsFilterLetsOnlyZeroToNineThrough)
{
    DigitsOnlyValidator validator;
    // The caret ends up at the number of digits that stood before it: in "34.59" at 4 these are 3,
    // 4 and 5, so it moves to 3.
    const struct {
        QString input;
        int position;
        QString kept;
        int keptPosition;
    } cases[] = {
        {"", 0, "", 0},
        {"0123456789", 10, "0123456789", 10},
        {"a", 1, "", 0},
        {"-", 1, "", 0},
        {".", 1, "", 0},
        {"12a", 3, "12", 2},
        {"-5", 2, "5", 1},
        {"1.5", 3, "15", 2},
        {"34.5", 4, "345", 3},
        {"1,000", 5, "1000", 4},
        {" 1", 2, "1", 1},
        // A paste of "4.5" between 3 and 9: the caret ends after the pasted 5.
        {"34.59", 4, "3459", 3},
        {"a1b2", 1, "12", 0},
        {QStringLiteral("\u0663"), 1, "", 0}, // Arabic-Indic three
        {QStringLiteral("\uff11"), 1, "", 0}, // full-width one
        {QStringLiteral("7\u06639"), 2, "79", 1},
    };
    for (const auto& c : cases) {
        // validate() rewrites both arguments in place, so it gets copies and the table's input
        // stays readable for the messages.
        QString input = c.input;
        int position = c.position;
        // The result is Acceptable even when nothing is left, since the filter repairs the text
        // instead of refusing it.
        EXPECT_EQ(validator.validate(input, position), QValidator::Acceptable) << c.input.toStdString();
        EXPECT_EQ(input, c.kept) << c.input.toStdString();
        EXPECT_EQ(position, c.keptPosition) << c.input.toStdString();
    }
}

TEST(DialogRulesTest, ADialogAnswersOnce)
{
    DialogAnswer answer;
    QSignalSpy popped(&answer, &DialogAnswer::popped);
    EXPECT_TRUE(answer.give(QStringLiteral("first")));
    EXPECT_FALSE(answer.give(QStringLiteral("second")));
    // A call without a value is refused like any other once an answer has been given.
    EXPECT_FALSE(answer.give());
    ASSERT_EQ(popped.size(), 1);
    EXPECT_EQ(popped.at(0).at(0).toString(), "first");
    EXPECT_TRUE(answer.given());
}
