#include "core/clipboard/memory_clipboard_access.h"
#include "core/util/linux_shell_bridge.h"
#include "run_task.h"

#include <QFile>
#include <QImage>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>
#include <gtest/gtest.h>

using namespace loomtide;

TEST(LinuxShellBridge, CopyImagePutsTheDecodedFileOnTheClipboardAsPng)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.jpg"));
    QImage image(4, 5, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(path, "JPEG"));

    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);
    EXPECT_TRUE(test::runTask(bridge.copyImage(path)));
    ASSERT_EQ(clipboard.content().formats.size(), 1u);
    EXPECT_EQ(clipboard.content().formats[0].first, clipboard_mime::kPng);
    QImage back;
    ASSERT_TRUE(back.loadFromData(clipboard.content().formats[0].second.bytes(), "PNG"));
    EXPECT_EQ(back.size(), QSize(4, 5));
}

TEST(LinuxShellBridge, CopyImageFailsForAFileThatDoesNotDecode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("IMG_1.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();

    MemoryClipboardAccess clipboard;
    clipboard.setContent(ClipboardContent{{{clipboard_mime::kText, QByteArray("kept")}}});
    LinuxShellBridge bridge(clipboard);
    EXPECT_THROW(test::runTask(bridge.copyImage(path)), ShellBridgeError);
    EXPECT_THROW(test::runTask(bridge.copyImage(dir.filePath(QStringLiteral("missing.png")))), ShellBridgeError);
    EXPECT_EQ(clipboard.content().formats[0].second.bytes(), QByteArray("kept"));
}

TEST(LinuxShellBridge, ReportsLoopbackAndRefusesThePhoneMethod)
{
    MemoryClipboardAccess clipboard;
    LinuxShellBridge bridge(clipboard);
    const auto addresses = test::runTask(bridge.getNetworkInterfaceAddresses());
    auto loopback = std::find_if(addresses.begin(), addresses.end(),
                                 [](const auto& a) { return a.address == QStringLiteral("127.0.0.1"); });
    ASSERT_NE(loopback, addresses.end());
    EXPECT_EQ(loopback->prefixLength, 8);
    EXPECT_TRUE(loopback->isUp);
    EXPECT_TRUE(loopback->isPreferred);
    EXPECT_FALSE(loopback->interfaceName.isEmpty());
    EXPECT_GT(loopback->interfaceIndex, 0);
    try {
        test::runTask(bridge.getAppGroupDirectory());
        FAIL() << "no error";
    } catch (const ShellBridgeError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("not available"));
    }
}

TEST(LinuxShellBridge, CenterWindowCentresTheOuterFrameInTheWorkArea)
{
    MemoryClipboardAccess clipboard;
    QWindow window;
    window.resize(400, 300);
    LinuxShellBridge bridge(clipboard, [&window] { return &window; });
    EXPECT_TRUE(test::runTask(bridge.centerWindow()));
    const QRect area = window.screen()->availableGeometry();
    EXPECT_EQ(window.frameGeometry().center(), area.center());

    LinuxShellBridge windowless(clipboard);
    EXPECT_THROW(test::runTask(windowless.centerWindow()), ShellBridgeError);
    // No native foreground query here: the caller falls back to the window's focus.
    EXPECT_THROW(test::runTask(bridge.isAppWindowOnTop()), ShellBridgeError);
}
