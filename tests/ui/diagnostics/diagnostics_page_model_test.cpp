/*
 * Checks the diagnostics page as its user meets it: the log, the information rows, the two copy
 * actions and the reset of the app's data. Tests change the container's state or the scripted
 * machine, call the model, then read its texts, the clipboard, the recorded interface calls or the
 * store's file. Copying the information and resetting are tasks that runTask() carries to their
 * end, while refresh() only starts requests, whose answers have to be waited for. The app's
 * language is shared by the whole process, so it is put back after each test.
 */
#include "diagnostics_fixture.h"

#include "core/clipboard/clipboard_history_notifier.h"
#include "core/store/settings_state.h"
#include "core/util/network_log_notifier.h"
#include "i18n/locale_settings.h"
#include "network/pairing/favorites_notifier.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace loomtide::test {
namespace {

class DiagnosticsPageModelTest : public DiagnosticsFixture, public ::testing::Test {
protected:
    // Both locales are global, so without this a test that switches language would change the
    // texts the next ones expect. It also runs after a failed assertion has ended the test early.
    void TearDown() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        runTask(LocaleSettings::instance().setLocale(AppLocale::en));
    }

    // The day is fixed because only the time of day appears in a line's prefix.
    static LogEntry entry(QTime at, const char* text)
    {
        return LogEntry{QDateTime(QDate(2026, 3, 1), at), QString::fromUtf8(text)};
    }
    // Replaces the whole list, so entries carry the times given here and not those of the fake
    // clock.
    void setLog(std::vector<LogEntry> entries) { container->networkLog().setState(std::move(entries)); }

    // Reads the file on disk and not the store's memory, so it shows what a later start would
    // find. A file that cannot be opened gives no keys, the same as an emptied one.
    QJsonObject storedKeys() const
    {
        QFile file(store->filePath());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
};

// The time is "HH:mm:ss" of the entry's local time with ASCII digits, also in Arabic, where the
// language's own formatting would give Arabic-Indic digits.
TEST_F(DiagnosticsPageModelTest, LogLinesAreOldestFirstWithAsciiTimesInEveryLanguage)
{
    runTask(LocaleSettings::instance().setLocale(AppLocale::ar));
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    // Guards the test itself: if this locale wrote ASCII digits anyway, the checks below would
    // pass without proving anything.
    ASSERT_NE(QLocale().toString(QTime(9, 5, 7), QStringLiteral("HH:mm:ss")), QStringLiteral("09:05:07"));

    // The last entry has the earliest time of day, so the rows are seen to keep the log's order
    // and not to sort by time.
    setLog({entry(QTime(9, 5, 7), "[UDP] first"), entry(QTime(23, 59, 0), "[TCP] second"),
            entry(QTime(0, 0, 1), "[mDNS] third")});
    DiagnosticsLogModel& lines = *model->logLines();
    ASSERT_EQ(lines.rowCount(), 3);
    EXPECT_EQ(lines.index(0).data(DiagnosticsLogModel::PrefixRole).toString(), QStringLiteral("[09:05:07] "));
    EXPECT_EQ(lines.index(0).data(DiagnosticsLogModel::LineRole).toString(), QStringLiteral("[UDP] first"));
    EXPECT_EQ(lines.index(2).data(DiagnosticsLogModel::PrefixRole).toString(), QStringLiteral("[00:00:01] "));

    // Copied: one line per entry joined by "\n", no line break at the end.
    model->copyLog();
    EXPECT_EQ(copiedText(), QStringLiteral("[09:05:07] [UDP] first\n[23:59:00] [TCP] second\n[00:00:01] [mDNS] third"));
    EXPECT_EQ(snackBars(), QStringList{catalog().notifications()->copied()});
}

// A language change announces the information rows again, their labels in the new language.
TEST_F(DiagnosticsPageModelTest, InfoLabelsFollowTheLanguage)
{
    QSignalSpy infoChanges(model.get(), &DiagnosticsPageModel::infoChanged);
    // German comes first because the tests run in English: each step is then a real change, and
    // exactly one announcement is expected for each.
    const struct {
        AppLocale locale;
        const char* deviceName;
        const char* settings;
    } cases[] = {{AppLocale::de, "Gerätename", "Einstellungen"}, {AppLocale::en, "Device name", "Settings"}};
    int changes = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.deviceName);
        runTask(LocaleSettings::instance().setLocale(c.locale));
        EXPECT_EQ(infoChanges.count(), ++changes);
        const QVariantList rows = model->infoRows();
        ASSERT_FALSE(rows.isEmpty());
        EXPECT_EQ(rows.first().toMap().value(QStringLiteral("label")).toString(), QString::fromUtf8(c.deviceName));
        EXPECT_EQ(rows.last().toMap().value(QStringLiteral("label")).toString(), QString::fromUtf8(c.settings));
    }
}

// The added line is announced once, and clearing empties the container's log itself, not just what
// the page shows of it.
TEST_F(DiagnosticsPageModelTest, EmptyLogUntilALineArrivesAndClearEmptiesIt)
{
    EXPECT_TRUE(model->logEmpty());
    EXPECT_EQ(model->logLines()->rowCount(), 0);
    QSignalSpy changed(model.get(), &DiagnosticsPageModel::logChanged);

    container->networkLog().add(QStringLiteral("[UDP] Announcement received"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(model->logEmpty());
    // Only the end is compared, as the time before it comes from the clock.
    EXPECT_TRUE(model->logText().endsWith(QStringLiteral("] [UDP] Announcement received")));

    model->clearLog();
    EXPECT_TRUE(model->logEmpty());
    EXPECT_TRUE(container->networkLog().state().empty());
    EXPECT_TRUE(ui.calls().empty()) << "clearing asks and shows nothing";
}

// The same text must appear in ipText() and in the second information row, which the page shows.
// An empty list gives the dash and not an empty value.
TEST_F(DiagnosticsPageModelTest, AddressesOnePerLineOrADash)
{
    const std::vector<std::pair<QStringList, QString>> cases{
        {{}, QStringLiteral("-")},
        {{QStringLiteral("192.168.1.20")}, QStringLiteral("192.168.1.20")},
        {{QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.5")}, QStringLiteral("192.168.1.20\n10.0.0.5")},
    };
    for (const auto& [ips, shown] : cases) {
        SCOPED_TRACE(ips.join(u',').toStdString());
        setAddresses(ips);
        EXPECT_EQ(model->ipText(), shown);
        EXPECT_EQ(model->infoRows()[1].toMap().value(QStringLiteral("value")).toString(), shown);
    }
}

TEST_F(DiagnosticsPageModelTest, CommandLineIsThePathAloneWithoutArguments)
{
    EXPECT_EQ(model->commandLineText(), QStringLiteral("/opt/loomtide/loomtide"));

    // The arguments reach the container when it is built, so other arguments need a second
    // fixture, with its own folder and doubles.
    DiagnosticsFixture withArguments({QStringLiteral("/startup"), QStringLiteral("-v")});
    EXPECT_EQ(withArguments.model->commandLineText(), QStringLiteral("/opt/loomtide/loomtide /startup -v"));
}

// Before refresh() nothing has been asked of the machine, so the rows hold stand-by texts: a dash
// for the system information and the view's own description for the displays.
TEST_F(DiagnosticsPageModelTest, RowsShowTheMachineOnceItsDescriptionsArrive)
{
    const auto labelsAndValues = [&] {
        QStringList out;
        for (const auto& [label, value] : model->rows())
            out << label + QStringLiteral(" = ") + value;
        return out;
    };
    EXPECT_EQ(model->systemInfoText(), QStringLiteral("-"));
    EXPECT_EQ(model->displaysText(), QStringLiteral("View{size: 800x600}"));

    QSignalSpy changed(model.get(), &DiagnosticsPageModel::infoChanged);
    model->refresh();
    ASSERT_TRUE(waitUntil([&] { return model->systemInfoText() != QStringLiteral("-"); }));
    ASSERT_TRUE(waitUntil([&] { return model->displaysText() != QStringLiteral("View{size: 800x600}"); }));
    // The two answers arrive separately and each is announced. More announcements are allowed, so
    // only the lower bound is checked.
    EXPECT_GE(changed.count(), 2);

    const QStringList rows = labelsAndValues();
    ASSERT_EQ(rows.size(), 8);
    EXPECT_EQ(rows[0], QStringLiteral("Device name = Desk"));
    EXPECT_EQ(rows[2], QStringLiteral("Port = 41282"));
    EXPECT_EQ(rows[3], QStringLiteral("OS = Linux\nDebian GNU/Linux 12 (bookworm)\nen_US"));
    EXPECT_EQ(rows[5], QString(QStringLiteral("System info = ") + deviceInfo));
    EXPECT_EQ(rows[6], QString(QStringLiteral("Displays = ") + displays.join(u'\n')));
    EXPECT_TRUE(rows[7].startsWith(QStringLiteral("Settings = {deviceName: Desk, port: 41282, ")));
    EXPECT_TRUE(rows[7].endsWith(u'}'));

    // A failed display list falls back to the view's description; a failed device information to "-".
    deviceInfoFailure = QStringLiteral("no device information");
    displaysFailure = QStringLiteral("no display");
    // Good answers are already shown at this point, so the waits below prove that a failure
    // replaces them and does not leave the old text standing.
    model->refresh();
    ASSERT_TRUE(waitUntil([&] { return model->systemInfoText() == QStringLiteral("-"); }));
    ASSERT_TRUE(waitUntil([&] { return model->displaysText() == QStringLiteral("View{size: 800x600}"); }));
}

TEST_F(DiagnosticsPageModelTest, CopiedInformationIsEightBlocksFromNameToSettings)
{
    model->refresh();
    // A new address asks again, as the page shows it.
    setAddresses({QStringLiteral("192.168.1.20")});
    // One request from refresh() and one from the new address, both made at once, without the
    // event loop having run.
    EXPECT_EQ(deviceInfoRequests, 2);
    // The copy waits for the request the page made and asks for the displays anew.
    displays = {QStringLiteral("{name: Fresh, size: 2560x1440}")};
    runTask(model->runCopyInfo());
    EXPECT_EQ(deviceInfoRequests, 2);

    const QString text = copiedText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Device name\nDesk\n\nIP\n192.168.1.20\n\nPort\n41282\n\nOS\nLinux\n")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString(QStringLiteral("\n\nSystem info\n") + deviceInfo + QStringLiteral("\n\n"))));
    EXPECT_TRUE(text.contains(QStringLiteral("\n\nDisplays\n{name: Fresh, size: 2560x1440}\n\nSettings\n{")));
    EXPECT_TRUE(text.endsWith(settingsDumpText(container->settings().state())));
    EXPECT_TRUE(text.endsWith(u'}'));
    // Eight blocks have seven blank lines between them. The split counts correctly because values
    // of several lines, such as the OS, use single line breaks.
    EXPECT_EQ(text.split(QStringLiteral("\n\n")).size(), 8);
    EXPECT_EQ(snackBars(), QStringList{catalog().notifications()->copied()});
}

// Either description can fail the copy. The clipboard must then keep its earlier text, and neither
// an information nor an error message may appear.
TEST_F(DiagnosticsPageModelTest, AFailedWaitCopiesNothingAndShowsNothing)
{
    for (const bool failDevice : {true, false}) {
        SCOPED_TRACE(failDevice ? "device information" : "display list");
        // A new model for each round, so no answer or failure from the round before is left in it.
        makeModel();
        // A known text, so an untouched clipboard can be told from an emptied one.
        clipboard.setContent({{{QStringLiteral("text/plain"), QByteArray("before")}}});
        ui.clearCalls();
        // Both are cleared first, so exactly one of the two requests fails in each round.
        deviceInfoFailure.reset();
        displaysFailure.reset();
        if (failDevice)
            deviceInfoFailure = QStringLiteral("unavailable");
        else
            displaysFailure = QStringLiteral("No display");
        runTask(model->runCopyInfo());
        EXPECT_EQ(copiedText(), QStringLiteral("before"));
        EXPECT_TRUE(ui.callsNamed(QStringLiteral("showInfoSnackBar")).empty());
        EXPECT_TRUE(ui.callsNamed(QStringLiteral("showErrorSnackBar")).empty());
    }
}

TEST_F(DiagnosticsPageModelTest, CopyAfterThePageClosedCopiesButShowsNothing)
{
    setLog({entry(QTime(9, 5, 7), "line")});
    // Disposing marks the page as closed while the object lives on, so the calls below are valid,
    // like a copy that is still running when the user leaves.
    model->dispose();
    model->copyLog();
    EXPECT_EQ(copiedText(), QStringLiteral("[09:05:07] line"));
    runTask(model->runCopyInfo());
    EXPECT_TRUE(ui.callsNamed(QStringLiteral("showInfoSnackBar")).empty());
}

TEST_F(DiagnosticsPageModelTest, CancellingTheResetChangesNothing)
{
    const QJsonObject before = storedKeys();
    // An unreadable file would also give no keys, before and after alike, so the comparison below
    // means something only if there are keys here.
    ASSERT_FALSE(before.isEmpty());
    // No answer at all and an explicit no must both leave the data alone.
    for (const std::optional<bool> answer : {std::optional<bool>(), std::optional<bool>(false)}) {
        ui.confirmAnswers.push_back(answer);
        runTask(model->runResetAppData());
    }
    EXPECT_EQ(storedKeys(), before);
    const auto asked = ui.callsNamed(QStringLiteral("showConfirmDialog"));
    // Two runs, two questions: the second reset asks again and does not reuse the first answer.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].args.value(0), QStringLiteral("Reset settings?"));
    EXPECT_TRUE(asked[0].args.value(1).startsWith(QStringLiteral("Warning:\n- Clipboard history will be cleared.")));
}

// After a reset the running app keeps working from memory, but what it records afterwards (a new
// favourite, a history entry) must not bring keys back into the emptied store.
TEST_F(DiagnosticsPageModelTest, AResetEmptiesTheStoreAndTheRunningAppWritesNothingBack)
{
    const QString history = store->historyDirectory();
    ASSERT_TRUE(QDir().mkpath(history + QStringLiteral("/session")));
    // A file inside a subfolder, so the reset has to remove the history folder with all it
    // contains and not just an empty directory.
    QFile kept(history + QStringLiteral("/session/a.txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    // Closed before the reset, as some platforms refuse to delete a file that is still open.
    kept.close();

    ui.confirmAnswers.push_back(true);
    runTask(model->runResetAppData());
    EXPECT_FALSE(QFileInfo::exists(history));
    EXPECT_TRUE(storedKeys().isEmpty());
    // No message follows: the dialog told the user to restart.
    EXPECT_TRUE(ui.callsNamed(QStringLiteral("showInfoSnackBar")).empty());
    EXPECT_TRUE(ui.callsNamed(QStringLiteral("showErrorSnackBar")).empty());

    FavoriteDevice favorite;
    favorite.id = QStringLiteral("token");
    favorite.fingerprint = QString(40, QLatin1Char('b'));
    favorite.ip = QStringLiteral("192.168.1.30");
    favorite.port = 41282;
    favorite.alias = QStringLiteral("Phone");
    runTask(container->favorites().dispatch(UpsertFavoriteAction{favorite}));
    ClipboardEntry entry;
    entry.id = QStringLiteral("e1");
    entry.text = QStringLiteral("hello");
    entry.timestamp = QDateTime::currentDateTimeUtc();
    runTask(container->history().add(entry));

    // The keys found are printed on failure, which tells what wrote them.
    EXPECT_TRUE(storedKeys().isEmpty()) << QJsonDocument(storedKeys()).toJson().toStdString();
    // The favourite is held in memory, so the store above is empty because nothing was written and
    // not because the action did nothing.
    EXPECT_EQ(container->favorites().state().size(), 1u);
}

TEST(SettingsDumpText, DropsTheRecordNameAndParentheses)
{
    SettingsState state;
    // Parentheses inside a value must stay, as only the outer pair belongs to the record.
    state.deviceName = QStringLiteral("Desk (office)");
    const QString full = toString(state);
    ASSERT_TRUE(full.startsWith(QStringLiteral("SettingsState(")));
    const QString dump = settingsDumpText(state);
    // The record name with its opening parenthesis is 14 characters, and the closing one makes 15
    // to leave out. A text of "SettingsState(x)" has 16, so mid(14, 1) gives "x" and the dump is
    // "{x}".
    EXPECT_EQ(dump, u'{' + full.mid(14, full.size() - 15) + u'}');
    EXPECT_TRUE(dump.startsWith(QStringLiteral("{deviceName: Desk (office), ")));
}

} // namespace
} // namespace loomtide::test
