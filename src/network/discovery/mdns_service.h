#pragma once

#include <QCoro/QCoroTask>

namespace loomtide {

// Advertising this device's peer server over mDNS and browsing for peers. This base does nothing;
// the DNS-SD implementation overrides it.
class MdnsService {
public:
    virtual ~MdnsService() = default;

    virtual QCoro::Task<> advertise(int port);
    virtual QCoro::Task<> browse();
    virtual QCoro::Task<> stopAdvertising();
    virtual QCoro::Task<> stopBrowsing();
};

} // namespace loomtide
