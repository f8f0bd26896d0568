/*
 * Builds the diagnostics model from the window's dependencies, pushes the page with it and waits
 * for the page to close, then ends and deletes the model. The machine's descriptions are passed in
 * as functions, which the model calls when it needs them.
 */
#include "ui/pages/diagnostics/network_log_wiring.h"

#include "ui/app/window_dependencies.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/diagnostics/diagnostics_page_model.h"
#include "ui/pages/diagnostics/system_information.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWindow>

namespace loomtide {

QCoro::Task<> openNetworkLogPage(const WindowDependencies& deps, WindowUiServices& ui, QWindow* window)
{
    // Filled by position, so the order must match the fields of Dependencies.
    DiagnosticsPageModel::Dependencies modelDeps{
        deps.networkLog, deps.settings, deps.networkState, deps.store, ui, deps.clipboardAccess, deps.launchArguments};
    DiagnosticsPageModel::Services services;
    services.deviceInformation = []() -> QCoro::Task<QString> { co_return deviceInformationText(); };
    services.displays = []() -> QCoro::Task<QStringList> { co_return displayTexts(); };
    // Becomes null if the window is destroyed first; viewDescription then returns "-".
    QPointer<QWindow> described = window;
    services.viewDescription = [described] { return viewDescription(described.data()); };
    services.executablePath = [] { return QCoreApplication::applicationFilePath(); };
    services.operatingSystem = [] { return operatingSystemLines(); };
    // The model lives exactly as long as its page.
    auto model = std::make_unique<DiagnosticsPageModel>(std::move(modelDeps), std::move(services));
    const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(model.get())}};
    const Navigator::Result closed = co_await ui.navigator().pushPage(Destination::networkLogPage, properties);
    Q_UNUSED(closed);
    // Ends the lifetime before the deferred deletion, so requests finishing in between drop their
    // answers.
    model->dispose();
    // QML may still hold the model until the page's item is gone.
    model.release()->deleteLater();
}

} // namespace loomtide
