#pragma once

#include <QString>
#include <set>

namespace loomtide {

// What the registry needs of the send sessions: the peers this device is sending to right now.
class ActiveSendSessions {
public:
    virtual ~ActiveSendSessions() = default;
    // Fingerprints of the targets of every send session that is waiting or sending.
    virtual std::set<QString> activeTargets() const = 0;
};

// Until send sessions exist nobody is being sent to.
class NoActiveSendSessions final : public ActiveSendSessions {
public:
    std::set<QString> activeTargets() const override { return {}; }
};

} // namespace loomtide
