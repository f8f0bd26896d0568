// libFuzzer target for the multicast datagram parser, which reads what anyone on the link sends:
// arbitrary bytes end in an announcement, an exit, a bad port, silence or a clear error, and what
// it reads back from its own builders is what they were given.
#include "network/discovery/multicast_datagram.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace loomtide;

namespace {

void require(bool condition, const char* what)
{
    if (condition) return;
    std::fprintf(stderr, "multicast datagram: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray payload = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString own = QStringLiteral("own-fingerprint");
    std::optional<MulticastDatagram> datagram;
    try {
        datagram = parseMulticastDatagram(payload, own);
    } catch (const MulticastDatagramError&) {
        return 0;
    }
    if (!datagram) return 0;
    require(datagram->fingerprint != own, "our own announcement was taken");
    switch (datagram->kind) {
    case MulticastDatagram::Kind::announcement: {
        require(datagram->port >= 1 && datagram->port <= 65535, "a port out of range was taken");
        // Without a separator in the fingerprint, building and parsing again gives the same port.
        if (datagram->fingerprint.contains(QLatin1Char('|'))) break;
        const auto again = parseMulticastDatagram(buildAnnouncement(datagram->fingerprint, datagram->port), own);
        require(again && again->kind == MulticastDatagram::Kind::announcement &&
                    again->fingerprint == datagram->fingerprint && again->port == datagram->port,
                "an announcement does not read back");
        break;
    }
    case MulticastDatagram::Kind::exit:
        require(datagram->portText == QStringLiteral("exit"), "an exit without its word");
        break;
    case MulticastDatagram::Kind::invalidPort:
        require(datagram->port == 0, "a refused port was kept");
        break;
    }
    return 0;
}
