#pragma once

#include "core/model/protocol.h"
#include "core/util/error.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace loomtide {

// A datagram that cannot be read at all (malformed UTF-8).
class MulticastDatagramError : public Error {
public:
    using Error::Error;
};

// A received announcement worth acting on.
struct MulticastDatagram {
    enum class Kind { announcement, exit, invalidPort };
    Kind kind = Kind::announcement;
    QString fingerprint;
    // Set for an announcement.
    int port = 0;
    // The third field as it came.
    QString portText;
    bool operator==(const MulticastDatagram&) const = default;
};

// "L10|<fingerprint>|<port>"
QByteArray buildAnnouncement(const QString& fingerprint, int tcpPort);
// "L10|<fingerprint>|exit"
QByteArray buildExitAnnouncement(const QString& fingerprint);

// None for datagrams to ignore silently: fewer than three fields, another protocol letter, or our
// own fingerprint. Throws MulticastDatagramError for malformed UTF-8.
std::optional<MulticastDatagram> parseMulticastDatagram(const QByteArray& payload, const QString& ownFingerprint);

} // namespace loomtide
