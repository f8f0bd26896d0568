/*
 * Runs FileSaver::saveStream on made-up bodies and checks the file, the progress reports and how
 * far the body was read. A FakeStream supplies the chunks, moving the clock or throwing on
 * request, and save() joins its reader to callbacks that count cancellation checks and record
 * progress. As each written block asks twice, the number of checks also tells how many blocks were
 * written.
 */
#include "network/transfer/file_saver.h"
#include "network/transfer/transfer_errors.h"

#include "fake_time_source.h"
#include "run_task.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;
using namespace std::chrono_literals;

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A body that arrives in the given chunks, the clock moving by step before each one.
struct FakeStream {
    std::vector<QByteArray> chunks;
    FakeTimeSource* time = nullptr;
    Millis step{0};
    // Index, from zero, of the read that throws; that read is still counted in reads.
    std::optional<int> failAt;
    int reads = 0;

    // The returned function refers to this object, so the stream must outlive the save. Past the
    // last chunk it yields an empty one, which ends the body.
    FileSaver::ReadChunk reader()
    {
        return [this]() -> QCoro::Task<QByteArray> {
            const int index = reads++;
            if (failAt && index == *failAt) throw Error("Connection closed");
            if (time) time->advance(step);
            // A copy: the task's promise moves from what it is given.
            QByteArray chunk =
                index < static_cast<int>(chunks.size()) ? chunks[static_cast<size_t>(index)] : QByteArray();
            co_return chunk;
        };
    }
};

class FileSaverTest : public ::testing::Test {
protected:
    QByteArray contents() const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return {};
        return file.readAll();
    }

    // Each written block asks twice, before and after it is written.
    qint64 save(FakeStream& stream, std::optional<qint64> maxBytes = std::nullopt)
    {
        // The first cancelAfter checks pass and the next one cancels.
        return runTask(saver.saveStream(
            path, [this] { return ++cancelChecks > cancelAfter; }, [this](qint64 n) { progress.push_back(n); },
            stream.reader(), maxBytes));
    }

    QTemporaryDir dir;
    QString path = dir.path() + "/.f.uploading";
    FakeTimeSource time;
    FileSaver saver{time};
    std::vector<qint64> progress;
    int cancelChecks = 0;
    int cancelAfter = 1'000'000;
};

TEST_F(FileSaverTest, SmallChunksAreGatheredToAboutOneMebibyte)
{
    FakeStream stream;
    for (int i = 0; i < 12; ++i)
        stream.chunks.push_back(QByteArray(100 * 1024, char('a' + i)));
    EXPECT_EQ(save(stream), 12 * 100 * 1024);
    // One block once 11 chunks passed 1 MiB, one for the rest at the end.
    EXPECT_EQ(cancelChecks, 4);
    QByteArray expected;
    for (const QByteArray& chunk : stream.chunks)
        expected += chunk;
    EXPECT_TRUE(contents() == expected);
    // The clock stands still here, so only the report at the end is made.
    EXPECT_EQ(progress, (std::vector<qint64>{12 * 100 * 1024}));
}

TEST_F(FileSaverTest, LargeChunksAreWrittenAtOnceAfterWhatWasGathered)
{
    FakeStream stream;
    stream.chunks = {QByteArray(10, 'a'), QByteArray(2 * kMiB, 'b'), QByteArray(kMiB, 'c')};
    EXPECT_EQ(save(stream), 10 + 3 * kMiB);
    // Three blocks with two checks each: the 10 gathered bytes go out first to keep the order,
    // then each large chunk.
    EXPECT_EQ(cancelChecks, 6);
    EXPECT_TRUE(contents() == stream.chunks[0] + stream.chunks[1] + stream.chunks[2]);
}

TEST_F(FileSaverTest, ProgressAtMostEvery250Milliseconds)
{
    FakeStream stream;
    stream.time = &time;
    // The third chunk arrives at 300 ms and the sixth at 600 ms, each the first to pass 250 ms
    // since the last report. That gives 30 and 60 bytes.
    stream.step = 100ms;
    for (int i = 0; i < 7; ++i)
        stream.chunks.push_back(QByteArray(10, 'x'));
    EXPECT_EQ(save(stream), 70);
    // Gathered bytes go out after 250 ms, with a progress report; the end always reports.
    EXPECT_EQ(progress, (std::vector<qint64>{30, 60, 70}));
    EXPECT_EQ(contents(), QByteArray(70, 'x'));
}

TEST_F(FileSaverTest, CancellationAroundEachBlockDeletesTheFile)
{
    // With 0 or 1 the first block is cancelled, before or after its write; with 2 or 3 the second.
    // One or two reads are therefore expected.
    for (const int after : {0, 1, 2, 3}) {
        SCOPED_TRACE(after);
        FakeStream stream;
        stream.chunks = {QByteArray(kMiB, 'a'), QByteArray(kMiB, 'b'), QByteArray(kMiB, 'c')};
        cancelChecks = 0;
        cancelAfter = after;
        EXPECT_THROW(save(stream), SaveCanceledException);
        EXPECT_FALSE(QFileInfo::exists(path));
        // Reading stops with the block that was cancelled.
        EXPECT_EQ(stream.reads, after / 2 + 1);
    }
}

TEST_F(FileSaverTest, AnOverlongBodyStopsAsSoonAsItPassesTheSize)
{
    FakeStream stream;
    // The second chunk makes 120 bytes and passes the limit of 100, so the other 998 must stay
    // unread.
    for (int i = 0; i < 1000; ++i)
        stream.chunks.push_back(QByteArray(60, 'x'));
    try {
        save(stream, 100);
        FAIL() << "no size mismatch";
    } catch (const TransferException& e) {
        EXPECT_EQ(e.code(), "SIZE_MISMATCH");
        EXPECT_EQ(e.message(), "Size mismatch: expected 100, got 120");
    }
    EXPECT_EQ(stream.reads, 2);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(FileSaverTest, AFailingStreamDeletesTheFile)
{
    FakeStream stream;
    // The first chunk is large enough to be written at once, so the failure at the second read
    // finds data already on disk.
    stream.chunks = {QByteArray(2 * kMiB, 'a'), QByteArray(10, 'b')};
    stream.failAt = 1;
    EXPECT_THROW(save(stream), Error);
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(FileSaverTest, AnEmptyBodyMakesAnEmptyFile)
{
    FakeStream stream;
    EXPECT_EQ(save(stream), 0);
    // The file must be created even though no block is ever written.
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(contents(), QByteArray());
    EXPECT_EQ(progress, (std::vector<qint64>{0}));
}

} // namespace
