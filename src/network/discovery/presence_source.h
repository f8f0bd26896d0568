#pragma once

#include <QString>

namespace loomtide {

// How a peer's presence was last announced.
enum class PresenceSource { udp, mdns };

inline QString toString(PresenceSource source)
{
    return source == PresenceSource::udp ? QStringLiteral("_PresenceSource.udp")
                                         : QStringLiteral("_PresenceSource.mdns");
}

} // namespace loomtide
