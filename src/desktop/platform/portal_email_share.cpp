/*
 * Shares text and files by asking the desktop portal to open a mail composer. A portal call has
 * two answers: the method reply, which only names a request object, and a later Response signal on
 * that object with the outcome. share therefore subscribes to the expected request path, makes the
 * call, moves the subscription if the reply names another path, and then waits for the signal.
 * Failures before the outcome are thrown as Error, while the outcome itself becomes a ShareStatus.
 */
#include "desktop/platform/portal_email_share.h"

#include "core/util/error.h"

#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <memory>

namespace loomtide {

const QString PortalEmailShare::kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalEmailShare::kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString PortalEmailShare::kInterface = QStringLiteral("org.freedesktop.portal.Email");

namespace {
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// The Response signal of one portal request.
class PortalResponse : public QObject {
    Q_OBJECT
public:
    // Empty until the portal answers; share reads it to tell whether there is still something to
    // wait for.
    std::optional<uint> code;

public slots:
    void onResponse(uint response, const QVariantMap& results)
    {
        Q_UNUSED(results);
        // Only the first answer counts, so a repeated signal cannot change the outcome.
        if (code) return;
        // Stored before the signal is emitted, because the awaiting coroutine reads it on
        // resuming.
        code = response;
        emit answered();
    }

signals:
    void answered();
};

bool listen(QDBusConnection& bus, const QString& path, PortalResponse* receiver)
{
    return bus.connect(PortalEmailShare::kService, path, kRequestInterface, QStringLiteral("Response"), receiver,
                       SLOT(onResponse(uint, QVariantMap)));
}

void unlisten(QDBusConnection& bus, const QString& path, PortalResponse* receiver)
{
    bus.disconnect(PortalEmailShare::kService, path, kRequestInterface, QStringLiteral("Response"), receiver,
                   SLOT(onResponse(uint, QVariantMap)));
}

QString composerFailure(const QString& detail)
{
    return QStringLiteral("Could not open the mail composer: ") + detail;
}
} // namespace

PortalEmailShare::PortalEmailShare(QDBusConnection bus, std::function<QString()> parentWindow)
    : m_bus(std::move(bus)), m_parentWindow(std::move(parentWindow))
{
    // QtDBus can send a list of descriptors inside a variant only once the list type is
    // registered.
    qDBusRegisterMetaType<QList<QDBusUnixFileDescriptor>>();
}

QCoro::Task<ShareStatus> PortalEmailShare::share(ShareRequest request)
{
    checkShareRequest(request);
    if (!m_bus.isConnected()) throw Error(composerFailure(QStringLiteral("no session bus")));

    QVariantMap options;
    if (request.text) options.insert(QStringLiteral("body"), *request.text);
    if (request.files) {
        // Checked only when there are files, so sharing text alone still works on a bus without
        // descriptor passing.
        if (!(m_bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing))
            throw Error(composerFailure(QStringLiteral("the session bus cannot pass files")));
        QList<QDBusUnixFileDescriptor> descriptors;
        for (const QString& path : *request.files) {
            QFile file(path);
            // One unreadable file ends the whole share before the portal is called.
            if (!file.open(QIODevice::ReadOnly))
                throw Error(QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
            // The descriptor is duplicated here, so the file may close at the end of the loop.
            descriptors << QDBusUnixFileDescriptor(file.handle());
        }
        options.insert(QStringLiteral("attachment_fds"), QVariant::fromValue(descriptors));
    }

    // The request's object path is known before the call (from our token), so its answer is never
    // missed however fast the portal is.
    const QString token = QStringLiteral("loomtide_") + QUuid::createUuid().toString(QUuid::Id128);
    options.insert(QStringLiteral("handle_token"), token);
    QString sender = m_bus.baseService();
    // The portal builds the path from the caller's unique bus name without its colon and with dots
    // as underscores: ":1.42" becomes "1_42".
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);

    auto response = std::make_unique<PortalResponse>();
    listen(m_bus, handle, response.get());

    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("ComposeEmail"));
    call << (m_parentWindow ? m_parentWindow() : QString()) << options;
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(call));
    // A watcher that has already finished will not emit again, so awaiting it then would never
    // resume.
    if (!watcher.isFinished()) co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusMessage reply = watcher.reply();
    // A refused call brings no Response, so the subscription is dropped here instead of being
    // waited on.
    if (reply.type() == QDBusMessage::ErrorMessage) {
        unlisten(m_bus, handle, response.get());
        throw Error(composerFailure(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()));
    }
    // Older portals choose their own path.
    const QString given =
        reply.arguments().isEmpty() ? QString() : reply.arguments().first().value<QDBusObjectPath>().path();
    if (!given.isEmpty() && given != handle) {
        unlisten(m_bus, handle, response.get());
        handle = given;
        listen(m_bus, handle, response.get());
    }
    // The answer may have arrived while the method reply was still awaited; its signal is then
    // past and only the stored code shows it.
    if (!response->code) co_await qCoro(response.get(), &PortalResponse::answered);
    unlisten(m_bus, handle, response.get());

    switch (*response->code) {
    case 0:
        co_return ShareStatus::success;
    case 1:
        co_return ShareStatus::dismissed;
    default:
        co_return ShareStatus::unavailable;
    }
}

} // namespace loomtide

#include "portal_email_share.moc"
