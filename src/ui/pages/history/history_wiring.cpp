/*
 * Builds the history tab's model from the window's services and ties it to the home page by
 * signals in both directions. The selection mode goes out to the controller, while tab changes and
 * floating button presses come back to the model. The callbacks keep bare pointers and references
 * to the copier, the history and the UI services, so these must outlive the returned model, which
 * the caller owns.
 */
#include "ui/pages/history/history_wiring.h"

#include "core/clipboard/clipboard_entry_copier.h"
#include "core/util/platform.h"
#include "core/util/share_service.h"
#include "ui/app/window_dependencies.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/history/history_clear.h"
#include "ui/pages/history/history_tab_model.h"
#include "ui/pages/home/home_page_controller.h"

namespace loomtide {

std::unique_ptr<HistoryTabModel> makeHistoryTabModel(const WindowDependencies& deps, WindowUiServices& ui,
                                                     HomePageController& home)
{
    HistoryTabModel::Services services;
    ClipboardEntryCopier* copier = &deps.entryCopier;
    services.copyEntry = [copier](ClipboardEntry entry, ScreenRef context, QString text) {
        return copier->copyEntryToClipboard(std::move(entry), context, std::move(text));
    };
    services.share = deps.desktop.share.get();
    services.apple = isApple();
    auto model = std::make_unique<HistoryTabModel>(ui, deps.history, deps.favorites, deps.store,
                                                   deps.localDevice.deviceType, std::move(services));
    HistoryTabModel* tab = model.get();
    HomePageController* controller = &home;
    ClipboardHistoryNotifier* history = &deps.history;
    QObject::connect(tab, &HistoryTabModel::selectionModeChanged, controller,
                     &HomePageController::setHistorySelectionMode);
    // The signal carries no index, so the current tab is read from the controller. It also fires
    // when the language catalogue changes, so homeTabChanged can get the same tab twice in a row.
    QObject::connect(controller, &HomePageController::tabChanged, tab,
                     [tab, controller] { tab->homeTabChanged(controller->tab()); });
    // With the model as context object, the connection ends when the model is destroyed.
    QObject::connect(controller, &HomePageController::fabTriggered, tab, [tab, history, &ui](int index) {
        if (index != HomeTabs::History) return;
        // The chosen sender is read at the press, before any confirmation.
        startDetached(clearHistoryConfirmed(ui, *history, tab->filterFingerprint(), tab->filterName()),
                      QStringLiteral("clearing the history"));
    });
    return model;
}

} // namespace loomtide
