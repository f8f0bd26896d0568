/*
 * Sends clipboard contents between two paired nodes and checks what arrives, both for complete
 * transfers and for ones canceled halfway. The fixture builds the hosts, starts and pairs the
 * nodes, and offers a push that waits for both ends. Checks combine the nodes' output with the
 * files in their history folders. Since events on the two nodes interleave, a test notes the
 * current line count of a node before it acts and then searches from that index.
 */
#include "node_process.h"
#include "require_test_hosts.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace loomtide::e2e;

namespace {

// The first line at or after index from that matches, waiting for it when it has not come yet;
// empty after the time-out. Lines before the match stay visible to later calls.
QString lineSince(Node& node, qsizetype from, const QString& pattern, int timeoutMs = 20000)
{
    // The pattern is a regular expression searched anywhere in the line, so callers anchor it
    // themselves with ^ and $.
    const QRegularExpression wanted(pattern);
    const QRegularExpression never(QStringLiteral("$^"));
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const QStringList& lines = node.process.lines();
        for (qsizetype i = from; i < lines.size(); ++i)
            if (wanted.match(lines[i]).hasMatch()) return lines[i];
        // Tested after the scan, so a line that has already arrived is found even when the time is
        // up or the process has ended.
        if (timer.elapsed() > timeoutMs || !node.process.isRunning()) return {};
        // Used just to take in output for up to 50 ms, as the pattern matches no line that has
        // text. It also moves the process's own waitForLine cursor past those lines: they stay in
        // lines() for this function, but a later waitForLine no longer returns them.
        node.process.waitForLine(never, 50);
    }
}

// Looks at the lines read so far and does not wait, so call it after waiting for an event that is
// printed later than the wanted line. The index must not exceed the current line count.
bool anyLineSince(const Node& node, qsizetype from, const QString& pattern)
{
    const QRegularExpression wanted(pattern);
    const QStringList& lines = node.process.lines();
    return std::any_of(lines.begin() + from, lines.end(), [&](const QString& l) { return wanted.match(l).hasMatch(); });
}

// A short write counts as a failure, and an existing file is replaced.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every file under a node's history folder, hidden ones too, by path relative to it.
std::map<QString, QByteArray> historyFiles(const Node& node)
{
    // A file that cannot be opened is kept with empty contents, so its name still shows. A missing
    // folder gives an empty map.
    std::map<QString, QByteArray> out;
    const QString root = node.data.path() + QStringLiteral("/History");
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        out[QDir(root).relativeFilePath(path)] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    return out;
}

// Drops the names, so two nodes can be compared even if they name their files differently. Sorting
// makes the order irrelevant while duplicates still count: b, a and a, b both become a, b.
QList<QByteArray> sortedContents(const std::map<QString, QByteArray>& files)
{
    QList<QByteArray> out;
    for (const auto& [name, bytes] : files)
        out << bytes;
    std::sort(out.begin(), out.end());
    return out;
}

// Lists the partial files: the receiver saves under this suffix while a transfer runs.
QStringList uploadingFiles(const Node& node)
{
    QStringList out;
    for (const auto& [name, bytes] : historyFiles(node))
        if (name.endsWith(QLatin1String(".uploading"))) out << name;
    return out;
}

// Two paired nodes: A on the first host, B on the second.
class SendE2e : public ::testing::Test {
protected:
    // A failed ASSERT leaves just this helper, not the test, so callers must check
    // HasFatalFailure() before going on.
    void startPaired(const QStringList& flags = {})
    {
        // Made here and not in a fixture constructor, because TestHosts throws when hosts are
        // unavailable and the test must get to skip first.
        hosts = std::make_unique<TestHosts>();
        a = std::make_unique<Node>(
            *hosts, 1, QStringList{QStringLiteral("--alias"), QStringLiteral("Node A")} + kQuietDiscovery + flags);
        b = std::make_unique<Node>(
            *hosts, 2, QStringList{QStringLiteral("--alias"), QStringLiteral("Node B")} + kQuietDiscovery + flags);
        const QString readyA = a->ready();
        const QString readyB = b->ready();
        ASSERT_TRUE(readyA.startsWith("ready ")) << allLines(*a).toStdString();
        ASSERT_TRUE(readyB.startsWith("ready ")) << allLines(*b).toStdString();
        portA = fieldOf(readyA, "port");
        portB = fieldOf(readyB, "port");
        a->process.send("pair 192.168.77.2 " + portB);
        ASSERT_FALSE(b->process.waitForLine(QRegularExpression("^pairing-request ")).isEmpty())
            << allLines(*a).toStdString();
        b->process.send("approve");
        ASSERT_FALSE(a->process.waitForLine("snackbar info: Paired with \u2068Node B\u2069").isEmpty())
            << allLines(*a).toStdString();
        ASSERT_FALSE(a->process.waitForLine("pair done").isEmpty());
    }

    // A pushes its clipboard to B and waits until both sides report the end.
    void
    pushFromA(const QString& receiverMessage = QStringLiteral("snackbar info: \u2068Node A\u2069: Pasted to clipboard"))
    {
        // Both counts are taken before the send, so messages of an earlier push cannot satisfy the
        // checks below.
        const qsizetype fromA = a->process.lines().size();
        const qsizetype fromB = b->process.lines().size();
        a->process.send("send 192.168.77.2 " + portB);
        ASSERT_FALSE(lineSince(*a, fromA, "^send started$").isEmpty()) << allLines(*a).toStdString();
        ASSERT_FALSE(lineSince(*a, fromA, "^send done$").isEmpty()) << allLines(*a).toStdString();
        // Not waited for: A has to print this message before send done.
        EXPECT_TRUE(anyLineSince(*a, fromA, "^snackbar info: \u2068Node B\u2069: Pasted to clipboard$"))
            << allLines(*a).toStdString();
        // B is another process and may report later than A, so its message gets its own wait. It
        // is plain text and is escaped before it goes into the pattern.
        ASSERT_FALSE(lineSince(*b, fromB, "^" + QRegularExpression::escape(receiverMessage) + "$").isEmpty())
            << allLines(*b).toStdString();
    }

    QString firstHistoryText(Node& node) { return fieldOf(node.ask("history", "^history"), "text"); }

    // Members are destroyed in reverse order, so the nodes go first, then the files they read, and
    // the namespaces last.
    std::unique_ptr<TestHosts> hosts;
    QTemporaryDir files;
    std::unique_ptr<Node> a;
    std::unique_ptr<Node> b;
    QString portA;
    QString portB;
};

} // namespace

// A long text, a long HTML with formatting preserved on both and a PNG image reach B's history
// byte for byte; then B fetches A's clipboard through the copy handshake.
TEST_F(SendE2e, TextHtmlAndImageArriveByteForByteAndAFetchComesBack)
{
    // Must stand in the test body, as the macro skips or fails by returning from the function it
    // is used in.
    REQUIRE_TEST_HOSTS();
    startPaired({QStringLiteral("--preserve_formatting=true"), QStringLiteral("--save_history=true")});
    if (HasFatalFailure()) return;

    QString text;
    for (int i = 0; text.toUtf8().size() < 100 * 1024; ++i)
        text += QStringLiteral("line %1 caf\u00e9 \U0001F600\n").arg(i);
    const QString textPath = files.filePath("text.txt");
    ASSERT_TRUE(writeFile(textPath, text.toUtf8()));
    EXPECT_EQ(a->ask("set-text-file " + textPath, "^(set-text-file done|error: )"), "set-text-file done");
    pushFromA();
    // The receiver's history keeps the text file's first 512 bytes.
    const QString kept = firstHistoryText(*b);
    // An empty string would pass the prefix check below, hence the lower bound. The first 512
    // bytes hold 27 whole lines, about 450 characters once newlines are written as two.
    EXPECT_GT(kept.size(), 200);
    EXPECT_TRUE(QString(text).replace("\n", "\\n").startsWith(kept)) << kept.toStdString();

    const QString html = "<p style='color:red'><b>bold</b> " + QString(3000, 'h') + "</p>";
    EXPECT_EQ(a->ask("set-text formatted", "^(set-text done|error: )"), "set-text done");
    // The command wraps the HTML in double quotes, which is why the markup itself uses single
    // ones.
    EXPECT_EQ(a->ask("set-html \"" + html + "\"", "^(set-html done|error: )"), "set-html done");
    pushFromA();
    const QString clipboardB = b->ask("clipboard", "^clipboard ");
    EXPECT_EQ(fieldOf(clipboardB, "text"), "formatted");
    EXPECT_EQ(fieldOf(clipboardB, "html"), "yes");

    QImage image(96, 64, QImage::Format_RGB32);
    // Red and green peak at 190 and 189 and need no wrapping. Blue does: the last pixel gives 95 *
    // 63 = 5985, which becomes 97.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 2, y * 3, (x * y) % 256));
    const QString pngPath = files.filePath("picture.png");
    ASSERT_TRUE(image.save(pngPath, "PNG"));
    EXPECT_EQ(a->ask("set-image " + pngPath + " png", "^(set-image done|error: )"), "set-image done");
    pushFromA();
    EXPECT_EQ(fieldOf(b->ask("clipboard", "^clipboard "), "image"), "yes");

    // A wrote the long text, the long HTML and the image into its history; B holds the same bytes.
    const auto sent = historyFiles(*a);
    const auto received = historyFiles(*b);
    // One file each for the long text, the long HTML and the image; the short text "formatted"
    // adds none.
    EXPECT_EQ(sent.size(), 3u);
    EXPECT_EQ(sortedContents(received), sortedContents(sent));
    // Equal folders alone could both hold the same wrong bytes, so A's files are also compared
    // with the source text and HTML.
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const auto& f) { return f.second == text.toUtf8(); }));
    EXPECT_TRUE(std::any_of(sent.begin(), sent.end(), [&](const auto& f) { return f.second == html.toUtf8(); }));

    // B asks for A's clipboard; A answers with a push that carries the copy id.
    EXPECT_EQ(a->ask("set-text fetched from A", "^(set-text done|error: )"), "set-text done");
    const qsizetype fromA = a->process.lines().size();
    const qsizetype fromB = b->process.lines().size();
    b->process.send("fetch 192.168.77.1 " + portA);
    EXPECT_FALSE(lineSince(*b, fromB, "^fetch done$").isEmpty()) << allLines(*b).toStdString();
    EXPECT_FALSE(lineSince(*b, fromB, "^snackbar info: \u2068Node A\u2069: Copied to clipboard$").isEmpty())
        << allLines(*b).toStdString();
    EXPECT_TRUE(anyLineSince(*a, fromA, "Received /COPY from 192.168.77.2"));
    // Unlike a push started on A, one that answers a fetch shows no message there.
    EXPECT_FALSE(anyLineSince(*a, fromA, "^snackbar")) << allLines(*a).toStdString();
    EXPECT_EQ(fieldOf(b->ask("clipboard", "^clipboard "), "text"), "fetched from A");
    EXPECT_EQ(firstHistoryText(*b), "fetched from A");
}

// A 200 MiB image push is canceled by the receiver and then by the sender: no partial file stays
// on B, A reports only the receiver's cancel, and a new push goes through.
TEST_F(SendE2e, CancelsDuringALargeTransferFromEitherSide)
{
    REQUIRE_TEST_HOSTS();
    startPaired();
    if (HasFatalFailure()) return;

    // Random-looking bytes behind a TIFF header: sent unchanged, never decoded.
    QByteArray big(200 * 1024 * 1024, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run. It must not be zero, since the shifts and
    // xors below would then yield zeros forever.
    quint64 state = 0x9e3779b97f4a7c15ULL;
    // The buffer starts uninitialised, so the loop has to fill all of it; 200 MiB is a multiple of
    // 8, which leaves no tail.
    for (qsizetype i = 0; i + 8 <= big.size(); i += 8) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        std::memcpy(big.data() + i, &state, 8);
    }
    // The length is given because the header ends in a zero byte that belongs to it.
    std::memcpy(big.data(), "II*\0", 4);
    const QString tiffPath = files.filePath("big.tiff");
    ASSERT_TRUE(writeFile(tiffPath, big));
    // Releases the 200 MiB before the transfers start.
    big = QByteArray();
    EXPECT_EQ(a->ask("set-image " + tiffPath + " tiff", "^(set-image done|error: )"), "set-image done");

    for (const bool receiverCancels : {true, false}) {
        SCOPED_TRACE(receiverCancels ? "receiver cancels" : "sender cancels");
        const qsizetype fromA = a->process.lines().size();
        const qsizetype fromB = b->process.lines().size();
        a->process.send("send 192.168.77.2 " + portB);
        // The partial file must exist on B before anyone cancels, otherwise the cancel would not
        // hit a running transfer.
        ASSERT_FALSE(lineSince(*b, fromB, "\\[TCP\\] Saving .* to .*\\.uploading$").isEmpty())
            << allLines(*a).toStdString() << "\n---\n"
            << allLines(*b).toStdString();
        qsizetype canceledAt = 0;
        if (receiverCancels) {
            EXPECT_EQ(b->ask("cancel-receive", "^(cancel-receive done|error: )"), "cancel-receive done");
        } else {
            // Taken right before the cancel, so the silence expected of A covers just what it
            // prints from then on.
            canceledAt = a->process.lines().size();
            EXPECT_EQ(a->ask("cancel-send", "^(cancel-send done|error: )"), "cancel-send done");
        }
        ASSERT_FALSE(lineSince(*a, fromA, "^send done$").isEmpty()) << allLines(*a).toStdString();
        // B logs the failure once it gives up on the file. The folder is read once, without retry,
        // so this wait has to come first.
        ASSERT_FALSE(lineSince(*b, fromB, "\\[TCP\\] Failed to save file ").isEmpty()) << allLines(*b).toStdString();
        EXPECT_EQ(uploadingFiles(*b), QStringList());
        if (receiverCancels) {
            EXPECT_TRUE(anyLineSince(*a, fromA, "\\[TCP\\] Uploading was canceled$")) << allLines(*a).toStdString();
        } else {
            EXPECT_FALSE(anyLineSince(*a, canceledAt, "Uploading (finished|was canceled)|^snackbar"))
                << allLines(*a).toStdString();
        }
    }

    // A small push after both cancels shows that neither node is still stuck in the old transfer.
    EXPECT_EQ(a->ask("set-text after the cancels", "^(set-text done|error: )"), "set-text done");
    pushFromA();
    EXPECT_EQ(firstHistoryText(*b), "after the cancels");
    EXPECT_EQ(uploadingFiles(*b), QStringList());
}
