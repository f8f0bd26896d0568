#pragma once

#include "core/util/network_log_notifier.h"
#include "core/util/time_source.h"
#include "core/util/ui_services.h"

#include <QStringList>
#include <memory>

namespace loomtide {

// Everything the container is built with; tests and the headless node pass their own.
struct ContainerOverrides {
    UiServices* uiServices = nullptr;  // required
    TimeSource* time = nullptr;        // the system clock when absent
    QStringList launchArguments;
};

// Creates the program's notifiers and services once, in dependency order, and hands them to one
// another by constructor injection. It is the one place where the program is wired.
class StateContainer {
public:
    explicit StateContainer(ContainerOverrides overrides);
    ~StateContainer();
    StateContainer(const StateContainer&) = delete;
    StateContainer& operator=(const StateContainer&) = delete;

    TimeSource& time() { return *m_time; }
    UiServices& ui() { return *m_ui; }
    const QStringList& launchArguments() const { return m_launchArguments; }
    NetworkLogNotifier& networkLog() { return *m_networkLog; }

private:
    TimeSource* m_time;
    UiServices* m_ui;
    QStringList m_launchArguments;
    std::unique_ptr<NetworkLogNotifier> m_networkLog;
};

}  // namespace loomtide
