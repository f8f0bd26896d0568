#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace loomtide {

// Operating-system power events as the texts "sleep", "woke_up" and "terminate_app".
class PowerEventSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Ends the window after "terminate_app" has been handled.
    virtual void terminateWindow() = 0;
signals:
    void powerEvent(const QString& event);
};

// logind's PrepareForSleep(true/false) and PrepareForShutdown(true) as power events.
std::optional<QString> powerEventForLogind(const QString& signalName, bool starting);

// Power events from logind over the system D-Bus. Without a system bus or logind (containers, CI)
// it logs one WARNING and stays silent.
class LogindPowerEventSource final : public PowerEventSource {
    Q_OBJECT
public:
    explicit LogindPowerEventSource(std::function<void()> terminate, QObject* parent = nullptr);
    void terminateWindow() override;
    bool isConnected() const { return m_connected; }

private slots:
    void onPrepareForSleep(bool starting);
    void onPrepareForShutdown(bool starting);

private:
    std::function<void()> m_terminate;
    bool m_connected = false;
};

} // namespace loomtide
