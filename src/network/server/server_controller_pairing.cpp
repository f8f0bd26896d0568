/*
 * Handles one peer's request to pair, from the first checks to the user's answer. handlePair
 * refuses cheaply first (rate, discoverability, body), then has the claimed fingerprint proven,
 * and only then puts a one-shot channel into the shared server state and suspends on it. The
 * user's answer arrives through answerPairing, which finds that channel in the state; a timer
 * answers no if nobody does. While the channel is stored other pairing requests are turned away,
 * so clearPendingPairing has to take it out again on approval, refusal and exception alike.
 */
#include "core/model/json_codec.h"
#include "core/model/pair_dto.h"
#include "core/util/log.h"
#include "core/util/platform.h"
#include "core/util/uuid.h"
#include "network/pairing/favorites_notifier.h"
#include "network/server/claimed_identity.h"
#include "network/server/server_controller.h"

namespace loomtide {

namespace {

const Logger& pairingLog()
{
    static const Logger logger(QStringLiteral("Server"));
    return logger;
}

HttpResponse blockedByAnotherSession(int status)
{
    return jsonResponse(status, QStringLiteral("Blocked by another session"));
}

} // namespace

QCoro::Task<HttpResponse> ServerController::handlePair(HttpRequest& request, RouteContext ctx)
{
    const QString ip = clientIpOf(request);
    if (!m_pairLimiter.tryAcquire(ip)) co_return jsonResponse(429, QStringLiteral("Too many requests"));
    if (!isDiscoverable()) co_return jsonResponse(404, QStringLiteral("Not available"));
    const std::optional<QString> text = co_await readBodyLimited(request);
    if (!text) co_return jsonResponse(413, QStringLiteral("Request body too large"));
    std::optional<PairDto> dto;
    try {
        dto = PairDto::fromJson(parseJsonText(text->toUtf8(), "PairDto"));
    } catch (const std::exception&) {
    }
    if (!dto) co_return jsonResponse(400, QStringLiteral("Request body malformed"));

    // A fingerprint is public; the request must prove it before it may stand for a paired device.
    const RegisterDto& info = dto->info;
    // The range is tested before the cast. A missing port, 0 or 70000 falls back to the port in
    // ctx, while 8080 is kept.
    const int peerPort = info.port && *info.port >= 1 && *info.port <= 65535 ? static_cast<int>(*info.port) : ctx.port;
    const LifetimeRef alive = m_lifetime.ref();
    // Three ways on: proven passes, unknown leads to the probe below, and any other verdict leaves
    // proven false and ends in the 404.
    const ClaimedIdentity::Verdict verdict =
        ClaimedIdentity::fromHandshake(request.clientFingerprint(), info.fingerprint);
    bool proven = verdict == ClaimedIdentity::Verdict::proven;
    if (verdict == ClaimedIdentity::Verdict::unknown) {
        // Asking back is a probe that this request makes us start: without a free place it is refused.
        const std::optional<ProbeLimiter::Slot> slot = m_services.probes->tryAcquire(ProbeKind::pair, [this] {
            m_services.networkLog.add(
                QStringLiteral("[TCP] Too many unproven pairing requests to check; refusing some"));
        });
        if (!slot) co_return jsonResponse(404, QStringLiteral("Not available"));
        proven = co_await m_services.claimedIdentity.proveByInfoRequest(ip, peerPort, info.fingerprint);
    }
    // The controller may be gone after the probe, so this comes before logUnproven and any use of
    // a member.
    if (!alive) co_return jsonResponse(404, QStringLiteral("Not available"));
    if (!proven) {
        logUnproven(info.alias, ip, peerPort);
        co_return jsonResponse(404, QStringLiteral("Not available"));
    }

    // From the pending check to setting the pending pairing nothing may suspend: two requests
    // would both pass the check otherwise.
    const std::optional<ServerState> current = m_access.currentOrNone();
    if (!current) co_return jsonResponse(404, QStringLiteral("Not available"));
    // With device A pending, a second request from A gets 429 and one from device B gets 409.
    if (current->pairResponseHandler)
        co_return blockedByAnotherSession(current->pairFingerprint == info.fingerprint ? 429 : 409);
    if (!isAcceptedProtocolVersion(info.version)) co_return jsonResponse(405, QStringLiteral("Not allowed"));
    const std::optional<FavoriteDevice> existing = m_services.favorites.byFingerprint(info.fingerprint);
    // A favorite without a pairId counts as unpaired here, just like an unknown device.
    if (m_services.settings().blockUnpaired && (!existing || !existing->pairId))
        co_return jsonResponse(404, QStringLiteral("Not available"));

    m_services.networkLog.add(QStringLiteral("[TCP] Received /PAIR from ") + info.alias + QStringLiteral(", ") + ip);
    // Copies of the channel stand for the same wait: one goes into the state for answerPairing,
    // one into the timer, and this one is awaited.
    const OneShot<bool> channel;
    m_access.update([&](std::optional<ServerState> state) {
        if (state) {
            state->pairFingerprint = info.fingerprint;
            state->pairResponseHandler = channel;
        }
        return state;
    });

    bool approved = false;
    // The pending pairing is set from here on. An exception that left it behind would have later
    // requests refused as blocked.
    try {
        if (isDesktop()) co_await showWindowForPairing();
        if (!alive) co_return jsonResponse(404, QStringLiteral("Not available"));

        FavoriteDevice candidate;
        // Random rather than time-based: the id is a pairing token a peer keeps, and must not leak
        // this machine's clock or hardware address.
        candidate.id = uuidV4();
        candidate.fingerprint = info.fingerprint;
        candidate.alias = info.alias;
        candidate.deviceModel = info.deviceModel;
        candidate.ip = ip;
        candidate.port = peerPort;
        candidate.deviceType = info.deviceType.value_or(DeviceType::unknown);
        // Two ids cross here: the peer's goes into pairId, and the fresh candidate.id goes back to
        // the peer in the approval. Later copy and paste requests are looked up by that id.
        candidate.pairId = dto->pairId;
        // Pairing again keeps the permissions, the hidden flag and the edited name that the user
        // set earlier.
        if (existing) {
            candidate.allowCopy = existing->allowCopy;
            candidate.allowPaste = existing->allowPaste;
            candidate.hideDevice = existing->hideDevice;
            candidate.editedAlias = existing->editedAlias;
        }

        const std::optional<ScreenRef> context = m_services.ui.navigatorContext();
        // Without a shown screen no page opens, but the wait still runs and ends at the deadline
        // unless answerPairing is called first.
        if (context && context->isShown()) co_await m_services.ui.pushPairingRequestPage(candidate);
        if (!alive) co_return jsonResponse(404, QStringLiteral("Not available"));

        // An unanswered request counts as declined once the wait is over; the first answer wins.
        TimerHandle deadline = m_services.time.singleShot(kPairingAnswerWait, [channel] { channel.answer(false); });
        approved = co_await channel.wait();
        deadline.cancel();

        if (!alive) co_return jsonResponse(404, QStringLiteral("Not available"));
        clearPendingPairing(channel);
        if (approved) {
            m_services.networkLog.add(QStringLiteral("[TCP] Approved pairing with ") + info.alias +
                                      QStringLiteral(", ") + ip);
            PairDto answer{ownRegisterDto(ctx), candidate.id};
            co_return jsonResponse(200, std::nullopt, std::nullopt, answer.toJson());
        }
    } catch (...) {
        // clearPendingPairing is a plain function, which matters here: co_await is not allowed
        // inside a catch handler.
        if (alive) clearPendingPairing(channel);
        throw;
    }
    m_services.networkLog.add(QStringLiteral("[TCP] Declined pairing with ") + info.alias + QStringLiteral(", ") + ip);
    co_return jsonResponse(403, QStringLiteral("Pairing request declined"));
}

// One reason is enough to bring the window up: it may be visible and not minimized, yet lack the
// focus. Each query suspends, so alive is tested before ui is used again.
QCoro::Task<> ServerController::showWindowForPairing()
{
    // A visible, focused window is left alone.
    const LifetimeRef alive = m_lifetime.ref();
    UiServices& ui = m_services.ui;
    const bool minimized = co_await ui.isWindowMinimized();
    if (!alive) co_return;
    const bool visible = co_await ui.isWindowVisible();
    if (!alive) co_return;
    const bool focused = co_await ui.isWindowFocused();
    if (!alive) co_return;
    if (minimized || !visible || !focused) co_await ui.showAndFocusWindow();
}

void ServerController::clearPendingPairing(const OneShot<bool>& channel)
{
    // A stopped server, or a newer run with a pairing of its own, is not this request's to touch.
    m_access.update([&](std::optional<ServerState> state) {
        // Both fields go together, because handlePair reads the fingerprint only while a handler
        // is present.
        if (state && state->pairResponseHandler == channel) {
            state->pairFingerprint.reset();
            state->pairResponseHandler.reset();
        }
        return state;
    });
}

// Does nothing when no pairing is pending. The handler stays in the state; handlePair removes it
// once the wait resumes. An answer that comes after the deadline has fired is only logged.
void ServerController::answerPairing(bool answer)
{
    const std::optional<ServerState> state = m_access.currentOrNone();
    if (!state || !state->pairResponseHandler) return;
    if (!state->pairResponseHandler->answer(answer))
        pairingLog().fine(QStringLiteral("Pairing request already answered"));
}

} // namespace loomtide
