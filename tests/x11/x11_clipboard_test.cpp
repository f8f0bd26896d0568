// Runs on the xcb platform under Xvfb: the offscreen clipboard is private to the process, so only a
// real X server shows that changes made by other programs reach the watcher, and ours reach them.
#include "core/clipboard/clipboard_state_notifier.h"
#include "core/clipboard/clipboard_watcher.h"
#include "core/clipboard/qt_clipboard_access.h"
#include "core/util/async.h"
#include "harness/recording_ui_services.h"
#include "run_task.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

// Drives the system clipboard stack against xclip, a separate X client, in both directions. In the
// reading tests xclip takes the selection, the watcher emits clipboardChanged, the connected
// lambda starts a refresh, and the test waits until the notifier's state holds the content. The
// writing test goes the other way: SystemClipboard takes the selection and xclip prints what it
// received. The fixed texts here satisfy SystemClipboard's constructor.
struct Texts final : ClipboardMessageTexts {
    QString copiedToClipboard() const override { return QStringLiteral("Copied to clipboard"); }
    QString clipboardCleared() const override { return QStringLiteral("Clipboard cleared"); }
};

// xclip in the foreground, so that it is ours to end when the test is done.
class Xclip {
public:
    explicit Xclip(QStringList args)
    {
        m_process.setProgram(QStringLiteral("xclip"));
        m_process.setArguments(
            QStringList{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet")} + args);
    }
    // With -i, xclip stays alive to serve the selection until another client takes it, so the
    // reading tests end with it still running. Killing and then waiting reaps the process before
    // QProcess is destroyed.
    ~Xclip()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

} // namespace

TEST(X11Clipboard, TheWatcherSeesAChangeMadeByAnotherProgram)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QtClipboardAccess access;
    RecordingUiServices ui;
    Texts texts;
    SystemClipboard clipboard(access, ui, texts);
    ClipboardStateNotifier notifier(clipboard, systemTime());
    ClipboardWatcher watcher(access);
    // No receiver object is given, so the connection lasts as long as the watcher, which is
    // declared after the notifier and so destroyed before it.
    QObject::connect(&watcher, &ClipboardWatcher::clipboardChanged,
                     [&] { startDetached(notifier.refreshClipboard(), QStringLiteral("Clipboard refresh")); });
    watcher.start();

    Xclip xclip({QStringLiteral("-i")});
    xclip.process().start();
    ASSERT_TRUE(xclip.process().waitForStarted(5000));
    xclip.process().write("written by another program");
    // xclip reads its input to the end before it takes the selection; without the end of file here
    // it would never offer the text.
    xclip.process().closeWriteChannel();

    EXPECT_TRUE(
        test::waitUntil([&] { return notifier.state().text == QStringLiteral("written by another program"); }, 20000))
        << "state text: " << notifier.state().text.value_or(QStringLiteral("<none>")).toStdString();
    watcher.stop();
}

TEST(X11Clipboard, AnImageOfAnotherProgramIsReadAsPng)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("red.png"));
    QImage image(6, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(path, "PNG"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The expected value is the saved file's bytes, not the pixels, so a picture decoded and
    // encoded again on the way could fail the comparison below.
    const QByteArray png = file.readAll();

    QtClipboardAccess access;
    RecordingUiServices ui;
    Texts texts;
    SystemClipboard clipboard(access, ui, texts);
    ClipboardStateNotifier notifier(clipboard, systemTime());
    ClipboardWatcher watcher(access);
    QObject::connect(&watcher, &ClipboardWatcher::clipboardChanged,
                     [&] { startDetached(notifier.refreshClipboard(), QStringLiteral("Clipboard refresh")); });
    watcher.start();

    Xclip xclip({QStringLiteral("-t"), QStringLiteral("image/png"), QStringLiteral("-i"), path});
    xclip.process().start();
    ASSERT_TRUE(xclip.process().waitForStarted(5000));
    ASSERT_TRUE(test::waitUntil([&] { return notifier.state().image.has_value(); }, 20000));
    EXPECT_EQ(notifier.state().image, png);
    EXPECT_EQ(notifier.state().imageFormat, ClipboardImageFormat::png);
    // xclip was told to offer image/png only, so no text may turn up beside the picture.
    EXPECT_EQ(notifier.state().text, std::nullopt);
}

TEST(X11Clipboard, AnotherProgramReadsWhatWeWrite)
{
    QtClipboardAccess access;
    RecordingUiServices ui;
    Texts texts;
    SystemClipboard clipboard(access, ui, texts);
    clipboard.writeTextAndHtml(QStringLiteral("grüße from us"), QStringLiteral("<b>grüße</b>"));

    // Our event loop must keep serving the selection while xclip asks for it.
    Xclip xclip({QStringLiteral("-o"), QStringLiteral("-t"), QStringLiteral("UTF8_STRING")});
    xclip.process().start();
    ASSERT_TRUE(xclip.process().waitForStarted(5000));
    // Polls the state instead of calling waitForFinished, which would block this thread while
    // xclip waits for its answer.
    ASSERT_TRUE(test::waitUntil([&] { return xclip.process().state() == QProcess::NotRunning; }, 20000));
    // The umlaut and the sharp s take two bytes each in UTF-8, so 13 characters arrive as 15
    // bytes; a Latin-1 answer would not match.
    EXPECT_EQ(QString::fromUtf8(xclip.process().readAllStandardOutput()), QStringLiteral("grüße from us"));
}
