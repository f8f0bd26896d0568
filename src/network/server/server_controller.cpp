/*
 * Registers the server's routes with the router and answers the info, hello, notify and show
 * requests. A handler runs its checks in order, and the first one that fails gives the answer.
 * What a hello says about its sender is recorded only after the fingerprint is proven. Work that
 * would delay an answer is queued behind it and checks the lifetime first, since the controller
 * may be gone by then. The receive session is ended under one lock, and its watchdog and progress
 * are cleaned up afterwards by session id.
 */
#include "network/server/server_controller.h"

#include "core/model/api_route.h"
#include "core/model/device.h"
#include "core/model/json_codec.h"
#include "core/model/notify_dto.h"
#include "core/util/application_id.h"
#include "core/util/log.h"
#include "core/util/platform.h"
#include "network/discovery/nearby_devices_notifier.h"
#include "network/pairing/favorites_notifier.h"
#include "network/server/claimed_identity.h"
#include "network/transfer/transfer_progress_notifier.h"

#include <QCoreApplication>
#include <QTimer>

namespace loomtide {

namespace {

const Logger& serverLog()
{
    static const Logger logger(QStringLiteral("Server"));
    return logger;
}

// Folds bad JSON and a failing fromJson into none, so that a handler answers 400 instead of
// letting an exception out.
template <typename T>
std::optional<T> decodeBody(const QString& text, const char* record)
{
    try {
        return T::fromJson(parseJsonText(text.toUtf8(), record));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

HttpResponse selfDiscovered()
{
    return jsonResponse(412, QStringLiteral("Self-discovered"));
}

// Keeps the probe's place until the work ends.
QCoro::Task<> whileHolding(ProbeLimiter::Slot slot, QCoro::Task<> work)
{
    // The slot is a parameter taken by value, so it lives in the coroutine frame across this wait
    // and is released with it, also when the work throws.
    co_await std::move(work);
    (void)slot;
}

} // namespace

// The limiters and the watchdog are built from m_services.time, so m_services must stay declared
// before them.
ServerController::ServerController(ServerStateAccess& access, ServerServices services)
    : m_access(access), m_services(std::move(services)), m_infoLimiter(kInfoCapacity, kRateWindow, m_services.time),
      m_pairLimiter(kPairCapacity, kRateWindow, m_services.time),
      m_transferLimiter(kTransferCapacity, kRateWindow, m_services.time),
      m_watchdog(m_services.time, [this](const QString& sessionId) {
          // Passes true to keep the wait for a copy answer: an idle session that was not that
          // answer must not end the wait.
          startDetached(finishReceiveSession(sessionId, true), QStringLiteral("Ending an idle receive session"),
                        serverLog());
      })
{}

ServerController::~ServerController()
{
    // Ended before the members are destroyed, so queued work that tests its reference does not
    // touch them.
    m_lifetime.end();
}

void ServerController::registerRoutes(HttpRouter& router, const QString& alias, const QString& fingerprint, int port)
{
    const RouteContext ctx{alias, fingerprint, port};
    using Handler = QCoro::Task<HttpResponse> (ServerController::*)(HttpRequest&, RouteContext);
    // Each route holds its own copy of the context, so its answers show the alias, fingerprint and
    // port given at registration, not later values.
    auto bind = [this, ctx](Handler handler) {
        return [this, ctx, handler](HttpRequest& request) { return (this->*handler)(request, ctx); };
    };
    router.get(apiRoutePath(ApiRoute::info), bind(&ServerController::handleInfo));
    router.post(apiRoutePath(ApiRoute::hello), bind(&ServerController::handleHello));
    router.post(apiRoutePath(ApiRoute::pair), bind(&ServerController::handlePair));
    router.post(notifyRoutePath(), bind(&ServerController::handleNotify));
    router.post(apiRoutePath(ApiRoute::copy), bind(&ServerController::handleCopy));
    router.post(apiRoutePath(ApiRoute::paste), bind(&ServerController::handlePaste));
    // A file may take hours: its body ends only on a long silence, not at the request deadline.
    router.post(apiRoutePath(ApiRoute::upload), bind(&ServerController::handleUpload), BodyPace::stream);
    router.post(apiRoutePath(ApiRoute::cancel), bind(&ServerController::handleCancel));
    router.post(apiRoutePath(ApiRoute::show), bind(&ServerController::handleShow));
}

QCoro::Task<> ServerController::finishReceiveSession(std::optional<QString> sessionId, bool keepOtherCopyWait)
{
    // A named operation: g++ 12 destroys a lambda temporary inside a co_await expression twice.
    auto clear = [this, sessionId, keepOtherCopyWait](
                     std::optional<ReceiveSessionState> session) -> QCoro::Task<std::optional<ReceiveSessionState>> {
        // Compared under the lock, because the session may have changed since the caller learned
        // its id: a late call for an ended session leaves its successor alone.
        if (sessionId && (!session || session->sessionId != *sessionId)) co_return std::nullopt;
        m_access.update([&](std::optional<ServerState> state) {
            if (state) {
                // An answering paste uses the copy id as its session id. While "c1" is awaited,
                // the end of session "s2" with keepOtherCopyWait leaves "c1" in place, and the end
                // of session "c1" clears it. Without the flag the wait is cleared even when no
                // session exists.
                if (!keepOtherCopyWait || (session && state->copyId == session->sessionId)) state->copyId.reset();
                state->session.reset();
            }
            return state;
        });
        co_return session;
    };
    std::optional<ReceiveSessionState> finished = co_await serialized(clear);
    if (!finished) {
        // No such session is left, but the watchdog may still be watching the id; stopping it
        // keeps the ticks from reporting it again.
        if (sessionId) stopWatchdog(*sessionId);
        co_return;
    }
    // The lock is free again here, so a new session may already be watched; stopping by id leaves
    // that one running.
    stopWatchdog(finished->sessionId);
    m_services.transferProgress.removeSession(finished->sessionId);
}

bool ServerController::isDiscoverable() const
{
    return m_services.nearbyDevices.isDiscoverable();
}

RegisterDto ServerController::ownRegisterDto(const RouteContext& ctx) const
{
    const LocalDeviceInfo local = m_services.localDeviceInfo ? m_services.localDeviceInfo() : LocalDeviceInfo{};
    RegisterDto dto;
    dto.alias = ctx.alias;
    dto.deviceModel = local.deviceModel;
    dto.deviceType = local.deviceType;
    dto.fingerprint = ctx.fingerprint;
    dto.port = ctx.port;
    dto.version = QString::fromLatin1(kProtocolVersion);
    return dto;
}

void ServerController::afterAnswer(std::function<QCoro::Task<>()> work, const QString& what)
{
    // The zero timer fires from the event loop, after the present call has returned to it. The
    // reference is tested before work runs, as work may hold a bare pointer to the controller.
    // Work should return another coroutine's task rather than be a coroutine lambda itself,
    // because its captures go away with this lambda while the task runs on.
    QTimer::singleShot(0, QCoreApplication::instance(), [alive = m_lifetime.ref(), work = std::move(work), what] {
        if (!alive) return;
        startDetached(work(), what, serverLog());
    });
}

QCoro::Task<HttpResponse> ServerController::handleInfo(HttpRequest& request, RouteContext ctx)
{
    const QString ip = clientIpOf(request);
    if (!m_infoLimiter.tryAcquire(ip)) co_return tooManyRequests();
    const std::optional<QString> deviceId = request.queryValue(QStringLiteral("deviceId"));
    // Must come before the discoverability check: awaitHttpsReady waits for this 412, and a hidden
    // device would answer 404 instead. Its 20 tries also draw on the limiter, within the capacity
    // of 60.
    if (deviceId && *deviceId == ctx.fingerprint) co_return selfDiscovered();
    if (!isDiscoverable()) co_return notAvailable();

    if (request.hasQuery(QStringLiteral("announce"))) {
        // A missing port means the peer uses the same one as this server. Text that is no number
        // leaves none and is logged as invalid; 70000 is logged as it stands but fails the range
        // check below. The answer is 200 either way.
        std::optional<qint64> port;
        if (const auto text = request.queryValue(QStringLiteral("port"))) {
            bool ok = false;
            const qint64 value = text->toLongLong(&ok);
            if (ok) port = value;
        } else {
            port = ctx.port;
        }
        m_services.networkLog.add(QStringLiteral("[TCP] Received /INFO from %1:%2")
                                      .arg(ip, port ? QString::number(*port) : QStringLiteral("invalid")));
        std::optional<ProbeLimiter::Slot> slot;
        if (port && *port >= 1 && *port <= 65535) {
            slot = m_services.probes->tryAcquire(ProbeKind::announce, [this] {
                m_services.networkLog.add(QStringLiteral("[TCP] Too many announced peers to check; ignoring some"));
            });
        }
        if (slot) {
            NearbyDevicesNotifier* nearby = &m_services.nearbyDevices;
            const int announcedPort = static_cast<int>(*port);
            // Captures the notifier rather than the controller, so a check already under way does
            // not depend on the controller.
            afterAnswer(
                [nearby, ip, announcedPort, deviceId, slot = *slot] {
                    return whileHolding(slot, nearby->addAnnouncedPeer(ip, announcedPort, deviceId));
                },
                QStringLiteral("Adding an announced peer"));
        }
    }
    co_return jsonResponse(200, std::nullopt, std::nullopt, ownRegisterDto(ctx).toJson());
}

QCoro::Task<HttpResponse> ServerController::handleHello(HttpRequest& request, RouteContext ctx)
{
    const std::optional<QString> text = co_await readBodyLimited(request);
    if (!text) co_return tooLarge();
    const std::optional<RegisterDto> dto = decodeBody<RegisterDto>(*text, "RegisterDto");
    if (!dto) co_return malformed();
    if (dto->fingerprint == ctx.fingerprint) co_return selfDiscovered();
    if (!isAcceptedProtocolVersion(dto->version)) co_return jsonResponse(405, QStringLiteral("Not allowed"));
    if (!isDiscoverable()) co_return notAvailable();
    // The range check comes before the cast to int below, which therefore cannot change the value.
    if (!dto->port || *dto->port < 1 || *dto->port > 65535)
        co_return jsonResponse(400, QStringLiteral("Sender port is invalid"));

    const QString ip = clientIpOf(request);
    const int port = static_cast<int>(*dto->port);
    // The address is taken from the connection and only the port from the body, so a later request
    // back goes to the host that sent the hello.
    const Device device = Device::fromRegisterDto(*dto, ip, port);
    m_services.networkLog.add(QStringLiteral("[TCP] Received /HELLO from ") + dto->alias + QStringLiteral(", ") + ip +
                              u':' + QString::number(port));

    // The sender only names its fingerprint; it is believed once proven.
    const ClaimedIdentity::Verdict verdict =
        ClaimedIdentity::fromHandshake(request.clientFingerprint(), dto->fingerprint);
    // A refuted claim is only logged: the sender still gets the usual 200 with this device's
    // description, and nothing is registered.
    if (verdict == ClaimedIdentity::Verdict::refuted) logUnproven(dto->alias, ip, port);
    if (verdict == ClaimedIdentity::Verdict::unknown) {
        const std::optional<ProbeLimiter::Slot> slot = m_services.probes->tryAcquire(ProbeKind::hello, [this] {
            m_services.networkLog.add(QStringLiteral("[TCP] Too many unproven hellos to check; ignoring some"));
        });
        // The sender's client gives up after 2 s: ask back once the answer is on its way.
        if (slot)
            afterAnswer([this, device, slot = *slot] { return registerAfterProof(device, slot); },
                        QStringLiteral("Verifying a hello"));
    }
    if (verdict == ClaimedIdentity::Verdict::proven) co_await registerPeer(device);
    co_return jsonResponse(200, std::nullopt, std::nullopt, ownRegisterDto(ctx).toJson());
}

void ServerController::logUnproven(const QString& alias, const QString& ip, int port)
{
    m_services.networkLog.add(QStringLiteral("[TCP] Fingerprint of ") + alias + QStringLiteral(", ") + ip + u':' +
                              QString::number(port) + QStringLiteral(" not proven"));
}

QCoro::Task<> ServerController::registerPeer(Device device)
{
    // The nearby list is updated before the first wait, so the entry is there even if the
    // favourite's update fails.
    m_services.nearbyDevices.upsertDevice(device);
    // Named first: g++ 12 destroys a braced temporary inside a co_await expression twice.
    UpdateFavoriteAddressAction action{device.fingerprint, device.alias, device.ip, device.port};
    co_await m_services.favorites.dispatch(std::move(action));
}

QCoro::Task<> ServerController::registerAfterProof(Device device, ProbeLimiter::Slot slot)
{
    // Held until the proof ends: the place is free again before the peer is registered.
    std::optional<ProbeLimiter::Slot> held(std::move(slot));
    const LifetimeRef alive = m_lifetime.ref();
    const bool proven =
        co_await m_services.claimedIdentity.proveByInfoRequest(device.ip, device.port, device.fingerprint);
    held.reset();
    // The controller may have gone during the request, so no member may be used before this test.
    if (!alive) co_return;
    if (!proven) {
        logUnproven(device.alias, device.ip, device.port);
        co_return;
    }
    // Asked again, since discoverability may have been switched off while the proof was under way.
    if (!isDiscoverable()) co_return;
    co_await registerPeer(device);
}

QCoro::Task<HttpResponse> ServerController::handleNotify(HttpRequest& request, RouteContext /*ctx*/)
{
    const QString ip = clientIpOf(request);
    // Shares the budget of copy and paste, so the route cannot be used to guess pairing tokens.
    if (!m_transferLimiter.tryAcquire(ip)) co_return tooManyRequests();
    const std::optional<QString> text = co_await readBodyLimited(request);
    if (!text) co_return tooLarge();
    const std::optional<NotifyDto> dto = decodeBody<NotifyDto>(*text, "NotifyDto");
    if (!dto) co_return malformed();
    m_services.networkLog.add(QStringLiteral("[TCP] Received /NOTIFY:%1 from %2").arg(dto->code).arg(ip));
    const std::optional<FavoriteDevice> favorite = m_services.favorites.byId(dto->pairId);
    // A favourite that exists but has no pairId of its own is refused in the same way as an
    // unknown id.
    if (!favorite || !favorite->pairId) co_return jsonResponse(401, QStringLiteral("Unpaired devices"));
    co_return jsonResponse(200, QStringLiteral("OK"));
}

QCoro::Task<HttpResponse> ServerController::handleShow(HttpRequest& request, RouteContext /*ctx*/)
{
    // The identifier is in every copy of the program and the server listens on every interface:
    // only a second start on this computer may bring the window forward.
    const bool allowed = request.queryValue(QStringLiteral("token")) == QString::fromLatin1(kApplicationId) &&
                         isDesktop() && clientIpOf(request) == QStringLiteral("127.0.0.1");
    if (!allowed) co_return jsonResponse(403);
    // Started on its own, so the answer does not wait for the window.
    startDetached(m_services.ui.showAndFocusWindow(), QStringLiteral("Showing the window"), serverLog());
    co_return jsonResponse(200);
}

} // namespace loomtide
