/*
 * Runs the pairing dialogs and the request page as coroutines. Each method builds a model object,
 * hands it to QML as a route property, waits for the navigator to return the route's result and
 * then acts on that result. The coroutine frame owns the model, so it lives through the wait and
 * is deleted later by the event loop. openPicker can go on into openAddDevice, and
 * showPairingRequest lends editFavorite to its model as a callback.
 */
#include "ui/pages/pairing/pairing_screens.h"

#include "core/util/ui_services.h"
#include "network/pairing/favorites_notifier.h"
#include "ui/navigation/navigator.h"
#include "ui/pages/pairing/add_device_lookup.h"
#include "ui/pages/pairing/pair_device_picker_model.h"
#include "ui/pages/pairing/paired_device_editor.h"
#include "ui/pages/pairing/pairing_request_model.h"

#include <QPointer>
#include <memory>

namespace loomtide {

namespace {
// Deleted with the event loop's next turn: QML may still read it while its route leaves.
struct LaterDeleter {
    void operator()(QObject* object) const { object->deleteLater(); }
};
template <typename T>
using ScreenObject = std::unique_ptr<T, LaterDeleter>;
} // namespace

PairingScreens::PairingScreens(Navigator& navigator, UiServices& ui, PairingServices services, QObject* parent)
    : QObject(parent), m_navigator(navigator), m_ui(ui), m_services(std::move(services))
{}

QCoro::Task<> PairingScreens::openPicker()
{
    QPointer<PairingScreens> self(this);
    ScreenObject<PairDevicePickerModel> model(new PairDevicePickerModel(m_services));
    const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(model.get())}};
    const Navigator::Result result = co_await m_navigator.showDialog(Destination::pairDevicePicker, properties);
    // The screens object may be destroyed while the dialog is open, so self is tested before
    // m_services is touched again.
    if (!self || !result) co_return;
    const QString choice = result->toString();
    // A "pair" result alone is not enough, because chosen() is dereferenced next. With no device
    // chosen neither branch matches and nothing happens.
    if (choice == QLatin1String("pair") && model->chosen()) {
        // Choosing the device was the confirmation.
        const Device chosen = *model->chosen();
        if (m_services.pair) co_await m_services.pair(chosen, false);
    } else if (choice == QLatin1String("lookUp")) {
        co_await openAddDevice();
    }
}

QCoro::Task<> PairingScreens::openAddDevice()
{
    QPointer<PairingScreens> self(this);
    ScreenObject<AddDeviceLookup> lookup(new AddDeviceLookup(m_services));
    const QVariantMap properties{{QStringLiteral("lookup"), QVariant::fromValue(lookup.get())}};
    const Navigator::Result result = co_await m_navigator.showDialog(Destination::addDeviceDialog, properties);
    // A look-up still running when the dialog went starts nothing.
    lookup->dispose();
    // An empty or false result drops a device that was already found. Only a true result together
    // with a device leads to pairing.
    if (!self || !result || !result->toBool() || !lookup->device()) co_return;
    const Device found = *lookup->device();
    if (m_services.pair) co_await m_services.pair(found, true);
}

// Edits the model's own copy and returns it only on a true result. No member is used after the
// wait, so no QPointer is needed here.
QCoro::Task<std::optional<FavoriteDevice>> PairingScreens::editFavorite(FavoriteDevice favorite)
{
    ScreenObject<PairedDeviceEditor> editor(new PairedDeviceEditor(std::move(favorite)));
    const QVariantMap properties{{QStringLiteral("editor"), QVariant::fromValue(editor.get())},
                                 {QStringLiteral("deviceType"), static_cast<int>(editor->result().deviceType)}};
    const Navigator::Result result = co_await m_navigator.showDialog(Destination::pairedDeviceDialog, properties);
    if (!result || !result->toBool()) co_return std::nullopt;
    co_return editor->result();
}

QCoro::Task<> PairingScreens::showPairingRequest(FavoriteDevice candidate)
{
    QPointer<PairingScreens> self(this);
    // The callbacks below hold these pointers instead of this, so they still work if the screens
    // object goes while the page is open. The navigator, the UI services and the favourites must
    // outlive the page.
    Navigator* navigator = &m_navigator;
    UiServices* ui = &m_ui;
    PairingRequestModel::Services services;
    FavoritesNotifier* favorites = m_services.favorites;
    services.store = [favorites](FavoriteDevice favorite) -> QCoro::Task<> {
        UpsertFavoriteAction upsert{std::move(favorite)};
        if (favorites) co_await favorites->dispatch(std::move(upsert));
    };
    services.answer = m_services.answerPairing;
    services.close = [navigator] {
        const QStringList routes = navigator->routeNames();
        // Pops only when the request page is the last route; otherwise a late close would remove a
        // page that is not its own.
        if (!routes.isEmpty() && routes.last() == QLatin1String(Navigator::kPairingRequestRoute)) navigator->popPage();
    };
    services.showInfoSnackBar = [ui](QString text) { ui->showInfoSnackBar(text); };
    services.edit = [self](FavoriteDevice favorite) -> QCoro::Task<std::optional<FavoriteDevice>> {
        std::optional<FavoriteDevice> edited;
        // With the screens object gone the answer is empty, the same as a cancelled edit.
        if (self) edited = co_await self->editFavorite(std::move(favorite));
        co_return edited;
    };
    ScreenObject<PairingRequestModel> model(new PairingRequestModel(std::move(candidate), std::move(services)));
    const QVariantMap properties{{QStringLiteral("model"), QVariant::fromValue(model.get())}};
    const Navigator::Result closed =
        co_await navigator->pushPage(Destination::pairingRequestPage, properties, PageTransition::fade);
    Q_UNUSED(closed);
    // Reached whether the user answered or just left the page. The route's result is not used;
    // this call is how the model learns that the page is gone.
    model->pageClosed();
}

} // namespace loomtide
