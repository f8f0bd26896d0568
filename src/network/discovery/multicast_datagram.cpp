/*
 * Turns announcements into pipe-separated UTF-8 text and back. The two builders share one
 * three-field layout, in which the third field carries either the TCP port or the word exit. The
 * parser has three ways out: an exception for undecodable bytes, no value for datagrams to ignore,
 * and otherwise a datagram whose kind tells the caller how the third field was understood.
 */
#include "network/discovery/multicast_datagram.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace loomtide {

QByteArray buildAnnouncement(const QString& fingerprint, int tcpPort)
{
    return QStringList{QString::fromLatin1(kProtocolVersion), fingerprint, QString::number(tcpPort)}
        .join(QLatin1Char('|'))
        .toUtf8();
}

QByteArray buildExitAnnouncement(const QString& fingerprint)
{
    return QStringList{QString::fromLatin1(kProtocolVersion), fingerprint, QStringLiteral("exit")}
        .join(QLatin1Char('|'))
        .toUtf8();
}

std::optional<MulticastDatagram> parseMulticastDatagram(const QByteArray& payload, const QString& ownFingerprint)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(payload);
    if (decoder.hasError()) throw MulticastDatagramError(QStringLiteral("Malformed UTF-8 in multicast datagram"));

    // Fields after the third are ignored, so a longer datagram still parses.
    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() < 3) return std::nullopt;
    if (!isAcceptedProtocolVersion(parts[0])) return std::nullopt;
    if (parts[1] == ownFingerprint) return std::nullopt;

    MulticastDatagram datagram;
    datagram.fingerprint = parts[1];
    datagram.portText = parts[2];
    if (parts[2] == QStringLiteral("exit")) {
        datagram.kind = MulticastDatagram::Kind::exit;
        return datagram;
    }
    // Ten digits at most keep the value far inside qlonglong. "+8080" gives 8080, while "70000"
    // matches but fails the range check and becomes invalidPort.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]{1,10}$"));
    bool ok = false;
    const qlonglong port = number.match(parts[2]).hasMatch() ? parts[2].toLongLong(&ok) : 0;
    if (ok && port >= 1 && port <= 65535) {
        datagram.kind = MulticastDatagram::Kind::announcement;
        datagram.port = static_cast<int>(port);
    } else {
        datagram.kind = MulticastDatagram::Kind::invalidPort;
    }
    return datagram;
}

} // namespace loomtide
