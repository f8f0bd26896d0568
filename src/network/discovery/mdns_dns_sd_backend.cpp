#include "network/discovery/mdns_dns_sd_backend.h"

#include "core/util/async.h"
#include "core/util/error.h"
#include "core/util/log.h"
#include "network/discovery/mdns_announcers.h"

#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <dns_sd.h>

#include <cstring>
#include <functional>
#include <map>

namespace loomtide {

namespace {

Logger backendLog()
{
    return Logger::get(QStringLiteral("Mdns"));
}

// A resolution that gets no answer ends as failed rather than hanging on.
constexpr int kResolveLimitMs = 5000;

// One dns_sd request and the notifier that reads its replies. Replies may delete the owner of
// a connection, so connections are always released through deleteLater.
class DnsSdConnection : public QObject {
public:
    explicit DnsSdConnection(DNSServiceRef ref) : m_ref(ref)
    {
        m_notifier = new QSocketNotifier(DNSServiceRefSockFD(ref), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            const DNSServiceErrorType error = DNSServiceProcessResult(m_ref);
            if (error != kDNSServiceErr_NoError) {
                // The responder went away: stop reading instead of spinning on a dead socket.
                m_notifier->setEnabled(false);
                backendLog().warning(QStringLiteral("mDNS responder connection failed"), dnsSdErrorText(error));
            }
        });
    }
    ~DnsSdConnection() override
    {
        delete m_notifier;
        DNSServiceRefDeallocate(m_ref);
    }
    // No more replies: the object that receives them may already be gone.
    void close() { m_notifier->setEnabled(false); }

private:
    DNSServiceRef m_ref;
    QSocketNotifier* m_notifier = nullptr;
};

struct ConnectionDeleter {
    void operator()(DnsSdConnection* connection) const
    {
        if (!connection) return;
        connection->close();
        connection->deleteLater();
    }
};
using ConnectionPtr = std::unique_ptr<DnsSdConnection, ConnectionDeleter>;

void checkCall(DNSServiceErrorType error, const char* call)
{
    if (error != kDNSServiceErr_NoError)
        throw Error(QString::fromLatin1(call) + QStringLiteral(" failed: ") + dnsSdErrorText(error));
}

// The TXT attributes in their own order, built with the dns_sd helpers.
QByteArray txtRecord(const std::vector<MdnsTxtEntry>& entries)
{
    TXTRecordRef txt;
    TXTRecordCreate(&txt, 0, nullptr);
    for (const auto& [key, value] : entries) {
        const QByteArray k = key.toUtf8();
        const QByteArray v = value.toUtf8();
        if (v.size() > 255 || TXTRecordSetValue(&txt, k.constData(), static_cast<uint8_t>(v.size()), v.constData()) !=
                                  kDNSServiceErr_NoError) {
            TXTRecordDeallocate(&txt);
            throw Error(QStringLiteral("Invalid TXT attribute ") + key);
        }
    }
    QByteArray bytes(static_cast<const char*>(TXTRecordGetBytesPtr(&txt)), TXTRecordGetLength(&txt));
    TXTRecordDeallocate(&txt);
    return bytes;
}

std::vector<MdnsTxtEntry> parseTxt(uint16_t length, const unsigned char* bytes)
{
    std::vector<MdnsTxtEntry> out;
    const int count = TXTRecordGetCount(length, bytes);
    for (int i = 0; i < count; ++i) {
        char key[256] = {};
        uint8_t valueLength = 0;
        const void* value = nullptr;
        if (TXTRecordGetItemAtIndex(length, bytes, static_cast<uint16_t>(i), sizeof key, key, &valueLength, &value) !=
            kDNSServiceErr_NoError)
            continue;
        out.emplace_back(QString::fromUtf8(key),
                         value ? QString::fromUtf8(static_cast<const char*>(value), valueLength) : QString());
    }
    return out;
}

class DnsSdAdvertisement final : public QObject, public MdnsAdvertisement {
public:
    explicit DnsSdAdvertisement(MdnsServiceInfo service) : m_service(std::move(service)) {}

    QCoro::Task<> ready() override { co_return; }
    void subscribe(Handler handler) override { m_handler = std::move(handler); }

    QCoro::Task<> start() override
    {
        if (m_connection) co_return;
        const QByteArray txt = txtRecord(m_service.txt);
        const QByteArray name = m_service.name.toUtf8();
        const QByteArray type = m_service.type.toUtf8();
        DNSServiceRef ref = nullptr;
        // Flags stay 0: Avahi's layer refuses every other flag, and its own renaming on a conflict
        // keeps two devices of the same name discoverable.
        checkCall(DNSServiceRegister(&ref, 0, 0, name.constData(), type.constData(), nullptr, nullptr,
                                     qToBigEndian(static_cast<uint16_t>(m_service.port)),
                                     static_cast<uint16_t>(txt.size()), txt.constData(), &DnsSdAdvertisement::onReply,
                                     this),
                  "DNSServiceRegister");
        m_connection.reset(new DnsSdConnection(ref));
        co_return;
    }

    QCoro::Task<> stop() override
    {
        m_connection.reset();
        co_return;
    }

private:
    static void DNSSD_API onReply(DNSServiceRef, DNSServiceFlags, DNSServiceErrorType error, const char* name,
                                  const char*, const char*, void* context)
    {
        auto* self = static_cast<DnsSdAdvertisement*>(context);
        MdnsAdvertisementEvent event;
        event.service = self->m_service;
        if (error != kDNSServiceErr_NoError) {
            event.kind = MdnsAdvertisementEvent::Kind::failed;
            event.error = dnsSdErrorText(error);
            backendLog().warning(QStringLiteral("mDNS registration failed"), event.error);
        } else if (name && QString::fromUtf8(name) != self->m_service.name) {
            // The responder renamed us after a conflict; the renamed advertisement stays.
            event.kind = MdnsAdvertisementEvent::Kind::nameAlreadyExists;
        }
        self->deliver(event);
    }

    void deliver(const MdnsAdvertisementEvent& event)
    {
        QMetaObject::invokeMethod(
            this,
            [this, event] {
                if (m_handler) m_handler(event);
            },
            Qt::QueuedConnection);
    }

    MdnsServiceInfo m_service;
    Handler m_handler;
    ConnectionPtr m_connection;
};

// What one resolve found, handed from the resolving thread to the browse.
struct ResolveOutcome {
    quint64 id = 0;
    QString name;
    // The service answered its resolve; its address may still be missing.
    bool resolved = false;
    int port = 0;
    std::vector<MdnsTxtEntry> txt;
    QStringList hostAddresses;
};

struct ResolveRequest {
    quint64 id = 0;
    QString name;
    QByteArray type;
    QByteArray domain;
    uint32_t interfaceIndex = 0;
};

// Runs the resolves of one browse on a thread of its own. Avahi's layer opens a D-Bus connection to
// the responder for each request and waits for its answers inside DNSServiceResolve,
// DNSServiceQueryRecord and DNSServiceRefDeallocate: with the responder busy in a flood of services,
// one call took over a second. Lives on that thread; every method runs there.
class DnsSdResolver final : public QObject {
public:
    // Called on the resolver's thread.
    using Deliver = std::function<void(ResolveOutcome)>;
    explicit DnsSdResolver(Deliver deliver) : m_deliver(std::move(deliver)) {}
    ~DnsSdResolver() override
    {
        // Not inside a reply here: the connections may go at once.
        for (auto& [id, resolution] : m_resolutions) {
            delete resolution->queryConnection.release();
            delete resolution->resolveConnection.release();
        }
    }

    void start(const ResolveRequest& request)
    {
        auto resolution = std::make_unique<Resolution>();
        resolution->owner = this;
        resolution->interfaceIndex = request.interfaceIndex;
        resolution->outcome.id = request.id;
        resolution->outcome.name = request.name;
        DNSServiceRef ref = nullptr;
        const QByteArray name = request.name.toUtf8();
        const DNSServiceErrorType error =
            DNSServiceResolve(&ref, 0, request.interfaceIndex, name.constData(), request.type.constData(),
                              request.domain.constData(), &DnsSdResolver::onResolveReply, resolution.get());
        if (error != kDNSServiceErr_NoError) {
            backendLog().warning(QStringLiteral("DNSServiceResolve failed for ") + request.name, dnsSdErrorText(error));
            m_deliver(resolution->outcome);
            return;
        }
        resolution->resolveConnection.reset(new DnsSdConnection(ref));
        resolution->timer.setSingleShot(true);
        Resolution* raw = resolution.get();
        QObject::connect(&resolution->timer, &QTimer::timeout, this, [this, raw] { finish(raw); });
        resolution->timer.start(kResolveLimitMs);
        m_resolutions[request.id] = std::move(resolution);
    }

    // Ends a resolve without a word.
    void cancel(quint64 id)
    {
        const auto it = m_resolutions.find(id);
        if (it == m_resolutions.end()) return;
        std::unique_ptr<Resolution> owned = std::move(it->second);
        m_resolutions.erase(it);
        release(std::move(owned));
    }

private:
    struct Resolution {
        DnsSdResolver* owner = nullptr;
        uint32_t interfaceIndex = 0;
        ResolveOutcome outcome;
        QTimer timer;
        ConnectionPtr resolveConnection;
        ConnectionPtr queryConnection;
    };

    static void DNSSD_API onResolveReply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error,
                                         const char*, const char* hostTarget, uint16_t port, uint16_t txtLength,
                                         const unsigned char* txt, void* context)
    {
        auto* resolution = static_cast<Resolution*>(context);
        DnsSdResolver* self = resolution->owner;
        if (resolution->outcome.resolved || resolution->queryConnection) return;
        if (error != kDNSServiceErr_NoError) {
            self->finish(resolution);
            return;
        }
        resolution->outcome.resolved = true;
        resolution->outcome.port = qFromBigEndian(port);
        resolution->outcome.txt = parseTxt(txtLength, txt);
        DNSServiceRef ref = nullptr;
        // No DNSServiceGetAddrInfo in Avahi's layer: ask for the host's A record instead.
        const DNSServiceErrorType queryError =
            DNSServiceQueryRecord(&ref, 0, resolution->interfaceIndex, hostTarget, kDNSServiceType_A,
                                  kDNSServiceClass_IN, &DnsSdResolver::onAddressReply, resolution);
        if (queryError != kDNSServiceErr_NoError) {
            self->finish(resolution);
            return;
        }
        resolution->queryConnection.reset(new DnsSdConnection(ref));
        // Its answer is in: the resolve's own connection (files and a thread in Avahi's layer) goes now.
        resolution->resolveConnection.reset();
    }

    static void DNSSD_API onAddressReply(DNSServiceRef, DNSServiceFlags, uint32_t, DNSServiceErrorType error,
                                         const char*, uint16_t type, uint16_t, uint16_t length, const void* data,
                                         uint32_t, void* context)
    {
        auto* resolution = static_cast<Resolution*>(context);
        if (error == kDNSServiceErr_NoError && type == kDNSServiceType_A && length == 4) {
            quint32 address = 0;
            std::memcpy(&address, data, 4);
            resolution->outcome.hostAddresses << QHostAddress(qFromBigEndian(address)).toString();
        }
        resolution->owner->finish(resolution);
    }

    // Ends a resolution with what it found: resolved, or failed when the service never answered.
    void finish(Resolution* resolution)
    {
        const auto it = m_resolutions.find(resolution->outcome.id);
        if (it == m_resolutions.end() || it->second.get() != resolution) return;
        std::unique_ptr<Resolution> owned = std::move(it->second);
        m_resolutions.erase(it);
        m_deliver(owned->outcome);
        release(std::move(owned));
    }

    // Called from inside replies: the connections go later, never under their own callback.
    void release(std::unique_ptr<Resolution> resolution)
    {
        resolution->timer.stop();
        resolution->resolveConnection.reset();
        resolution->queryConnection.reset();
        QTimer::singleShot(0, this, [r = std::shared_ptr<Resolution>(std::move(resolution))] {});
    }

    Deliver m_deliver;
    std::map<quint64, std::unique_ptr<Resolution>> m_resolutions;
};

class DnsSdBrowse final : public QObject, public MdnsBrowse {
public:
    explicit DnsSdBrowse(QString type) : m_type(std::move(type)) {}
    ~DnsSdBrowse() override
    {
        // Without a stop (the app ending): its resolves end here, and none can reach this object after.
        m_thread.quit();
        m_thread.wait();
    }

    QCoro::Task<> ready() override { co_return; }
    void subscribe(Handler handler) override { m_handler = std::move(handler); }

    QCoro::Task<> start() override
    {
        if (m_connection) co_return;
        const QByteArray type = m_type.toUtf8();
        DNSServiceRef ref = nullptr;
        checkCall(DNSServiceBrowse(&ref, 0, 0, type.constData(), nullptr, &DnsSdBrowse::onBrowseReply, this),
                  "DNSServiceBrowse");
        m_connection.reset(new DnsSdConnection(ref));
        m_announcers = std::make_unique<MdnsAnnouncers>(m_type);
        if (!m_announcers->start()) {
            backendLog().fine(QStringLiteral("mDNS packets cannot be read beside the responder"));
            m_announcers.reset();
        }
        deliver({MdnsBrowseEvent::Kind::started, std::nullopt});
        co_return;
    }

    QCoro::Task<> stop() override
    {
        const bool running = static_cast<bool>(m_connection);
        m_connection.reset();
        m_announcers.reset();
        m_resolutions.clear();
        m_seen.clear();
        m_resolver = nullptr;
        if (m_thread.isRunning()) {
            // The resolves still running end on their thread, away from the event loop. Told before
            // the quit: the end cannot pass unseen.
            const OneShot<bool> ended;
            const QMetaObject::Connection connection =
                QObject::connect(&m_thread, &QThread::finished, this, [ended] { ended.answer(true); });
            m_thread.quit();
            co_await ended.wait();
            QObject::disconnect(connection);
        }
        if (running) deliver({MdnsBrowseEvent::Kind::stopped, std::nullopt});
    }

    QCoro::Task<> resolve(MdnsServiceInfo service) override
    {
        const auto seen = m_seen.find(service.name);
        if (seen == m_seen.end()) throw Error(QStringLiteral("Service is no longer present"));
        if (!m_resolver) startResolver();
        if (const auto running = m_resolutions.find(service.name); running != m_resolutions.end())
            cancelOnResolver(running->second.id);
        Pending pending;
        pending.id = ++m_lastResolveId;
        pending.service = service;
        pending.service.type = m_type;
        const ResolveRequest request{pending.id, service.name, seen->second.type, seen->second.domain,
                                     seen->second.interfaceIndex};
        m_resolutions[service.name] = std::move(pending);
        QMetaObject::invokeMethod(
            m_resolver, [resolver = m_resolver, request] { resolver->start(request); }, Qt::QueuedConnection);
        co_return;
    }

private:
    struct Seen {
        int adds = 0;
        uint32_t interfaceIndex = 0;
        QByteArray type;
        QByteArray domain;
    };
    // A resolve handed to the resolver, until its outcome comes back.
    struct Pending {
        quint64 id = 0;
        MdnsServiceInfo service;
    };

    void startResolver()
    {
        // Deleted on its own thread as that ends; the thread ends before this object does.
        m_resolver = new DnsSdResolver([this](ResolveOutcome outcome) {
            QMetaObject::invokeMethod(
                this, [this, outcome = std::move(outcome)]() mutable { onOutcome(std::move(outcome)); },
                Qt::QueuedConnection);
        });
        m_resolver->moveToThread(&m_thread);
        m_thread.setObjectName(QStringLiteral("mdns-resolve"));
        QObject::connect(&m_thread, &QThread::finished, m_resolver, &QObject::deleteLater);
        m_thread.start();
    }

    void cancelOnResolver(quint64 id)
    {
        if (!m_resolver) return;
        QMetaObject::invokeMethod(
            m_resolver, [resolver = m_resolver, id] { resolver->cancel(id); }, Qt::QueuedConnection);
    }

    void onOutcome(ResolveOutcome outcome)
    {
        const auto it = m_resolutions.find(outcome.name);
        // Lost, resolved again or stopped meanwhile.
        if (it == m_resolutions.end() || it->second.id != outcome.id) return;
        MdnsServiceInfo service = std::move(it->second.service);
        m_resolutions.erase(it);
        if (outcome.resolved) {
            service.port = outcome.port;
            service.txt = std::move(outcome.txt);
            service.hostAddresses = std::move(outcome.hostAddresses);
            deliver({MdnsBrowseEvent::Kind::resolved, std::move(service)});
        } else {
            service.hostAddresses.clear();
            deliver({MdnsBrowseEvent::Kind::resolveFailed, std::move(service)});
        }
    }

    static void DNSSD_API onBrowseReply(DNSServiceRef, DNSServiceFlags flags, uint32_t interfaceIndex,
                                        DNSServiceErrorType error, const char* name, const char* type,
                                        const char* domain, void* context)
    {
        auto* self = static_cast<DnsSdBrowse*>(context);
        if (error != kDNSServiceErr_NoError) {
            backendLog().warning(QStringLiteral("mDNS browse reply failed"), dnsSdErrorText(error));
            return;
        }
        const QString serviceName = QString::fromUtf8(name);
        MdnsServiceInfo service{serviceName, self->m_type};
        // Each service arrives once per interface and protocol: found on the first add, lost
        // only when its last add is removed.
        if (flags & kDNSServiceFlagsAdd) {
            Seen& seen = self->m_seen[serviceName];
            if (++seen.adds == 1) {
                seen.interfaceIndex = interfaceIndex;
                seen.type = type;
                seen.domain = domain;
                self->deliver({MdnsBrowseEvent::Kind::found, service});
            }
            return;
        }
        const auto it = self->m_seen.find(serviceName);
        if (it == self->m_seen.end()) return;
        if (--it->second.adds > 0) return;
        self->m_seen.erase(it);
        if (const auto r = self->m_resolutions.find(serviceName); r != self->m_resolutions.end()) {
            self->cancelOnResolver(r->second.id);
            self->m_resolutions.erase(r);
        }
        self->deliver({MdnsBrowseEvent::Kind::lost, service});
    }

    void deliver(MdnsBrowseEvent event)
    {
        QMetaObject::invokeMethod(
            this,
            [this, event = std::move(event)]() mutable {
                // Asked at delivery: the packet that announced it is read by then.
                if (event.kind == MdnsBrowseEvent::Kind::found && event.service && m_announcers)
                    event.service->host = m_announcers->hostOf(event.service->name);
                if (m_handler) m_handler(event);
            },
            Qt::QueuedConnection);
    }

    QString m_type;
    std::unique_ptr<MdnsAnnouncers> m_announcers;
    Handler m_handler;
    ConnectionPtr m_connection;
    std::map<QString, Seen> m_seen;
    std::map<QString, Pending> m_resolutions;
    quint64 m_lastResolveId = 0;
    QThread m_thread;
    // Lives on m_thread while it runs; null when no resolver runs.
    DnsSdResolver* m_resolver = nullptr;
};

} // namespace

QString dnsSdErrorText(int code)
{
    const char* name = "error";
    switch (code) {
    case kDNSServiceErr_Unknown:
        name = "unknown";
        break;
    case kDNSServiceErr_NoSuchName:
        name = "no such name";
        break;
    case kDNSServiceErr_NoMemory:
        name = "no memory";
        break;
    case kDNSServiceErr_BadParam:
        name = "bad parameter";
        break;
    case kDNSServiceErr_BadState:
        name = "bad state";
        break;
    case kDNSServiceErr_BadFlags:
        name = "bad flags";
        break;
    case kDNSServiceErr_Unsupported:
        name = "unsupported";
        break;
    case kDNSServiceErr_NotInitialized:
        name = "not initialized";
        break;
    case kDNSServiceErr_NameConflict:
        name = "name conflict";
        break;
    case kDNSServiceErr_Invalid:
        name = "invalid";
        break;
    case kDNSServiceErr_Refused:
        name = "refused";
        break;
    case -65563:
        name = "mDNS daemon not running";
        break; // kDNSServiceErr_ServiceNotRunning in newer headers
    default:
        break;
    }
    return QStringLiteral("DNS-SD error %1 (%2)").arg(code).arg(QString::fromLatin1(name));
}

DnsSdMdnsBackend::DnsSdMdnsBackend()
{
    // Avahi's layer otherwise prints a compatibility warning on every call.
    if (qEnvironmentVariableIsEmpty("AVAHI_COMPAT_NOWARN")) qputenv("AVAHI_COMPAT_NOWARN", "1");
}

std::unique_ptr<MdnsAdvertisement> DnsSdMdnsBackend::createAdvertisement(MdnsServiceInfo service)
{
    return std::make_unique<DnsSdAdvertisement>(std::move(service));
}

std::unique_ptr<MdnsBrowse> DnsSdMdnsBackend::createBrowse(QString type)
{
    return std::make_unique<DnsSdBrowse>(std::move(type));
}

} // namespace loomtide
