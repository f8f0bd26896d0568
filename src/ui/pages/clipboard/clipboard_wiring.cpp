/*
 * Builds the tab's view model and the card's model and ties them to the window. The tab comes
 * first, because the busy marker and the card's dependencies both keep a pointer to it. Crop
 * requests run from the card through the window's navigator to the cropper, and floating button
 * presses run from the home page to the card.
 */
#include "ui/pages/clipboard/clipboard_wiring.h"

#include "core/clipboard/clipboard_image_cropper.h"
#include "ui/app/window_dependencies.h"
#include "ui/navigation/window_ui_services.h"
#include "ui/pages/clipboard/clipboard_card_model.h"
#include "ui/pages/clipboard/clipboard_tab_view_model.h"
#include "ui/pages/home/home_page_controller.h"

namespace loomtide {

ClipboardModels makeClipboardModels(const WindowDependencies& deps, WindowUiServices& ui, HomePageController& home)
{
    ClipboardModels models;
    ClipboardTabViewModel::Inputs inputs{deps.nearbyDevices, deps.favorites,        deps.settings, deps.server,
                                         deps.sendSessions,  deps.transferProgress, deps.time};
    models.tab = std::make_unique<ClipboardTabViewModel>(
        inputs,
        ClipboardTabViewModel::servicesFor(deps.sendSessions, deps.favorites, deps.clipboardState, deps.discovery));
    // The crop flow's busy mark is the tab's one busy flag.
    ClipboardTabViewModel* tab = models.tab.get();
    // The raw pointer stays valid when the models are returned, since moving a unique_ptr does not
    // move the object it owns.
    ui.setClipboardBusyMarker([tab](bool busy) {
        if (busy)
            tab->markBusy();
        else
            tab->clearBusy();
    });

    ClipboardCardModel::Services cardServices;
    cardServices.pickImageFile = deps.desktop.pickImageFile;
    // Without a cropper the cropImage function stays empty.
    if (ClipboardImageCropper* cropper = deps.imageCropper) {
        cardServices.cropImage = [cropper, &ui](ClipboardState state, ScreenRef card) -> QCoro::Task<> {
            // Asked for at each crop and not once at wiring time, as there may be no navigator
            // context; the crop then ends without doing anything.
            const std::optional<ScreenRef> context = ui.navigatorContext();
            if (!context) co_return;
            // Made before it is awaited: g++ 12 mishandles argument temporaries inside co_await.
            QCoro::Task<> crop = cropper->cropClipboardImage(std::move(state), card, *context);
            co_await std::move(crop);
        };
    }
    models.card =
        std::make_unique<ClipboardCardModel>(ClipboardCardModel::Dependencies{deps.clipboardState, deps.systemClipboard,
                                                                              deps.settings, ui, deps.shellBridge, tab},
                                             std::move(cardServices));
    ClipboardCardModel* card = models.card.get();
    // With the card as context object, Qt drops this connection when the card is destroyed, so the
    // captured pointer is not used afterwards.
    QObject::connect(&home, &HomePageController::fabTriggered, card, [card](int index) {
        if (index == HomeTabs::Clipboard) card->openOptionsSheet();
    });
    return models;
}

} // namespace loomtide
