#pragma once

#include "core/model/system_colors.h"
#include "core/util/async.h"
#include "ui/navigation/navigator.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace loomtide {

class AppSettingsNotifier;
class ClipboardHistoryNotifier;
class ColorDialogModel;
class LocaleSettings;
class ServerNotifier;
class TimeSource;
class UiServices;
enum class ThemeMode;

// The accent colour when neither the user nor the platform chose one.
inline constexpr QRgb kDefaultAccentArgb = 0xFF315AAE;

// The settings' web pages (placeholders of the project's own).
inline constexpr const char* kFeedbackUrl = "https://loomtide.example/feedback";
inline constexpr const char* kHomepageUrl = "https://loomtide.example/";

// Theme modes in the order of the theme tile's buttons, which is also its cycle.
enum class ThemeTileMode { light = 0, system = 1, dark = 2 };
ThemeTileMode themeTileMode(ThemeMode mode);
ThemeMode themeModeOfTile(ThemeTileMode mode);
// light -> system -> dark -> light.
ThemeMode nextThemeMode(ThemeMode mode);

// The effective accent: the chosen colour, else the platform's primary, else the default.
QColor effectiveAccent(const std::optional<QColor>& chosen, const std::optional<SystemColors>& system);
// "dynamic" (none chosen), "default" (the default chosen by hand) or "custom".
QString accentScheme(const std::optional<QColor>& chosen);
// A history depth typed by the user, clamped to the history's bounds; none when it is no number.
std::optional<int> parseHistoryDepth(const QString& text);

// The settings page's view model (the settings tab and the standalone settings page share it): the
// settings as the tiles show them, the switches, the tiles' dialogs and the server restart that a new
// name or port needs. What lies beyond the window comes through Services, each optional.
class SettingsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window makes the settings page's model")
    Q_PROPERTY(bool preserveFormatting READ preserveFormatting NOTIFY settingsChanged)
    Q_PROPERTY(bool saveHistory READ saveHistory NOTIFY settingsChanged)
    Q_PROPERTY(QString historyDepth READ historyDepth NOTIFY settingsChanged)
    Q_PROPERTY(bool historyEmpty READ historyEmpty NOTIFY historyChanged)
    Q_PROPERTY(QString deviceName READ deviceName NOTIFY settingsChanged)
    Q_PROPERTY(QString port READ port NOTIFY settingsChanged)
    Q_PROPERTY(bool hideUnpaired READ hideUnpaired NOTIFY settingsChanged)
    Q_PROPERTY(bool blockUnpaired READ blockUnpaired NOTIFY settingsChanged)
    Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY settingsChanged)
    // 0 light, 1 system, 2 dark: the index of the theme tile's selected button.
    Q_PROPERTY(int themeMode READ themeMode NOTIFY settingsChanged)
    Q_PROPERTY(QString themeModeLabel READ themeModeLabel NOTIFY settingsChanged)
    Q_PROPERTY(QString accentLabel READ accentLabel NOTIFY settingsChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY settingsChanged)
    Q_PROPERTY(bool autostart READ autostart NOTIFY settingsChanged)
    Q_PROPERTY(bool closeToTray READ closeToTray NOTIFY settingsChanged)
    Q_PROPERTY(bool desktop READ desktop CONSTANT)
public:
    struct Services {
        // Opens a dialog route over the window and completes with what it popped.
        std::function<QCoro::Task<Navigator::Result>(QUrl dialog, QVariantMap properties)> showDialog;
        // Asks to clear the whole history and clears it when confirmed.
        std::function<QCoro::Task<>()> clearHistoryConfirmed;
        // Pushes the welcome page over the window and completes once it is closed.
        std::function<QCoro::Task<>()> showWelcomeAgain;
        // Pushes the network log page.
        std::function<QCoro::Task<>()> openNetworkLog;
        // The firewall rules for the network dialog's port and group texts.
        std::function<QCoro::Task<>(QString portText, QString groupText)> addFirewallRules;
        // The system's autostart entry; true when it now matches.
        std::function<QCoro::Task<bool>(bool enabled)> setAutostartEntry;
        // Rebuilds the tray menu in the current language.
        std::function<QCoro::Task<>()> rebuildTray;
        // The save-file dialog: the chosen path, none when cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> askSavePath;
        // After a server restart: the nearby devices knew the old identity.
        std::function<void()> clearNearbyDevices;
        std::function<QCoro::Task<bool>()> restartMulticast;
        // Starts a forced smart scan nobody waits for.
        std::function<void()> startForcedSmartScan;
        // Recolours the window from memory while a colour is being chosen; null ends it.
        std::function<void(std::optional<std::optional<QColor>>)> previewAccent;
    };

    struct Dependencies {
        AppSettingsNotifier& settings;
        ServerNotifier& server;
        UiServices& ui;
        TimeSource& time;
        LocaleSettings& locale;
        // Absent: the history counts as empty.
        ClipboardHistoryNotifier* history = nullptr;
        std::optional<SystemColors> systemColors;
    };

    SettingsPageModel(Dependencies dependencies, Services services, QObject* parent = nullptr);
    ~SettingsPageModel() override;

    bool preserveFormatting() const;
    bool saveHistory() const;
    QString historyDepth() const;
    bool historyEmpty() const;
    QString deviceName() const;
    QString port() const;
    bool hideUnpaired() const;
    bool blockUnpaired() const;
    QString languageLabel() const;
    int themeMode() const;
    QString themeModeLabel() const;
    QString accentLabel() const;
    QColor accentColor() const;
    bool autostart() const;
    bool closeToTray() const;
    bool desktop() const;

    // The switches: each writes its setting.
    Q_INVOKABLE void setPreserveFormatting(bool on);
    Q_INVOKABLE void setSaveHistory(bool on);
    Q_INVOKABLE void setHideUnpaired(bool on);
    Q_INVOKABLE void setBlockUnpaired(bool on);
    Q_INVOKABLE void setCloseToTray(bool on);
    Q_INVOKABLE void setAutostart(bool on);
    // By the index of the theme tile's buttons (0 light, 1 system, 2 dark).
    Q_INVOKABLE void selectThemeMode(int index);
    // A tap on the theme tile: the next mode of the cycle.
    Q_INVOKABLE void cycleThemeMode();
    // The tiles that open a dialog or a page.
    Q_INVOKABLE void openHistoryDepth();
    Q_INVOKABLE void openDeviceName();
    Q_INVOKABLE void openNetwork();
    Q_INVOKABLE void openLanguage();
    Q_INVOKABLE void openAccentColor();
    Q_INVOKABLE void clearHistory();
    Q_INVOKABLE void openNetworkLog();
    Q_INVOKABLE void openWelcome();
    Q_INVOKABLE void sendFeedback();
    Q_INVOKABLE void openHomepage();

    // The awaitable forms.
    QCoro::Task<> editDeviceName();
    QCoro::Task<> editNetwork();
    QCoro::Task<> editHistoryDepth();
    QCoro::Task<> restartServer(std::optional<QString> alias = std::nullopt, std::optional<int> port = std::nullopt);
    QCoro::Task<> setAutostartAwaited(bool on);
    QCoro::Task<> setThemeMode(ThemeMode mode);
    QCoro::Task<> showLanguageDialog();
    QCoro::Task<> showColorDialog();

    // The colour being chosen in the colour dialog, if one is open.
    ColorDialogModel* colorDialog() const;

signals:
    void settingsChanged();
    void historyChanged();

private:
    std::optional<QColor> shownAccent() const;
    void start(QCoro::Task<> task, const QString& what);

    Dependencies m_deps;
    Services m_services;
    QPointer<ColorDialogModel> m_colorDialog;
    // Last, so it ends first.
    Lifetime m_lifetime;
};

} // namespace loomtide
