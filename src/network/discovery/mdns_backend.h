#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace loomtide {

// One TXT attribute; the list keeps the order it was given in.
using MdnsTxtEntry = std::pair<QString, QString>;

// A DNS-SD service: what is advertised, or what a browse found.
struct MdnsServiceInfo {
    QString name;
    QString type;
    int port = 0;
    std::vector<MdnsTxtEntry> txt;
    // Filled in by resolution; empty before.
    QStringList hostAddresses;
    // The address of the host that announced the service, when it was heard; empty otherwise. Not a
    // name from the records: anyone can give each of its services a host name of its own.
    QString host;

    // The value of a TXT key, none when the key is absent.
    std::optional<QString> txtValue(const QString& key) const
    {
        for (const auto& [k, v] : txt)
            if (k == key) return v;
        return std::nullopt;
    }
    bool operator==(const MdnsServiceInfo&) const = default;
};

struct MdnsAdvertisementEvent {
    enum class Kind { started, nameAlreadyExists, failed };
    Kind kind = Kind::started;
    MdnsServiceInfo service;
    QString error;
};

struct MdnsBrowseEvent {
    enum class Kind { found, resolved, updated, lost, resolveFailed, started, stopped };
    Kind kind = Kind::found;
    // Absent only for a failed resolution the library cannot name.
    std::optional<MdnsServiceInfo> service;
};

// A running advertisement. Failures are exceptions derived from Error.
class MdnsAdvertisement {
public:
    using Handler = std::function<void(const MdnsAdvertisementEvent&)>;
    virtual ~MdnsAdvertisement() = default;
    virtual QCoro::Task<> ready() = 0;
    // One subscriber; an empty handler cancels the subscription.
    virtual void subscribe(Handler handler) = 0;
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> stop() = 0;
};

// A browse of one service type.
class MdnsBrowse {
public:
    using Handler = std::function<void(const MdnsBrowseEvent&)>;
    virtual ~MdnsBrowse() = default;
    virtual QCoro::Task<> ready() = 0;
    virtual void subscribe(Handler handler) = 0;
    virtual QCoro::Task<> start() = 0;
    virtual QCoro::Task<> stop() = 0;
    // The outcome arrives as a resolved or resolveFailed event, within a few seconds; none when
    // the service is lost first or the browse stops.
    virtual QCoro::Task<> resolve(MdnsServiceInfo service) = 0;
};

// The mDNS and DNS-SD library behind MdnsService.
class MdnsBackend {
public:
    virtual ~MdnsBackend() = default;
    virtual std::unique_ptr<MdnsAdvertisement> createAdvertisement(MdnsServiceInfo service) = 0;
    virtual std::unique_ptr<MdnsBrowse> createBrowse(QString type) = 0;
};

} // namespace loomtide
