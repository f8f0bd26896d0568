/*
 * Asks another device to pair and stores it as a favourite once it agrees. pair can let the user
 * confirm first; sendPairRequest then builds the favourite, posts this device's description with a
 * fresh token and turns the answer or failure into a log line and a message. Only a 200 answer
 * that parses and carries the expected fingerprint reaches the favourites. The lifetime reference
 * is checked after the waits for the user and the peer, and messages appear only while the
 * starting screen is shown.
 */
#include "network/send/pair_requests.h"

#include "core/model/pair_dto.h"
#include "core/model/protocol.h"
#include "core/security/peer_fingerprint_registry.h"
#include "core/util/peer_name.h"
#include "core/util/uuid.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"
#include "network/client/peer_http_clients.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/http/http_client.h"
#include "network/pairing/favorites_notifier.h"
#include "network/send/peer_requests.h"

namespace loomtide {

QCoro::Task<> PairRequests::pair(Device device, bool confirm)
{
    const LifetimeRef alive = m_lifetime.ref();
    // Taken before the first wait, so later messages belong to the screen the pairing started
    // from.
    const std::optional<ScreenRef> context = m_services.ui.navigatorContext();
    if (confirm && isShown(context)) {
        TextCatalogPairingDialog* texts = catalog().pairingDialog();
        const std::optional<bool> confirmed = co_await m_services.ui.showMessageSheet(
            texts->pairWith(peerNameForDisplay(device.alias)), texts->explanation(), texts->title(), false);
        // An empty result counts as a no, just like false.
        if (!alive || !confirmed || !*confirmed) co_return;
    }
    co_await sendPairRequest(std::move(device), context);
}

QCoro::Task<> PairRequests::sendPairRequest(Device device, std::optional<ScreenRef> context)
{
    const LifetimeRef alive = m_lifetime.ref();
    UiServices& ui = m_services.ui;
    NetworkLogNotifier& log = m_services.networkLog;
    const std::optional<FavoriteDevice> existing = m_services.favorites.byFingerprint(device.fingerprint);
    // The name as every message below shows it.
    const QString name = peerNameForDisplay(existing ? existing->editedAlias.value_or(existing->alias) : device.alias);

    FavoriteDevice candidate;
    // Random rather than time-based: the id is a pairing token the peer keeps, and must not leak
    // this machine's clock or hardware address.
    candidate.id = uuidV4();
    candidate.fingerprint = device.fingerprint;
    candidate.ip = device.ip;
    candidate.port = device.port;
    candidate.deviceType = device.deviceType;
    candidate.deviceModel = device.deviceModel;
    candidate.alias = existing ? existing->alias : device.alias;
    // The upsert replaces the whole stored favourite, so what was set on the old one is carried
    // over here; otherwise pairing again would reset the user's name for it and its permissions.
    if (existing) {
        candidate.editedAlias = existing->editedAlias;
        candidate.allowCopy = existing->allowCopy;
        candidate.allowPaste = existing->allowPaste;
        candidate.hideDevice = existing->hideDevice;
    }

    const Device own = m_services.ownDevice();
    PairDto body;
    body.info.alias = own.alias;
    body.info.port = own.port;
    body.info.fingerprint = own.fingerprint;
    body.info.deviceModel = own.deviceModel;
    body.info.deviceType = own.deviceType;
    body.info.version = QString::fromLatin1(kProtocolVersion);
    // Two tokens cross: the peer receives candidate.id as its pairId, and the pairId it answers
    // with is stored in candidate.pairId for later requests to it.
    body.pairId = candidate.id;

    expectPeerFingerprint(m_services.fingerprints, device);
    log.add(QStringLiteral("[TCP] Sending /PAIR to ") + device.alias + QStringLiteral(", ") + device.ip);
    if (isShown(context)) ui.showInfoSnackBar(catalog().notifications()->waitingApproval(name));

    // Named first: g++ 12 mishandles temporaries inside a co_await operand.
    const Json requestBody = body.toJson();
    const CancelToken requestCancel = CancelToken();
    RequestOutcome outcome =
        co_await postPinnedJson(*m_services.longClient, ApiRoute::pair, device, requestBody, requestCancel);
    if (!alive) co_return;
    std::optional<HttpAnswer> answer = std::move(outcome.answer);
    std::exception_ptr failure = outcome.failure;

    if (failure) {
        // The log keeps the peer's message whole; a snack bar shows it made safe.
        QString described;
        QString shown;
        // Copied out of the handler because C++ allows no co_await inside a catch block, and the
        // connection report below awaits.
        std::optional<HttpRequestError> httpError;
        try {
            std::rethrow_exception(failure);
        } catch (const HttpRequestError& e) {
            described = describeRequestError(e);
            shown = describeRequestErrorForDisplay(e);
            httpError = e;
        } catch (const std::exception& e) {
            described = describeRequestError(e);
            shown = describeRequestErrorForDisplay(e);
        } catch (...) {
            described = QStringLiteral("Unknown error");
            shown = described;
        }
        log.add(QStringLiteral("[TCP] Error while pairing with ") + device.alias + QStringLiteral(": ") + described);
        if (!isShown(context)) co_return;
        if (!httpError) {
            ui.showErrorSnackBar(shown);
            co_return;
        }
        const std::optional<HttpAnswer>& refused = httpError->answer();
        // -1 stands for no answer, so a request that got none matches no status branch and can
        // reach the connection check.
        const int status = refused ? refused->status : -1;
        TextCatalogErrors* errors = catalog().errors();
        if (status == 403) {
            ui.showErrorSnackBar(errors->pairingDeclined(name));
        } else if (status == 409) {
            ui.showErrorSnackBar(errors->busyPairing(name));
        } else if (status == 429) {
            // A request of this device is already pending there.
            ui.showInfoSnackBar(catalog().notifications()->pairingRequestSent(name));
        } else if (!refused && httpError->kind() == HttpErrorKind::connectionError) {
            co_await reportConnectionError(m_services.nearbyDevices, ui, device, name, shown, context, alive);
        } else {
            ui.showErrorSnackBar(name + QStringLiteral(": ") + shown);
        }
        co_return;
    }

    log.add(QStringLiteral("[TCP] Pairing response from ") + device.alias + QStringLiteral(": ") +
            QString::number(answer->status));
    if (answer->status != 200) {
        if (isShown(context)) ui.showErrorSnackBar(catalog().errors()->pairingFailedCode(name, answer->status));
        co_return;
    }
    // Text that does not parse leaves this empty and ends in the same message as a wrong
    // fingerprint.
    std::optional<PairDto> accepted;
    try {
        accepted = PairDto::fromJson(parseJsonText(answer->body, "PairDto"));
    } catch (const std::exception&) {
    }
    // Letter case is ignored, so AB12 matches ab12. On a mismatch the answer is dropped and its
    // token is not stored.
    if (accepted && accepted->info.fingerprint.toLower() != device.fingerprint.toLower()) {
        log.add(QStringLiteral("[TCP] Pairing fingerprint mismatch from ") + device.alias +
                QStringLiteral(": expected ") + device.fingerprint + QStringLiteral(", got ") +
                accepted->info.fingerprint);
        accepted.reset();
    }
    if (!accepted) {
        if (isShown(context)) ui.showErrorSnackBar(catalog().errors()->pairingInvalidResponse(name));
        co_return;
    }
    candidate.pairId = accepted->pairId;
    UpsertFavoriteAction action{candidate};
    // The success message has to wait for this: dispatch returns only after the list was persisted
    // and became the state.
    co_await m_services.favorites.dispatch(std::move(action));
    if (alive && isShown(context)) ui.showInfoSnackBar(catalog().notifications()->pairedWith(name));
}

void PairRequests::pairLater(Device device, TimeSource& time, Millis delay)
{
    // Spent handles are dropped only here, so the list holds the pending timers plus those that
    // fired since the last call.
    std::erase_if(m_timers, [](const TimerHandle& timer) { return !timer.isActive(); });
    // The device is captured by value, as it must outlast this call. The handle is kept because
    // the timer has to end with this object, which the callback uses.
    m_timers.push_back(time.singleShot(
        delay, [this, device] { startDetached(pair(device, true), QStringLiteral("pair after 401")); }));
}

} // namespace loomtide
