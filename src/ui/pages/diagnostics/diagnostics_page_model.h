#pragma once

#include "core/model/log_entry.h"
#include "core/util/async.h"
#include "core/util/shared_task.h"
#include "ui/pages/diagnostics/diagnostics_log_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

namespace loomtide {

class AppSettingsNotifier;
class ClipboardAccess;
class NetworkLogNotifier;
class NetworkNotifier;
class PreferencesStore;
class UiServices;
struct SettingsState;

// "HH:mm:ss" of the entry's local time, ASCII digits in every language.
QString logTimeText(const QDateTime& timestamp);
// "[HH:mm:ss] " followed by the entry's text.
QString logLineText(const LogEntry& entry);
// The settings' text form without its record name and parentheses, between braces.
QString settingsDumpText(const SettingsState& settings);

// The diagnostics page: the network log and the information about this machine, each to be copied;
// clearing the log and resetting the stored data. It lives as long as the page is shown.
class DiagnosticsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The window makes the diagnostics page's model")
    // The log's rows, oldest first.
    Q_PROPERTY(loomtide::DiagnosticsLogModel* logLines READ logLines CONSTANT)
    Q_PROPERTY(bool logEmpty READ logEmpty NOTIFY logChanged)
    // One map per information row: label, value.
    Q_PROPERTY(QVariantList infoRows READ infoRows NOTIFY infoChanged)
public:
    struct Dependencies {
        NetworkLogNotifier& log;
        AppSettingsNotifier& settings;
        NetworkNotifier& network;
        PreferencesStore& store;
        UiServices& ui;
        ClipboardAccess& clipboard;
        QStringList launchArguments;
    };
    struct Services {
        // This machine's description as a key-value record's text form; throws when it cannot be read.
        std::function<QCoro::Task<QString>()> deviceInformation;
        // One text form per display; an empty list or a throw is a failure.
        std::function<QCoro::Task<QStringList>()> displays;
        // The toolkit's description of the view's metrics, for when no display list is available.
        std::function<QString()> viewDescription;
        // The running executable's full path.
        std::function<QString()> executablePath;
        // Operating system's name, its version text and the system locale name, one per line.
        std::function<QStringList()> operatingSystem;
    };

    DiagnosticsPageModel(Dependencies dependencies, Services services, QObject* parent = nullptr);
    ~DiagnosticsPageModel() override;

    DiagnosticsLogModel* logLines() { return &m_logLines; }
    bool logEmpty() const;
    QVariantList infoRows() const;

    // The texts as shown and copied.
    QString logText() const;
    QString ipText() const;
    QString commandLineText() const;
    QString osText() const;
    QString systemInfoText() const;
    QString displaysText() const;
    // Label and value of the eight rows, in order.
    std::vector<std::pair<QString, QString>> rows() const;

    // Asks again for the device information and the display list: when the page is shown, and when
    // the settings or the addresses change (a log line changes neither).
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void copyLog();
    Q_INVOKABLE void clearLog();
    Q_INVOKABLE void copyInfo();
    Q_INVOKABLE void resetAppData();
    // The page is gone: what still runs reports nothing.
    void dispose();

    // The awaitable forms.
    QCoro::Task<> runCopyInfo();
    QCoro::Task<> runResetAppData();

signals:
    void logChanged();
    void infoChanged();

private:
    // Starts a new device-information request, which the page and a copy both wait for.
    void requestDeviceInformation();
    QCoro::Task<> requestDisplays();
    void copyText(const QString& text);

    Dependencies m_deps;
    Services m_services;
    DiagnosticsLogModel m_logLines;
    std::optional<QString> m_deviceInfo;
    std::optional<QStringList> m_displays;
    std::optional<SharedTask<QString>> m_deviceRequest;
    Lifetime m_lifetime;
};

} // namespace loomtide
