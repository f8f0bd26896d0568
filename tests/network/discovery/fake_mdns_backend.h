/*
 * Lets a test play both sides that the mDNS service code talks to, without a daemon or a network.
 * The backend hands out advertisement and browse objects that do no work of their own: they keep
 * the subscribed handler, and the test calls emitEvent on them to deliver events through it. The
 * registry stores each endpoint check with a OneShot, and the checking coroutine stays suspended
 * until the test, or autoAnswer, answers it. The code under test owns the created objects, while
 * the backend keeps raw pointers to them for the test.
 */
#pragma once

#include "core/util/async.h"
#include "core/util/error.h"
#include "network/discovery/mdns_backend.h"
#include "network/discovery/mdns_device_registry.h"

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace loomtide::test {

// An mDNS library that events are pushed into by hand.
class FakeMdnsBackend final : public MdnsBackend {
public:
    struct Advertisement final : MdnsAdvertisement {
        FakeMdnsBackend* backend = nullptr;
        MdnsServiceInfo service;
        Handler handler;
        bool running = false;
        QCoro::Task<> ready() override { co_return; }
        void subscribe(Handler h) override { handler = std::move(h); }
        QCoro::Task<> start() override
        {
            // An exception thrown inside a QCoro task surfaces where the task is awaited, so the
            // caller meets the failure at co_await start(), with running still false.
            if (backend->failStart) throw Error(QStringLiteral("daemon not running"));
            running = true;
            co_return;
        }
        QCoro::Task<> stop() override
        {
            running = false;
            co_return;
        }
        void emitEvent(MdnsAdvertisementEvent::Kind kind)
        {
            // An event emitted before subscribe() has stored a handler is dropped silently.
            if (handler) handler({kind, service, {}});
        }
    };

    struct Browse final : MdnsBrowse {
        FakeMdnsBackend* backend = nullptr;
        Handler handler;
        bool running = false;
        std::vector<MdnsServiceInfo> resolves;
        QCoro::Task<> ready() override { co_return; }
        void subscribe(Handler h) override { handler = std::move(h); }
        QCoro::Task<> start() override
        {
            if (backend->failStart) throw Error(QStringLiteral("daemon not running"));
            running = true;
            co_return;
        }
        QCoro::Task<> stop() override
        {
            running = false;
            co_return;
        }
        QCoro::Task<> resolve(MdnsServiceInfo service) override
        {
            // Only records the request. The outcome, resolved or resolveFailed, has to come from
            // the test through emitEvent.
            resolves.push_back(service);
            co_return;
        }
        void emitEvent(MdnsBrowseEvent::Kind kind, std::optional<MdnsServiceInfo> service)
        {
            if (handler) handler({kind, std::move(service)});
        }
    };

    std::unique_ptr<MdnsAdvertisement> createAdvertisement(MdnsServiceInfo service) override
    {
        auto ad = std::make_unique<Advertisement>();
        ad->backend = this;
        ad->service = std::move(service);
        advertisements.push_back(ad.get());
        return ad;
    }
    std::unique_ptr<MdnsBrowse> createBrowse(QString type) override
    {
        browseTypes << type;
        auto b = std::make_unique<Browse>();
        b->backend = this;
        browses.push_back(b.get());
        return b;
    }

    // Read at each start(), so a test can let one attempt fail and the next succeed.
    bool failStart = false;
    // Only the last ones are alive once stopped ones are released; tests read them while running.
    std::vector<Advertisement*> advertisements;
    std::vector<Browse*> browses;
    QStringList browseTypes;
};

// The registry side: known devices, and endpoint checks that the test answers.
class FakeMdnsRegistry final : public MdnsDeviceRegistry {
public:
    struct Check {
        QString ip;
        int port = 0;
        std::optional<QString> expected;
        OneShot<std::optional<Device>> answer;
    };

    std::optional<Device> deviceByFingerprint(const std::optional<QString>& fingerprint) const override
    {
        // A missing or empty fingerprint matches nothing, not even a stored device whose own
        // fingerprint is empty.
        if (!fingerprint || fingerprint->isEmpty()) return std::nullopt;
        for (const Device& d : devices)
            if (d.fingerprint.toLower() == fingerprint->toLower()) return d;
        return std::nullopt;
    }
    QCoro::Task<std::optional<Device>> verifyEndpoint(QString ip, int port,
                                                      std::optional<QString> expectedFingerprint) override
    {
        checks.push_back({ip, port, expectedFingerprint, {}});
        // Waits on a copy that shares its state with the stored OneShot: tests answer through
        // checks[n].answer, and that has to wake this coroutine.
        const OneShot<std::optional<Device>> answer = checks.back().answer;
        if (autoAnswer) answer.answer(autoAnswer(ip, port, expectedFingerprint));
        const std::optional<Device> device = co_await answer.wait();
        co_return device;
    }
    void markSeen(const QString& fingerprint) override { seen << fingerprint; }
    void onMdnsServiceLost(const QString& fingerprint, const QString& ip, int port) override
    {
        lost << QStringLiteral("%1 %2:%3").arg(fingerprint, ip).arg(port);
    }

    std::vector<Device> devices;
    // push_back on a deque leaves references to earlier elements valid, so a test can hold one
    // check while more arrive.
    std::deque<Check> checks;
    // When set, every check is answered at once.
    std::function<std::optional<Device>(const QString&, int, const std::optional<QString>&)> autoAnswer;
    QStringList seen;
    QStringList lost;
};

} // namespace loomtide::test
