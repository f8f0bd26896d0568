/*
 * Covers the two ClipboardAccess implementations, the one over Qt's clipboard and the one in
 * memory, and the watcher that passes on their change signals. Content is written as a list of
 * formats and read back through a reader obtained from open().
 */
#include "core/clipboard/clipboard_watcher.h"
#include "core/clipboard/memory_clipboard_access.h"
#include "core/clipboard/qt_clipboard_access.h"
#include "core/util/error.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <gtest/gtest.h>

using namespace loomtide;
namespace mime = loomtide::clipboard_mime;

TEST(QtClipboardAccess, WritesAndReadsTextAndHtml)
{
    QtClipboardAccess access;
    int changes = 0;
    QObject::connect(&access, &ClipboardAccess::changed, [&] { ++changes; });
    access.write(ClipboardContent{{{mime::kText, QByteArray("grüße")}, {mime::kHtml, QByteArray("<b>grüße</b>")}}});
    // At least one signal, not exactly one: how many the clipboard sends for a write is left open.
    EXPECT_GE(changes, 1);
    auto reader = access.open();
    ASSERT_TRUE(reader->hasFormat(mime::kText));
    ASSERT_TRUE(reader->hasFormat(mime::kHtml));
    EXPECT_FALSE(reader->hasFormat(mime::kPng));
    EXPECT_EQ(QString::fromUtf8(reader->data(mime::kText)), QStringLiteral("grüße"));
    EXPECT_EQ(QString::fromUtf8(reader->data(mime::kHtml)), QStringLiteral("<b>grüße</b>"));

    // Writing content without formats clears the clipboard; a new reader is opened to see the
    // result.
    access.write(ClipboardContent{});
    auto cleared = access.open();
    EXPECT_FALSE(cleared->hasFormat(mime::kText));
}

TEST(QtClipboardAccess, OffersADecodedImageAsPngOnly)
{
    // This puts a decoded image on the clipboard without encoded bytes, so the access has to
    // produce the PNG itself.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(image);
    QtClipboardAccess access;
    auto reader = access.open();
    EXPECT_TRUE(reader->hasFormat(mime::kPng));
    EXPECT_FALSE(reader->hasFormat(mime::kJpeg));
    QImage back;
    // Loading the bytes strictly as PNG proves that they match the type they are offered under.
    ASSERT_TRUE(back.loadFromData(reader->data(mime::kPng), "PNG"));
    EXPECT_EQ(back.size(), QSize(3, 2));

    // Encoded bytes put there as such are offered as they are, under their own type only.
    access.write(ClipboardContent{{{mime::kJpeg, QByteArray("jpeg bytes")}}});
    auto raw = access.open();
    EXPECT_TRUE(raw->hasFormat(mime::kJpeg));
    EXPECT_FALSE(raw->hasFormat(mime::kPng));
    EXPECT_EQ(raw->data(mime::kJpeg), QByteArray("jpeg bytes"));
}

TEST(MemoryClipboardAccess, FailsOpensAndWritesOnRequest)
{
    MemoryClipboardAccess access;
    // A countdown: the first open fails, the second succeeds.
    access.failingOpens = 1;
    EXPECT_THROW(access.open(), Error);
    EXPECT_NO_THROW(access.open());
    // Set to a text, it makes write throw.
    access.writeFailure = QStringLiteral("denied");
    EXPECT_THROW(access.write(ClipboardContent{}), Error);
}

TEST(ClipboardWatcher, ReportsChangesOnlyWhileRunning)
{
    MemoryClipboardAccess access;
    ClipboardWatcher watcher(access);
    int events = 0;
    QObject::connect(&watcher, &ClipboardWatcher::clipboardChanged, [&] { ++events; });
    access.setContent(ClipboardContent{{{mime::kText, QByteArray("a")}}});
    watcher.start();
    // A second start must not connect twice, or the one change to "b" would be counted as two.
    watcher.start();
    access.setContent(ClipboardContent{{{mime::kText, QByteArray("b")}}});
    watcher.stop();
    access.setContent(ClipboardContent{{{mime::kText, QByteArray("c")}}});
    // Only "b" counts: "a" came before the start and "c" after the stop.
    EXPECT_EQ(events, 1);
}
