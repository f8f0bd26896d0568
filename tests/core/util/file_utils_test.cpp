/*
 * Checks small utility functions: byte sizes as text, file extensions and types, file length,
 * platform queries, UUID text and a timed wait. Most cases are tables of input and expected output
 * chosen at the limits where the result changes. The wait runs on a fake clock, so no real time
 * passes.
 */
#include "core/util/file_utils.h"
#include "core/util/platform.h"
#include "core/util/uuid.h"
#include "core/util/wait_millis.h"
#include "fake_time_source.h"
#include "run_task.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace loomtide {
namespace {

TEST(FileUtilsTest, FormatByteSizeBoundaries)
{
    // The unit follows from the byte count before rounding, which is why 1048575 reads "1024 KB"
    // and not "1.0 MB". KB are rounded to whole numbers: 1535 / 1024 is just under 1.5 and gives
    // 1, while 1536 gives 2. MB and GB keep one decimal: 0.05 MB is 52428.8 bytes, so adding 52428
    // stays at 1.0 and 52429 reaches 1.1. The largest qint64 is about 2^63, and divided by 2^30
    // that is 8589934592.
    const std::vector<std::pair<qint64, QString>> cases = {
        {0, "0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1535, "1 KB"},
        {1536, "2 KB"},
        {1048575, "1024 KB"},
        {1048576, "1.0 MB"},
        {1572864, "1.5 MB"},
        {1048576 + 52428, "1.0 MB"},
        {1048576 + 52429, "1.1 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},
        {5LL * 1073741824 + 536870912, "5.5 GB"},
        {std::numeric_limits<qint64>::max(), "8589934592.0 GB"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(formatByteSize(n), text) << n;
}

TEST(FileUtilsTest, FileExtension)
{
    // Everything after the last dot, in lower case. A backslash is not treated as a path
    // separator, hence "old\file" for the Windows path.
    const std::vector<std::pair<QString, QString>> cases = {{"photo.JPG", "jpg"},
                                                            {"archive.tar.gz", "gz"},
                                                            {"README", ""},
                                                            {"ends.", ""},
                                                            {"C:\\dir.old\\file", "old\\file"}};
    for (const auto& [name, ext] : cases)
        EXPECT_EQ(fileExtension(name), ext) << name.toStdString();
}

TEST(FileUtilsTest, FileTypeForName)
{
    // Matching ignores case. Opus and SVG count as other even though they are audio and picture
    // formats.
    const std::vector<std::pair<QString, FileType>> cases = {
        {"a.tif", FileType::image},  {"a.HEIC", FileType::image}, {"a.mov", FileType::video},
        {"a.flac", FileType::audio}, {"a.opus", FileType::other}, {"a.pdf", FileType::pdf},
        {"a.txt", FileType::text},   {"a.apk", FileType::apk},    {"noext", FileType::other},
        {"a.svg", FileType::other},
    };
    for (const auto& [name, type] : cases)
        EXPECT_EQ(fileTypeForName(name), type) << name.toStdString();
}

TEST(FileUtilsTest, FileLengthOrZero)
{
    QTemporaryDir dir;
    QFile f(dir.filePath("f"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    // Closing flushes the buffered bytes, so the length on disk is 5 when it is read.
    f.close();
    EXPECT_EQ(fileLengthOrZero(f.fileName()), 5);
    EXPECT_EQ(fileLengthOrZero(dir.filePath("missing")), 0);
    // A directory gives 0 too, not the size of its entry in the file system.
    EXPECT_EQ(fileLengthOrZero(dir.path()), 0);
    EXPECT_EQ(fileLengthOrZero(""), 0);
}

TEST(PlatformTest, ThisBuildIsLinuxDesktop)
{
    EXPECT_EQ(currentPlatform(), Platform::linux);
    EXPECT_TRUE(isDesktop());
    EXPECT_FALSE(isMobile());
    EXPECT_FALSE(isApple());
    EXPECT_TRUE(isPlatformIn({Platform::windows, Platform::linux}));
    EXPECT_FALSE(isPlatformIn({Platform::android}));
}

TEST(UuidTest, V4IsThirtyTwoLowerHexDigits)
{
    const QString a = uuidV4();
    // 12 + 1 + 3 + 1 + 15 = 32 digits without hyphens. The fixed 4 is the version, and the digit
    // limited to 8, 9, a or b carries the variant bits.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$").match(a).hasMatch())
        << a.toStdString();
    EXPECT_NE(a, uuidV4());
}

TEST(WaitMillisTest, CompletesWhenTheTimeHasPassed)
{
    test::FakeTimeSource time;
    bool done = false;
    auto waiter = [](test::FakeTimeSource& t, bool& d) -> QCoro::Task<> {
        co_await waitMillis(300, t);
        d = true;
    };
    // The coroutine runs up to its wait at once, so the timer is set before the clock moves.
    auto task = waiter(time, done);
    time.advance(Millis(299));
    EXPECT_FALSE(done);
    time.advance(Millis(1));
    EXPECT_TRUE(done);
    // The task is already done; running it hands on a failure it may hold.
    test::runTask(std::move(task));
}

} // namespace
} // namespace loomtide
