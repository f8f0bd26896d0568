#include "core/util/linux_shell_bridge.h"

#include "core/clipboard/clipboard_access.h"
#include "core/clipboard/image_decoder.h"

#include <QCoro/QCoroFuture>
#include <QNetworkInterface>
#include <QScreen>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace loomtide {

namespace {

// Whatever the file's format, the clipboard gets PNG, which every desktop program reads: decoded and
// re-encoded in a child of the decode helper, within the clipboard's limits.
ImageDecodeResult clipboardPngOf(ImageDecodeOp op, const QString& path,
                                 const std::shared_ptr<ImageDecodeCancel>& cancel)
{
    try {
        ImageDecodeJob job;
        job.op = op;
        job.path = path;
        return ImageDecoder::instance().run(job, ImageDecodeClass::clipboard, cancel);
    } catch (...) {
        return imageDecodeFailure(op, imageJobFailureText());
    }
}

} // namespace

// The clipboard itself is written here, on the interface thread, as QClipboard requires; the worker
// thread only waits for the child. Writes keep the order they were asked in: once a later write is
// asked, this conversion is dropped, and the call completes without writing and without an error.
// The bridge and the clipboard live for the whole run.
QCoro::Task<bool> LinuxShellBridge::writeConverted(ImageDecodeOp op, QString imagePath)
{
    ClipboardAccess& clipboard = m_clipboard;
    const quint64 place = clipboard.askToWrite();
    auto cancel = std::make_shared<ImageDecodeCancel>();
    const QMetaObject::Connection superseding =
        QObject::connect(&clipboard, &ClipboardAccess::writeAsked, &clipboard, [cancel, place](quint64 later) {
            if (later > place) cancel->cancel();
        });
    QFuture<ImageDecodeResult> converting = QtConcurrent::run(&clipboardPngOf, op, imagePath, cancel);
    const ImageDecodeResult result = co_await converting;
    QObject::disconnect(superseding);
    if (!clipboard.isLatestWrite(place)) co_return true;
    if (result.failed()) throw ShellBridgeError(result.error);
    clipboard.write(ClipboardContent{{{clipboard_mime::kPng, result.bytes}}});
    co_return true;
}

// A received or stored image: only the raster formats its first bytes show.
QCoro::Task<bool> LinuxShellBridge::copyImage(const QString& imagePath)
{
    QCoro::Task<bool> writing = writeConverted(ImageDecodeOp::clipboardPng, imagePath);
    const bool copied = co_await std::move(writing);
    co_return copied;
}

// A file the user chose: any format this machine reads, but only the one its name says.
QCoro::Task<bool> LinuxShellBridge::copyPickedImage(const QString& imagePath)
{
    QCoro::Task<bool> writing = writeConverted(ImageDecodeOp::pickedClipboardPng, imagePath);
    const bool copied = co_await std::move(writing);
    co_return copied;
}

QCoro::Task<std::vector<NetworkInterfaceAddress>> LinuxShellBridge::getNetworkInterfaceAddresses()
{
    co_return interfaceAddresses();
}

QCoro::Task<std::optional<QString>> LinuxShellBridge::getAppGroupDirectory()
{
    throw ShellBridgeError(QStringLiteral("not available"));
    co_return std::nullopt;
}

QCoro::Task<bool> LinuxShellBridge::centerWindow()
{
    QWindow* window = m_mainWindow ? m_mainWindow() : nullptr;
    if (!window) throw ShellBridgeError(QStringLiteral("No main window"));
    QScreen* screen = window->screen();
    if (!screen) throw ShellBridgeError(QStringLiteral("The main window is on no screen"));
    // The outer frame is centred in the work area (panels and docks left out); a frame larger than
    // the area keeps its top-left corner inside it.
    const QRect area = screen->availableGeometry();
    const QSize frame = window->frameGeometry().size();
    const QPoint topLeft(area.x() + std::max(0, (area.width() - frame.width()) / 2),
                         area.y() + std::max(0, (area.height() - frame.height()) / 2));
    window->setFramePosition(topLeft);
    co_return true;
}

QCoro::Task<std::optional<bool>> LinuxShellBridge::isAppWindowOnTop()
{
    throw ShellBridgeError(QStringLiteral("not available"));
    co_return std::nullopt;
}

std::vector<NetworkInterfaceAddress> LinuxShellBridge::interfaceAddresses()
{
    std::vector<NetworkInterfaceAddress> out;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const bool up = iface.flags().testFlag(QNetworkInterface::IsUp);
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            QHostAddress ip = entry.ip();
            ip.setScopeId(QString());
            // Without a known lifetime an address stays preferred, as static addresses do.
            const bool preferred = !entry.isLifetimeKnown() || !entry.preferredLifetime().hasExpired();
            out.push_back(NetworkInterfaceAddress{ip.toString(), iface.name(), iface.index(), entry.prefixLength(), up,
                                                  preferred});
        }
    }
    return out;
}

} // namespace loomtide
