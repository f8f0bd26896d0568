#pragma once

#include "core/model/local_device_info.h"
#include "core/model/system_colors.h"
#include "ui/theme/theme_colors.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace loomtide {

class AppSettingsNotifier;
class ClipboardAccess;
class ClipboardEntryCopier;
class ClipboardHistoryNotifier;
class ClipboardImageCropper;
class ClipboardStateNotifier;
class DiscoveryClient;
class DiscoveryController;
class FavoritesNotifier;
class NearbyDevicesMulticast;
class NearbyDevicesNotifier;
class NetworkLogNotifier;
class NetworkNotifier;
class PreferencesStore;
class SecurityContextNotifier;
class SendSessionsNotifier;
class ServerNotifier;
class ShareService;
class ShellBridge;
class SystemClipboard;
class TimeSource;
class TransferProgressNotifier;

// What the window reads from the program's state and what it asks of the desktop, each once. The
// pages' wiring (beside each page's model) takes what it needs from here.
struct WindowDependencies {
    AppSettingsNotifier& settings;
    ServerNotifier& server;
    SecurityContextNotifier& securityContext;
    NetworkNotifier& networkState;
    DiscoveryController& discovery;
    DiscoveryClient& discoveryClient;
    NearbyDevicesNotifier& nearbyDevices;
    NearbyDevicesMulticast& nearbyMulticast;
    FavoritesNotifier& favorites;
    SendSessionsNotifier& sendSessions;
    TransferProgressNotifier& transferProgress;
    // What the program knows of the clipboard (the card and the tab show it).
    ClipboardStateNotifier& clipboardState;
    // The system clipboard, as the card reads and writes it and as the network log page copies to it.
    SystemClipboard& systemClipboard;
    ClipboardAccess& clipboardAccess;
    ShellBridge& shellBridge;
    ClipboardHistoryNotifier& history;
    // Copies a history entry back to the clipboard.
    ClipboardEntryCopier& entryCopier;
    NetworkLogNotifier& networkLog;
    // The preferences: "welcome_completed", the history's folder, what the network log page resets.
    PreferencesStore& store;
    // The clock of the pages' delays.
    TimeSource& time;

    // Crops the clipboard's image for the card's Crop; no crop without it.
    ClipboardImageCropper* imageCropper = nullptr;
    // The platform's colours as read at start (the themes' fallback seed).
    std::optional<SystemColors> systemColors;
    // The desktop's brightness, followed by the theme mode "system".
    ThemeBrightness platformBrightness = ThemeBrightness::light;
    ThemeColorsBuilder buildColors = buildAppTheme;
    // The command line the network log page shows.
    QStringList launchArguments;
    // This device: its type, and with the network, the server and the certificate, how peers see it.
    LocalDeviceInfo localDevice;

    // What lies beyond the window; an absent one does nothing.
    struct Desktop {
        // The file dialog for the card's "add an image".
        std::function<QCoro::Task<std::optional<QString>>()> pickImageFile;
        // The save-file dialog: the chosen path, none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> askSavePath;
        // The system's autostart entry; true when it now matches.
        std::function<QCoro::Task<bool>(bool enabled)> setAutostartEntry;
        std::function<QCoro::Task<>(QString portText, QString groupText)> addFirewallRules;
        // Rebuilds the tray in the current language (none: no tray).
        std::function<void()> initTray;
        // The platform's sharing of history entries.
        std::shared_ptr<ShareService> share;
    } desktop;
};

} // namespace loomtide
