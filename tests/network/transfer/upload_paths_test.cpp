#include "network/transfer/transfer_errors.h"
#include "network/transfer/upload_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

void touch(const QString& path, const QByteArray& bytes = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(UploadPathsTest, SanitizePathSegment)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"CON.txt", "_CON.txt"},
        {"con", "_con"},
        {"lpt9.tar.gz", "_lpt9.tar.gz"},
        {"COM10.txt", "COM10.txt"},
        {"CONSOLE.txt", "CONSOLE.txt"},
        {"a<b>.txt", "a_b_.txt"},
        {"x:y\"z|w?v*u", "x_y_z_w_v_u"},
        {QStringLiteral("tab\there\x01"), "tab_here_"},
        {"name. . ", "name"},
        {"...", "_"},
        {"", "_"},
        {"ordinary name.png", "ordinary name.png"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(sanitizePathSegment(in), out) << in.toStdString();
}

TEST(UploadPathsTest, SafeRelativePath)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"..\\..\\x", "x"},
        {"../../x", "x"},
        {"/etc/passwd", "etc/passwd"},
        {"C:\\Windows\\win.ini", "C_/Windows/win.ini"},
        {"", "file"},
        {".", "file"},
        {"..", "file"},
        {"...", "_"},
        {"a/./b//c", "a/b/c"},
        {"session/CON.txt", "session/_CON.txt"},
        {"dir. /file ", "dir/file"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(safeRelativePath(in), out) << in.toStdString();
}

TEST(UploadPathsTest, NumberedFileName)
{
    const std::vector<std::tuple<QString, int, QString>> cases = {
        {"photo-3.PNG", 2, "photo-2.png"},       {"notes", 5, "notes-5"},     {"IMG_x.png", 2, "IMG_x-2.png"},
        {"a-b-12.tar.GZ", 3, "a-b-12.tar-3.gz"}, {"report-7", 8, "report-8"}, {"x-", 2, "x--2"},
    };
    for (const auto& [name, n, out] : cases)
        EXPECT_EQ(numberedFileName(name, n), out) << name.toStdString();
}

TEST(UploadPathsTest, UniqueDestinationNumbersTakenAndReservedNames)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    EXPECT_EQ(uniqueDestinationPath("IMG_x.png", root, {}), root + "/IMG_x.png");
    touch(root + "/IMG_x.png");
    EXPECT_EQ(uniqueDestinationPath("IMG_x.png", root, {}), root + "/IMG_x-2.png");
    // Two files of one session that want the same name.
    EXPECT_EQ(uniqueDestinationPath("IMG_x.png", root, {root + "/IMG_x-2.png"}), root + "/IMG_x-3.png");
    // Sub-folders are created.
    const QString nested = uniqueDestinationPath("s1/docs/a.txt", root, {});
    EXPECT_EQ(nested, root + "/s1/docs/a.txt");
    EXPECT_TRUE(QFileInfo(root + "/s1/docs").isDir());
}

TEST(UploadPathsTest, HostileNamesStayInsideTheFolder)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/session";
    for (const QString& name : {QStringLiteral("../../x"), QStringLiteral("/etc/passwd"), QStringLiteral("CON.txt"),
                                QStringLiteral("..\\..\\..\\y"), QString(300, u'n')}) {
        const QString path = QDir::cleanPath(uniqueDestinationPath(name, folder, {}));
        EXPECT_TRUE(path.startsWith(folder + "/")) << path.toStdString();
    }
}

TEST(UploadPathsTest, TemporaryPathSitsBesideTheDestinationAndFitsTheFileSystem)
{
    QTemporaryDir dir;
    const QString destination = dir.path() + "/photo.png";
    const QString temporary = temporaryUploadPath(destination, "abc");
    EXPECT_EQ(QFileInfo(temporary).path(), dir.path());
    EXPECT_TRUE(QFileInfo(temporary).fileName().startsWith(".photo.png.abc."));
    EXPECT_TRUE(temporary.endsWith(".uploading"));
    EXPECT_NE(temporaryUploadPath(destination, "abc"), temporary);

    const QString longName = dir.path() + "/" + QString(200, u'\u00e9');
    const QString longTemporary = temporaryUploadPath(longName, QString(32, u'a'));
    EXPECT_LE(QFileInfo(longTemporary).fileName().toUtf8().size(), 255);
    touch(longTemporary);
    EXPECT_TRUE(QFileInfo::exists(longTemporary));
}

TEST(UploadPathsTest, MoveIntoPlaceNeverReplaces)
{
    QTemporaryDir dir;
    const QString temporary = dir.path() + "/.a.uploading";
    const QString destination = dir.path() + "/a.txt";
    touch(temporary, "new");
    moveIntoPlace(destination, temporary);
    EXPECT_FALSE(QFileInfo::exists(temporary));
    QFile moved(destination);
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), "new");

    touch(temporary, "other");
    try {
        moveIntoPlace(destination, temporary);
        FAIL() << "replaced an existing file";
    } catch (const TransferException& e) {
        EXPECT_EQ(e.code(), "WRITE_FAILED");
        EXPECT_EQ(e.message(), "Destination already exists: " + destination);
    }
    QFile kept(destination);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "new");
}

TEST(UploadPathsTest, LeftoverUploadsAreDeletedAndNothingElse)
{
    QTemporaryDir dir;
    touch(dir.path() + "/.a.png.s.id.uploading");
    touch(dir.path() + "/s1/.b.txt.s1.id.uploading");
    touch(dir.path() + "/s1/b.txt");
    touch(dir.path() + "/kept.uploading");
    EXPECT_EQ(deleteLeftoverUploads(dir.path()), 2);
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/s1/b.txt"));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/kept.uploading"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/s1/.b.txt.s1.id.uploading"));
    EXPECT_EQ(deleteLeftoverUploads(dir.path() + "/missing"), 0);
}

TEST(UploadPathsTest, ErrorCodeMessages)
{
    EXPECT_EQ(toErrorCodeMessage(TransferException("SIZE_MISMATCH", "Size mismatch: expected 3, got 4")),
              (ErrorCodeMessage{"SIZE_MISMATCH", "Size mismatch: expected 3, got 4"}));
    EXPECT_EQ(toErrorCodeMessage(SaveCanceledException()),
              (ErrorCodeMessage{"SESSION_INVALID", "Server is in invalid state"}));
    EXPECT_EQ(toErrorCodeMessage(Error("Disk full")), (ErrorCodeMessage{"WRITE_FAILED", "Disk full"}));
    EXPECT_EQ(toErrorCodeMessage(std::runtime_error("boom")), (ErrorCodeMessage{"WRITE_FAILED", "boom"}));
}

TEST(UploadPathsTest, UniqueFilePathNumbersTakenNamesAndNeverWritesThroughALink)
{
    QTemporaryDir dir;
    const QString history = dir.path() + "/History";
    EXPECT_EQ(uniqueFilePath("TXT_x.txt", history), history + "/TXT_x.txt");
    EXPECT_TRUE(QFileInfo(history).isDir());
    touch(history + "/TXT_x.txt");
    EXPECT_EQ(uniqueFilePath("TXT_x.txt", history), history + "/TXT_x-2.txt");

    // A link that leads nowhere takes its name: writing there would create its target instead.
    const QString outside = dir.path() + "/outside.png";
    ASSERT_TRUE(QFile::link(outside, history + "/IMG_x.png"));
    ASSERT_FALSE(QFileInfo::exists(history + "/IMG_x.png"));
    EXPECT_EQ(uniqueFilePath("IMG_x.png", history), history + "/IMG_x-2.png");
    EXPECT_EQ(uniqueDestinationPath("IMG_x.png", history, {}), history + "/IMG_x-2.png");
    EXPECT_FALSE(QFileInfo::exists(outside));

    // The name is made safe first.
    EXPECT_EQ(uniqueFilePath("../a<b>.txt", history), history + "/a_b_.txt");
}
