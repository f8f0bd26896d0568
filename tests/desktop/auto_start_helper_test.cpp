/*
 * Checks switching start at login on and off, which is done by creating or deleting a desktop
 * entry file in the autostart folder of a config folder. Most tests give the helper a temporary
 * config folder, run setEnabled() to its end through runTask() and then look at the file or the
 * captured log. The presence of the file is the state, so an entry that is already there keeps its
 * content.
 */
#include "desktop/platform/auto_start_helper.h"
#include "log_capture.h"
#include "run_task.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

const QString kExe = QStringLiteral("/opt/loomtide/loomtide");

// A file that cannot be opened reads as empty bytes, so a missing entry shows up as a failed
// comparison.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first. A failed ASSERT leaves only this helper; the calling test goes
// on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(AutoStartHelper, CreatesOrDeletesOnlyWhenTheStateDiffers)
{
    // The four pairs of present and wanted state. In the last two nothing has to be done, and that
    // still answers true.
    struct Case {
        bool existsBefore;
        bool enabled;
        bool existsAfter;
    } cases[] = {
        {false, true, true},
        {true, false, false},
        {true, true, true},
        {false, false, false},
    };
    for (const auto& c : cases) {
        QTemporaryDir config;
        XdgAutoStartHelper helper(config.path(), QStringLiteral("Loomtide"), kExe);
        const QString entry = config.path() + QStringLiteral("/autostart/Loomtide.desktop");
        EXPECT_EQ(helper.entryPath(), entry);
        if (c.existsBefore) writeFile(entry, autostartEntryText(QStringLiteral("Loomtide"), kExe));
        // Starts after the setup and must stay empty: asking for a state already reached is not
        // worth a warning.
        test::LogCapture capture(LogLevel::Warning);

        EXPECT_TRUE(test::runTask(helper.setEnabled(c.enabled))) << c.existsBefore << c.enabled;
        EXPECT_EQ(QFile::exists(entry), c.existsAfter) << c.existsBefore << c.enabled;
        EXPECT_TRUE(capture.records().empty());
    }
}

TEST(AutoStartHelper, TheNewEntryStartsThisExecutableHidden)
{
    QTemporaryDir config;
    XdgAutoStartHelper helper(config.path(), QStringLiteral("Loomtide"), kExe);
    ASSERT_TRUE(test::runTask(helper.setEnabled(true)));
    EXPECT_EQ(readAll(helper.entryPath()), QByteArray("[Desktop Entry]\n"
                                                      "Type=Application\n"
                                                      "Name=Loomtide\n"
                                                      "Exec=\"/opt/loomtide/loomtide\" /startup\n"
                                                      "Terminal=false\n"
                                                      "X-GNOME-Autostart-enabled=true\n"));
    // Hidden files are listed too, so a leftover with a dotted name would be counted as well.
    EXPECT_TRUE(QDir(config.path() + QStringLiteral("/autostart")).entryList(QDir::Files | QDir::Hidden).size() == 1)
        << "no temporary file is left behind";
}

TEST(AutoStartHelper, AnExistingEntryIsNeverRewritten)
{
    QTemporaryDir config;
    XdgAutoStartHelper helper(config.path(), QStringLiteral("Loomtide"), kExe);
    // This entry starts another path than kExe, so a rewrite would show in the bytes.
    const QByteArray other = autostartEntryText(QStringLiteral("Loomtide"), QStringLiteral("/elsewhere/loomtide"));
    writeFile(helper.entryPath(), other);
    EXPECT_TRUE(test::runTask(helper.setEnabled(true)));
    EXPECT_EQ(readAll(helper.entryPath()), other);
}

// Two layers of escaping apply. Inside the quotes a backslash goes before a double quote, dollar,
// backtick or backslash; then the string rules of the entry file double every backslash. So "
// becomes \" and then \\", and one backslash ends up as four. A percent sign is doubled because
// Exec uses it for field codes.
TEST(AutoStartHelper, ExecQuotesThePathForTheEntryFile)
{
    struct Case {
        QString path;
        QString exec;
    } cases[] = {
        {"/opt/My App/loomtide", R"("/opt/My App/loomtide")"},
        {R"(/opt/say "hi"/loomtide)", R"("/opt/say \\"hi\\"/loomtide")"},
        {"/opt/$HOME/loomtide", R"("/opt/\\$HOME/loomtide")"},
        {"/opt/`id`/loomtide", R"("/opt/\\`id\\`/loomtide")"},
        {R"(/opt/back\slash/loomtide)", R"("/opt/back\\\\slash/loomtide")"},
        {"/opt/100%/loomtide", R"("/opt/100%%/loomtide")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(desktopEntryExecArgument(c.path), c.exec) << c.path.toStdString();

    QTemporaryDir config;
    // The same escaping must reach the written file, with the /startup argument outside the
    // quotes.
    XdgAutoStartHelper helper(config.path(), QStringLiteral("Loomtide"), QStringLiteral("/opt/My App/$x \"y\""));
    ASSERT_TRUE(test::runTask(helper.setEnabled(true)));
    EXPECT_TRUE(readAll(helper.entryPath())
                    .contains(R"(Exec="/opt/My App/\\$x \\"y\\"" /startup)"
                              "\n"));
}

TEST(AutoStartHelper, FailuresAreLoggedAndAnswerFalse)
{
    QTemporaryDir config;
    XdgAutoStartHelper helper(config.path(), QStringLiteral("Loomtide"), kExe);
    const QString autostart = config.path() + QStringLiteral("/autostart");

    // A file where the autostart folder belongs: the entry cannot be created.
    writeFile(autostart, "not a folder");
    {
        test::LogCapture capture(LogLevel::Warning);
        EXPECT_FALSE(test::runTask(helper.setEnabled(true)));
        ASSERT_EQ(capture.records().size(), 1u);
        const LogRecord& record = capture.records()[0];
        EXPECT_EQ(record.loggerName, "AutoStartHelper");
        EXPECT_EQ(record.level, LogLevel::Warning);
        EXPECT_EQ(record.message, "Failed to save auto start in registry");
        EXPECT_TRUE(record.error.has_value() && !record.error->isEmpty());
    }

    // A folder in place of the entry: it exists but cannot be deleted.
    QFile::remove(autostart);
    // writeFile() makes the parent folders, so the entry path itself becomes a folder with a file
    // in it, which removing a file cannot delete.
    writeFile(helper.entryPath() + QStringLiteral("/inside"), "x");
    {
        test::LogCapture capture(LogLevel::Warning);
        EXPECT_FALSE(test::runTask(helper.setEnabled(false)));
        EXPECT_EQ(capture.messages(), QStringList{"Failed to save auto start in registry"});
    }
}

TEST(AutoStartHelper, DefaultsToTheUserConfigFolderAndThisExecutable)
{
    // The test main points XDG_CONFIG_HOME at a temporary folder.
    XdgAutoStartHelper helper;
    // Only the default path is checked; without setEnabled() the test writes no entry.
    EXPECT_EQ(helper.entryPath(),
              QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/autostart/Loomtide.desktop"));
}
