#pragma once

#include "core/util/error.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <vector>

namespace loomtide {

// A failure of a shell bridge call: the method is missing on this platform or the native side failed.
class ShellBridgeError : public Error {
public:
    using Error::Error;
};

// One address of a network interface as the native side reports it.
struct NetworkInterfaceAddress {
    QString address;
    QString interfaceName;
    int interfaceIndex = 0;
    // Absent when the system list stood in for the native one.
    std::optional<int> prefixLength;
    bool isUp = false;
    bool isPreferred = false;
    bool operator==(const NetworkInterfaceAddress&) const = default;
};

// The application's own native services, one implementation per platform, injected. Methods of
// another platform's channel fail with ShellBridgeError("not available") so their callers fall back.
class ShellBridge {
public:
    virtual ~ShellBridge() = default;

    // "copyImage": the image in the file is on the clipboard when this completes, unless a later
    // clipboard write was asked for meanwhile (this one is then dropped and completes without an
    // error); a file that does not decode fails the call. For received and stored images: only the
    // raster formats their first bytes show are read (peer_image.h).
    virtual QCoro::Task<bool> copyImage(const QString& imagePath) = 0;

    // "copyImage" for an image file the user picked: any format the platform reads.
    virtual QCoro::Task<bool> copyPickedImage(const QString& imagePath)
    {
        const bool copied = co_await copyImage(imagePath);
        co_return copied;
    }

    // "getNetworkInterfaceAddresses": one element per address of every network interface.
    virtual QCoro::Task<std::vector<NetworkInterfaceAddress>> getNetworkInterfaceAddresses() = 0;

    // "getAppGroupDirectory" of the iOS channel: the shared group directory, or none.
    virtual QCoro::Task<std::optional<QString>> getAppGroupDirectory() = 0;

    // "centerWindow": the main window is centred on its display; the answer means nothing.
    virtual QCoro::Task<bool> centerWindow() = 0;

    // "isAppWindowOnTop": whether the main window is the foreground window; none counts as false.
    virtual QCoro::Task<std::optional<bool>> isAppWindowOnTop() = 0;
};

} // namespace loomtide
