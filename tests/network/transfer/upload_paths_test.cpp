/*
 * Pins down how a name announced by a peer becomes a path on disk, and how an upload is written
 * beside its destination, moved into place or swept up later. The string helpers are checked with
 * tables of input and expected output. The functions that look at or change the file system run in
 * a QTemporaryDir per test or per case. There, touch() makes a returned path taken before the next
 * call, which is what forces the numbering.
 */
#include "network/transfer/transfer_errors.h"
#include "network/transfer/upload_paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// Creates the parent folders as well, and truncates a file that is already there. A failed
// ASSERT_TRUE returns from this helper only, so the calling test carries on, marked as failed.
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
    // Reserved device names match without regard to case and on the part before the first full
    // stop, so "lpt9.tar.gz" gets a prefix but "COM10.txt" and "CONSOLE.txt" do not. Each
    // forbidden or control character becomes one underscore. Full stops and spaces at the end are
    // dropped, and a name with nothing left becomes "_".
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
    // A backslash separates pieces just as a slash does. Pieces that are empty, "." or ".."
    // disappear, and "file" is the answer when no piece remains. "..." is an ordinary piece, so it
    // becomes "_" instead. Trimming applies to each piece, not just the last: "dir. /file " gives
    // "dir/file".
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
    // A hyphen and digits at the end of the stem are replaced, so "photo-3.PNG" with 2 gives
    // "photo-2.png", its extension in lower case. Only the last full stop splits off the
    // extension: the stem of "a-b-12.tar.GZ" ends in ".tar", so its 12 stays and "-3" is appended.
    // "x-" has no digits to replace and keeps its hyphen.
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
    // Numbering starts at 2, the unnumbered file counting as the first.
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
        // cleanPath() resolves any ".." left in the result, so the prefix check sees where the
        // path really leads. The slash after the folder keeps a sibling such as "session2" from
        // matching.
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
    // The same arguments must give a different name each time, so two uploads to one destination
    // do not write to the same temporary file.
    EXPECT_NE(temporaryUploadPath(destination, "abc"), temporary);

    // Each of these characters takes two bytes in UTF-8, so the name alone is 400 bytes, over the
    // limit before the session id and the suffix are added.
    const QString longName = dir.path() + "/" + QString(200, u'\u00e9');
    const QString longTemporary = temporaryUploadPath(longName, QString(32, u'a'));
    EXPECT_LE(QFileInfo(longTemporary).fileName().toUtf8().size(), 255);
    // Creating the file shows that the file system accepts the name, beyond the byte count above.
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

    // The destination now exists, so a second move has to throw and leave it alone.
    touch(temporary, "other");
    try {
        moveIntoPlace(destination, temporary);
        FAIL() << "replaced an existing file";
    } catch (const TransferException& e) {
        EXPECT_EQ(e.code(), "WRITE_FAILED");
        EXPECT_EQ(e.message(), "Destination already exists: " + destination);
    }
    // Reads the bytes again, since a refused move must not have truncated or rewritten the first
    // file.
    QFile kept(destination);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "new");
}

TEST(UploadPathsTest, LeftoverUploadsAreDeletedAndNothingElse)
{
    QTemporaryDir dir;
    // The sweep knows a leftover by its form, in which the session id is 32 characters long. A
    // short id such as "abc" would give a temporary name that it does not recognise.
    const QString session(32, u'5');
    const QString leftover = temporaryUploadPath(dir.path() + "/a.png", session);
    const QString nestedLeftover = temporaryUploadPath(dir.path() + "/s1/b.txt", session);
    touch(leftover);
    touch(nestedLeftover);
    touch(dir.path() + "/s1/b.txt");
    // Names a peer may choose: only the form an upload itself gives is a leftover.
    const QStringList received = {"kept.uploading", ".evil.uploading", ".a.png.s.id.uploading",
                                  ".a." + QString(32, u'A') + "." + QString(32, u'b') + ".uploading",
                                  ".a." + session + "." + QString(31, u'b') + ".uploading"};
    for (const QString& name : received)
        touch(dir.path() + "/s1/" + name);
    // One leftover lies in the folder itself and one in s1, so a count of 2 shows that sub-folders
    // are searched too.
    EXPECT_EQ(deleteLeftoverUploads(dir.path()), 2);
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_FALSE(QFileInfo::exists(nestedLeftover));
    EXPECT_TRUE(QFileInfo::exists(dir.path() + "/s1/b.txt"));
    for (const QString& name : received)
        EXPECT_TRUE(QFileInfo::exists(dir.path() + "/s1/" + name)) << name.toStdString();
    // A folder that does not exist counts as having no leftovers and is not an error.
    EXPECT_EQ(deleteLeftoverUploads(dir.path() + "/missing"), 0);
}

// Each name a peer may announce, as it is stored: within 255 bytes of UTF-8 per piece, never cut
// inside a character, never showing an extension it does not have, never in a temporary file's form.
TEST(UploadPathsTest, StoredNamesFitAndShowOnlyTheirOwnExtension)
{
    // Three bytes a character: 96 of them and ".txt" make 292 bytes. The extension leaves 251 for
    // the stem, which holds 83 whole characters (249 bytes), so the stored name is 253 bytes long.
    const QString cjk96 = QString(96, QChar(0x6587)) + ".txt";
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    const QString hex(32, u'c');
    // Exactly 255 bytes, the longest name that has to come through unchanged.
    const QString at255 = QString(251, u'c') + ".txt";
    struct Case {
        QString name;
        QString stored;
    };
    // Characters that control text direction become underscores, because U+202E would make
    // "gnp.exe" display as "exe.png". A name already in the temporary form gets a leading
    // underscore. In a path with folders, each piece has its own limit of 255 bytes.
    const std::vector<Case> cases = {
        {QString(4000, u'a'), QString(255, u'a')},
        {cjk96, QString(83, QChar(0x6587)) + ".txt"},
        // The stem's room is 251 bytes: 249 + a 4-byte character would be 253.
        {QString(249, u'b') + emoji + emoji + ".png", QString(249, u'b') + ".png"},
        {QString(248, u'b') + emoji + ".png", QString(248, u'b') + ".png"},
        {QString(247, u'b') + emoji + ".png", QString(247, u'b') + emoji + ".png"},
        {at255, at255},
        // An extension too long to keep: no full stop stays, so no shorter or earlier one shows.
        {QString(250, u'x') + ".exe" + QString(100, u'A'), QString(250, u'x') + "_exeA"},
        {QString(250, u'x') + ".png." + QString(100, QChar(0x20AC)), QString(250, u'x') + "_png_"},
        {"photo" + QString(QChar(0x202E)) + "gnp.exe", "photo_gnp.exe"},
        {"a" + QString(QChar(0x2067)) + "b" + QString(QChar(0x2069)) + QString(QChar(0x200F)) + ".txt", "a_b__.txt"},
        {".x.uploading", ".x.uploading"},
        {".x." + hex + "." + hex + ".uploading", "_.x." + hex + "." + hex + ".uploading"},
        {"", "file"},
        {".", "file"},
        {"..", "file"},
        {QString(300, u'd') + "/" + QString(300, u'e') + ".txt",
         QString(255, u'd') + "/" + QString(251, u'e') + ".txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.left(40).toStdString());
        // A new folder for each case: three of the names are stored as "file", and in a shared
        // folder the later ones would come back numbered.
        QTemporaryDir dir;
        const QString path = uniqueDestinationPath(c.name, dir.path(), {});
        EXPECT_EQ(path, dir.path() + "/" + c.stored);
        for (const QString& piece : c.stored.split(u'/'))
            EXPECT_LE(piece.toUtf8().size(), 255);
        touch(path);
        EXPECT_TRUE(QFileInfo::exists(path));
        // A received file whose name had the temporary form would be deleted by the sweep for
        // leftovers.
        EXPECT_FALSE(isTemporaryUploadName(QFileInfo(path).fileName()));
    }
}

// A name at the limit that is taken is numbered and cut again, its extension kept.
TEST(UploadPathsTest, NumberedNamesAtTheLimitAreCutAgain)
{
    QTemporaryDir dir;
    const QString stem(251, u'c');
    touch(dir.path() + "/" + stem + ".txt");
    const QString second = uniqueDestinationPath(stem + ".txt", dir.path(), {});
    // The number takes its room from the stem: 249 + 2 for "-2" + 4 for ".txt" is 255.
    EXPECT_EQ(second, dir.path() + "/" + QString(249, u'c') + "-2.txt");
    touch(second);
    // With "-2" taken as well, the number is replaced rather than added to, so the stem stays at
    // 249.
    EXPECT_EQ(uniqueDestinationPath(stem + ".txt", dir.path(), {}), dir.path() + "/" + QString(249, u'c') + "-3.txt");

    const QString plain(255, u'p');
    touch(dir.path() + "/" + plain);
    EXPECT_EQ(uniqueDestinationPath(plain, dir.path(), {}), dir.path() + "/" + QString(253, u'p') + "-2");

    // A cut that would leave the form of a temporary upload is kept from it.
    const QString hex(32, u'f');
    // Sized so that a plain cut would produce the temporary form. ".uploading" leaves 245 bytes
    // for the stem, and 1 + 178 + 1 + 32 + 1 + 32 is 245, so exactly the run of z would be cut
    // off.
    const QString crafted = "." + QString(178, u'y') + "." + hex + "." + hex + QString(100, u'z') + ".uploading";
    const QString first = uniqueDestinationPath(crafted, dir.path(), {});
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("_.yyy")) << first.toStdString();
    touch(first);
    // The first path now exists, so the second call has to number the name and cut it again, and
    // that result must keep to the same rules.
    for (const QString& path : {first, uniqueDestinationPath(crafted, dir.path(), {})}) {
        EXPECT_FALSE(isTemporaryUploadName(QFileInfo(path).fileName())) << path.toStdString();
        EXPECT_LE(QFileInfo(path).fileName().toUtf8().size(), 255);
        EXPECT_TRUE(path.endsWith(".uploading"));
    }
}

TEST(UploadPathsTest, MessagesNamePathsRelativeToTheFolder)
{
    const QString folder = "/home/someone/.local/share/Loomtide/History";
    EXPECT_EQ(relativeToDirectory("Destination already exists: " + folder + "/s/a.txt", folder),
              "Destination already exists: s/a.txt");
    // The folder on its own, with nothing after it, becomes "." so that the message still names a
    // place.
    EXPECT_EQ(relativeToDirectory("Could not create folder: " + folder, folder), "Could not create folder: .");
    EXPECT_EQ(relativeToDirectory("No space left on device", folder), "No space left on device");
}

TEST(UploadPathsTest, ErrorCodeMessages)
{
    // A TransferException keeps its own code and message, and a cancelled save has a fixed pair.
    // The other exceptions tried here fall back to WRITE_FAILED with their own text.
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
    // The folder did not exist before the call above, so uniqueFilePath() must have created it.
    EXPECT_TRUE(QFileInfo(history).isDir());
    touch(history + "/TXT_x.txt");
    EXPECT_EQ(uniqueFilePath("TXT_x.txt", history), history + "/TXT_x-2.txt");

    // A link that leads nowhere takes its name: writing there would create its target instead.
    const QString outside = dir.path() + "/outside.png";
    ASSERT_TRUE(QFile::link(outside, history + "/IMG_x.png"));
    // QFileInfo::exists() follows the link and reports its missing target, so that check alone
    // would take the name for a free one.
    ASSERT_FALSE(QFileInfo::exists(history + "/IMG_x.png"));
    EXPECT_EQ(uniqueFilePath("IMG_x.png", history), history + "/IMG_x-2.png");
    EXPECT_EQ(uniqueDestinationPath("IMG_x.png", history, {}), history + "/IMG_x-2.png");
    EXPECT_FALSE(QFileInfo::exists(outside));

    // The name is made safe first.
    EXPECT_EQ(uniqueFilePath("../a<b>.txt", history), history + "/a_b_.txt");
}
