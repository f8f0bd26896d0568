/*
 * Checks how a history file name becomes a path: historyFilePath returns the full path for a name
 * that stays inside the folder and no value otherwise, while requireHistoryFilePath throws an
 * Error instead.
 */
#include "core/clipboard/history_file_path.h"
#include "core/util/error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace loomtide;

TEST(HistoryFilePath, KeepsNamesInsideTheFolderAndRefusesTheRest)
{
    QTemporaryDir root;
    const QString history = root.filePath(QStringLiteral("History"));
    ASSERT_TRUE(QDir().mkpath(history + QStringLiteral("/session")));
    QFile outside(root.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.close();
    // The link sits inside the history folder but leads to its parent, so "escape/secret.txt"
    // reaches a real outside file without containing "..".
    ASSERT_TRUE(QFile::link(root.path(), history + QStringLiteral("/escape")));

    struct Case {
        QString name;
        std::optional<QString> expected;
    };
    // A ".." is allowed while the result stays inside: "session/../b.png" becomes "b.png" in the
    // folder, although no such file exists. The folder's parent, an absolute path outside and an
    // empty name are refused.
    const std::vector<Case> cases = {
        {QStringLiteral("TXT_2026-12-14_20.31.12.txt"), history + QStringLiteral("/TXT_2026-12-14_20.31.12.txt")},
        {QStringLiteral("session/a.png"), history + QStringLiteral("/session/a.png")},
        {QStringLiteral("session/../b.png"), history + QStringLiteral("/b.png")},
        {QStringLiteral("../secret.txt"), std::nullopt},
        {QStringLiteral("session/../../secret.txt"), std::nullopt},
        {root.filePath(QStringLiteral("secret.txt")), std::nullopt},
        {QStringLiteral("escape/secret.txt"), std::nullopt},
        {QStringLiteral(".."), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(historyFilePath(history, c.name), c.expected) << c.name.toStdString();
}

TEST(HistoryFilePath, RequireNamesTheRefusedFile)
{
    QTemporaryDir root;
    try {
        requireHistoryFilePath(root.path(), QStringLiteral("../../etc/passwd"));
        FAIL() << "no error";
    } catch (const Error& e) {
        // The message repeats the name as it was passed in, not a resolved path.
        EXPECT_EQ(e.message(), QStringLiteral("File outside the history folder: ../../etc/passwd"));
    }
}
