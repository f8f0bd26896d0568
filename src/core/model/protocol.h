#pragma once

#include <QLatin1Char>
#include <QStringView>

namespace loomtide {

// The peer protocol's version text, sent in every self-description, announcement and TXT record.
inline constexpr char kProtocolVersion[] = "L10";

// Any version that begins with our protocol's letter is understood; the digits may differ.
inline bool isAcceptedProtocolVersion(QStringView version)
{
    return version.startsWith(QLatin1Char(kProtocolVersion[0]));
}

// The TCP port of the peer server, and the multicast port when none is set.
inline constexpr int kDefaultPort = 41282;

} // namespace loomtide
