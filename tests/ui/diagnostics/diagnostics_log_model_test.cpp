/*
 * Checks how the network log becomes list rows: which row signals a change sends, how a long log
 * is revealed in steps, and how a line's text is escaped and cut for display. Lines go in through
 * the container's log notifier, the page's log model follows it, and the tests compare rows and
 * signals with the notifier's state. Copying takes the other way out, from the log itself, so it
 * keeps what the rows leave out. Revealing and the machine's requests depend on the event loop, so
 * those tests let it run before they check.
 */
#include "diagnostics_fixture.h"

#include "core/store/app_settings_notifier.h"
#include "core/util/network_log_notifier.h"
#include "ui/pages/diagnostics/diagnostics_log_model.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <algorithm>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

// The test framework builds a new object for each test, so each one starts with its own store,
// container and log.
class DiagnosticsLogModelTest : public DiagnosticsFixture, public ::testing::Test {
protected:
    // Asks the model on each call, so it stays right after makeModel() has replaced the page.
    DiagnosticsLogModel& rows() { return *model->logLines(); }
    QString shownLine(int row) { return rows().index(row).data(DiagnosticsLogModel::LineRole).toString(); }
    // Both ends are included, and nothing is added when from is greater than to, which the cases
    // with zero added lines rely on.
    void addLines(int from, int to)
    {
        for (int i = from; i <= to; ++i)
            container->networkLog().add(QStringLiteral("[TCP] line %1").arg(i));
    }
};

// Every change reaches the page as the rows it adds or removes, never as a reset: a new line is
// one row inserted at the end, and once the log holds 300 its oldest row goes first.
TEST_F(DiagnosticsLogModelTest, RowsAreInsertedAtTheEndAndDroppedAtTheFrontWithoutAReset)
{
    // Checks the model's signals against its row counts at each change, and ends the run at the
    // first contradiction.
    QAbstractItemModelTester tester(&rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy inserted(&rows(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&rows(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&rows(), &QAbstractItemModel::modelReset);

    addLines(1, 1);
    // Arguments 1 and 2 of the row signals are the first and last row concerned, both included.
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 0);
    addLines(2, 300);
    // One signal per line: 1 from the first call and 299 from the second.
    EXPECT_EQ(inserted.count(), 300);
    EXPECT_EQ(inserted.last()[1].toInt(), 299);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(rows().rowCount(), NetworkLogNotifier::kMaxEntries);

    inserted.clear();
    addLines(301, 301);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 0);
    ASSERT_EQ(inserted.count(), 1);
    // Row 299 shows that the removal came first: 300 rows became 299, and the new line took the
    // free last place. Inserted before the removal, it would have been row 300.
    EXPECT_EQ(inserted[0][1].toInt(), 299);
    EXPECT_EQ(inserted[0][2].toInt(), 299);
    EXPECT_EQ(shownLine(0), QStringLiteral("[TCP] line 2"));
    EXPECT_EQ(shownLine(299), QStringLiteral("[TCP] line 301"));

    addLines(302, 1000);
    EXPECT_EQ(rows().rowCount(), 300);
    EXPECT_EQ(removed.count(), 700);
    EXPECT_EQ(shownLine(0), QStringLiteral("[TCP] line 701"));
    EXPECT_EQ(shownLine(299), QStringLiteral("[TCP] line 1000"));
    EXPECT_EQ(reset.count(), 0);

    // Clearing removes every row at once.
    removed.clear();
    model->clearLog();
    // A single signal covers rows 0 to 299, not one for each row.
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 0);
    EXPECT_EQ(removed[0][2].toInt(), 299);
    EXPECT_EQ(rows().rowCount(), 0);
    EXPECT_EQ(reset.count(), 0);
}

// A log replaced by another list (not only appended to) still ends with the rows it holds.
TEST_F(DiagnosticsLogModelTest, ReplacedLogIsShownAsItIs)
{
    QAbstractItemModelTester tester(&rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    const QDateTime at(QDate(2026, 3, 1), QTime(9, 5, 7));
    const auto entry = [&](int second, const char* text) {
        return LogEntry{at.addSecs(second), QString::fromUtf8(text)};
    };
    // Each state replaces the one before it, so the order makes the cases: an overlap, no overlap,
    // growth by an entry equal in both time and text, emptying, and filling again from nothing.
    const std::vector<std::vector<LogEntry>> states{
        {entry(0, "a"), entry(1, "a"), entry(2, "b")},
        // The first of two equal lines dropped, one added.
        {entry(1, "a"), entry(2, "b"), entry(3, "c")},
        // Nothing in common.
        {entry(9, "x")},
        {entry(9, "x"), entry(9, "x")},
        {},
        {entry(4, "d"), entry(5, "e")},
    };
    for (const auto& state : states) {
        container->networkLog().setState(state);
        ASSERT_EQ(rows().rowCount(), static_cast<int>(state.size()));
        for (size_t i = 0; i < state.size(); ++i)
            EXPECT_EQ(shownLine(static_cast<int>(i)), state[i].log);
    }
}

// A log already full when the page opens is shown a batch at a time, oldest first; lines the log
// drops or adds meanwhile are followed, and the rows end as the log's lines. A short log is shown
// at once.
TEST_F(DiagnosticsLogModelTest, LinesHeldWhenThePageOpensAreShownInBatchesThatFollowTheLog)
{
    struct Case {
        const char* name;
        int held;
        // Lines added after the first batch and after the second.
        int addedFirst;
        int addedSecond;
        bool clearedSecond;
    };
    const std::vector<Case> cases{
        {"short log", DiagnosticsLogModel::kRevealBatch, 0, 0, false},
        {"full log", 300, 0, 0, false},
        {"lines added and dropped", 300, 30, 5, false},
        {"more dropped than shown", 300, 90, 1, false},
        {"partly full log grows past 300", 250, 40, 20, false},
        {"cleared and added to", 300, 10, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old page goes before the log is refilled, so the new one meets a log that already
        // holds its lines instead of following them one by one.
        model.reset();
        container->networkLog().setState({});
        addLines(1, c.held);
        makeModel();
        // Made for this round's model and gone at the end of the round, before that model is
        // destroyed.
        QAbstractItemModelTester tester(&rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QSignalSpy reset(&rows(), &QAbstractItemModel::modelReset);
        const int first = std::min(c.held, DiagnosticsLogModel::kRevealBatch);
        // No event has run yet, so these are the rows the model has as soon as it is built.
        ASSERT_EQ(rows().rowCount(), first);
        EXPECT_EQ(shownLine(0), QStringLiteral("[TCP] line 1"));

        addLines(c.held + 1, c.held + c.addedFirst);
        // The next batch is shown from the event loop, so it needs this turn to appear.
        QCoreApplication::processEvents();
        if (c.clearedSecond) model->clearLog();
        addLines(c.held + c.addedFirst + 1, c.held + c.addedFirst + c.addedSecond);
        // Only a long log that was not cleared is sure to be partly shown here. Even then the
        // first row must be the log's oldest line, so lines dropped meanwhile have left the rows
        // too.
        if (c.held > DiagnosticsLogModel::kRevealBatch && !c.clearedSecond) {
            EXPECT_LT(rows().rowCount(), static_cast<int>(container->networkLog().state().size()));
            EXPECT_EQ(shownLine(0), container->networkLog().state().front().log);
        }

        ASSERT_TRUE(
            waitUntil([&] { return rows().rowCount() == static_cast<int>(container->networkLog().state().size()); }));
        // Lets anything still queued run after the counts first agree, so a late batch that added
        // rows twice would be seen below.
        drainEvents();
        const std::vector<LogEntry>& log = container->networkLog().state();
        ASSERT_EQ(rows().rowCount(), static_cast<int>(log.size()));
        for (size_t i = 0; i < log.size(); ++i)
            EXPECT_EQ(shownLine(static_cast<int>(i)), log[i].log) << i;
        EXPECT_EQ(reset.count(), 0);
    }
}

// The limit applies to the text after escaping, and the ellipsis counts towards it. A cut
// therefore keeps at most 499 characters, and fewer when the last place would split an escape or a
// surrogate pair.
TEST(LogShownText, ControlCharactersAreVisibleEscapesAndLinesEndAt500Characters)
{
    const QString ellipsis(QChar(0x2026));
    const QString x499(499, u'x');
    const QString face = QString::fromUtf8("\U0001F600");
    struct Case {
        const char* name;
        QString line;
        QString shown;
    };
    const std::vector<Case> cases{
        {"plain", QStringLiteral("[TCP] Received /HELLO from Desk, 10.0.0.5:41282"),
         QStringLiteral("[TCP] Received /HELLO from Desk, 10.0.0.5:41282")},
        {"line breaks and tabs", QStringLiteral("a\nb\r\nc\td"), QStringLiteral("a\\nb\\r\\nc\\td")},
        {"other controls", QStringLiteral("\x1b[31m\x7f") + QChar(0x85) + QChar(0),
         QStringLiteral("\\u001B[31m\\u007F\\u0085\\u0000")},
        {"bidi overrides and separators",
         QStringLiteral("a") + QChar(0x202E) + QStringLiteral("b") + QChar(0x2066) + QChar(0x2069) + QChar(0x2028) +
             QChar(0x200F),
         QStringLiteral("a\\u202Eb\\u2066\\u2069\\u2028\\u200F")},
        {"letters of every script stay", QString::fromUtf8("Работа 工作 عمل ") + face,
         QString::fromUtf8("Работа 工作 عمل ") + face},
        {"exactly 500", QString(500, u'x'), QString(500, u'x')},
        {"501", QString(501, u'x'), x499 + ellipsis},
        {"60 KB alias", QStringLiteral("[TCP] Received /HELLO from ") + QString(60000, u'A'),
         QStringLiteral("[TCP] Received /HELLO from ") + QString(499 - 27, u'A') + ellipsis},
        {"an escape is not cut", QString(498, u'x') + QStringLiteral("\x1bz"), QString(498, u'x') + ellipsis},
        {"an escape that ends the line fits", QString(498, u'x') + QStringLiteral("\n"),
         QString(498, u'x') + QStringLiteral("\\n")},
        {"a surrogate pair is not cut", QString(498, u'x') + face + QStringLiteral("y"), QString(498, u'x') + ellipsis},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = logShownText(c.line);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), DiagnosticsLogModel::kShownLength);
    }
}

// What is copied is the log itself: every line whole, its line breaks included, 300 of them.
TEST_F(DiagnosticsLogModelTest, CopyIsTheExactLogWhileTheRowsAreCut)
{
    const QString alias = QStringLiteral("Fake\nalready paired") + QChar(0x202E) + QString(60000, u'A');
    // Five more than the log holds, so entries 0 to 4 are dropped and the copy starts with the one
    // ending in 5.
    for (int i = 0; i < 305; ++i)
        container->networkLog().add(QStringLiteral("[TCP] Received /HELLO from ") + alias +
                                    QStringLiteral(", %1").arg(i));
    ASSERT_EQ(container->networkLog().state().size(), 300u);
    ASSERT_EQ(rows().rowCount(), 300);
    EXPECT_EQ(shownLine(0).size(), DiagnosticsLogModel::kShownLength);
    EXPECT_TRUE(shownLine(0).startsWith(QStringLiteral("[TCP] Received /HELLO from Fake\\nalready paired\\u202EAAA")));

    model->copyLog();
    const QStringList copied = copiedText().split(u'\n');
    // Each entry holds one line break of its own.
    ASSERT_EQ(copied.size(), 600);
    // The clock is a fake one, so the time read here is also the time the entries were given.
    const QString prefix = u'[' + logTimeText(time.wallNow()) + QStringLiteral("] ");
    EXPECT_EQ(copied[0], prefix + QStringLiteral("[TCP] Received /HELLO from Fake"));
    // The second half of an entry has no time before it, as the prefix stands once per entry and
    // not once per line.
    EXPECT_EQ(copied[1],
              QStringLiteral("already paired") + QChar(0x202E) + QString(60000, u'A') + QStringLiteral(", 5"));
    EXPECT_EQ(copied[599],
              QStringLiteral("already paired") + QChar(0x202E) + QString(60000, u'A') + QStringLiteral(", 304"));
}

// The machine's descriptions are asked for again when what the rows show changes (settings,
// addresses), not for a log line, and no more once the page is gone.
TEST_F(DiagnosticsLogModelTest, DeviceInformationIsReadAgainForSettingsAndAddressesOnly)
{
    model->refresh();
    ASSERT_TRUE(waitUntil([&] { return model->systemInfoText() == deviceInfo; }));
    EXPECT_EQ(deviceInfoRequests, 1);

    addLines(1, 50);
    // A request could still be waiting in the event loop, so it runs dry before the count is said
    // to be unchanged.
    drainEvents();
    EXPECT_EQ(deviceInfoRequests, 1);

    // A different answer is scripted first, so the wait below can only end with the new request's
    // result.
    deviceInfo = QStringLiteral("{kernelType: linux, cpuArchitecture: arm64}");
    runTask(container->settings().setDeviceName(QStringLiteral("Studio")));
    ASSERT_TRUE(waitUntil([&] { return model->systemInfoText() == deviceInfo; }));
    EXPECT_EQ(deviceInfoRequests, 2);
    EXPECT_EQ(model->rows()[0].second, QStringLiteral("Studio"));

    setAddresses({QStringLiteral("192.168.1.20")});
    drainEvents();
    EXPECT_EQ(deviceInfoRequests, 3);

    // The model object stays alive, so this shows that dispose() itself ends the following of
    // addresses.
    model->dispose();
    setAddresses({QStringLiteral("10.0.0.5")});
    drainEvents();
    EXPECT_EQ(deviceInfoRequests, 3);
}

} // namespace
} // namespace loomtide::test
