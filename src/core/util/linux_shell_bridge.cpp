#include "core/util/linux_shell_bridge.h"

#include "core/clipboard/clipboard_access.h"
#include "core/clipboard/peer_image.h"

#include <QBuffer>
#include <QCoro/QCoroFuture>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QNetworkInterface>
#include <QScreen>
#include <QWindow>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace loomtide {

namespace {

// What goes onto the clipboard, or the text of the failure.
struct ClipboardPng {
    QByteArray png;
    QString error;
};

// Whatever the file's format, the clipboard gets PNG, which every desktop program reads.
ClipboardPng pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return ClipboardPng{QByteArray(), QStringLiteral("Failed to encode image")};
    return ClipboardPng{png, QString()};
}

ClipboardPng decodeFailure(const QString& reason)
{
    return ClipboardPng{QByteArray(), QStringLiteral("Failed to decode image: %1").arg(reason)};
}

// A received or stored image: only the raster formats its first bytes show.
ClipboardPng peerImageAsPng(const QString& path)
{
    try {
        const PeerImage decoded = decodePeerImageFile(path);
        if (decoded.image.isNull()) return decodeFailure(decoded.error);
        return pngOf(decoded.image);
    } catch (...) {
        return decodeFailure(imageJobFailureText());
    }
}

// Whether a file name's suffix names that format.
bool suffixNames(const QByteArray& suffix, PeerImageFormat format)
{
    return suffix == peerImageFormatName(format) || (format == PeerImageFormat::jpeg && suffix == "jpg") ||
           (format == PeerImageFormat::tiff && suffix == "tif");
}

// A file the user chose: any format this machine reads, but only the one its name says, so that an
// SVG saved under a raster name (say, from a peer) is refused rather than rendered with the local
// files it points at. One of the accepted raster formats is read as a peer's image is, its container
// walked first: a picked file may well have come from a peer.
ClipboardPng pickedImageAsPng(const QString& path)
{
    try {
        const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const std::optional<PeerImageFormat> format = recognizePeerImageFormat(file.peek(kPeerImageSignatureBytes));
            if (format && suffixNames(suffix, *format)) {
                PeerImageReader peerReader(&file);
                const QImage image = peerReader.read();
                if (image.isNull()) return decodeFailure(peerReader.errorString());
                return pngOf(image);
            }
            file.close();
        }
        QImageReader reader(path, suffix);
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (image.isNull()) return decodeFailure(reader.errorString());
        return pngOf(image);
    } catch (...) {
        return decodeFailure(imageJobFailureText());
    }
}

void writePng(ClipboardAccess& clipboard, const ClipboardPng& result)
{
    if (!result.error.isEmpty()) throw ShellBridgeError(result.error);
    clipboard.write(ClipboardContent{{{clipboard_mime::kPng, result.png}}});
}

} // namespace

// Decoding and re-encoding run on a worker thread, so a large image does not stall the window; the
// clipboard itself is written here, on the interface thread, as QClipboard requires. The bridge lives
// for the whole run.
QCoro::Task<bool> LinuxShellBridge::copyImage(const QString& imagePath)
{
    ClipboardAccess& clipboard = m_clipboard;
    const ClipboardPng result = co_await QtConcurrent::run(&peerImageAsPng, imagePath);
    writePng(clipboard, result);
    co_return true;
}

QCoro::Task<bool> LinuxShellBridge::copyPickedImage(const QString& imagePath)
{
    ClipboardAccess& clipboard = m_clipboard;
    const ClipboardPng result = co_await QtConcurrent::run(&pickedImageAsPng, imagePath);
    writePng(clipboard, result);
    co_return true;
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
