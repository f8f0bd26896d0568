#pragma once

#include "network/discovery/mdns_backend.h"

namespace loomtide {

// The system's DNS-SD responder through the dns_sd API (Avahi's compatibility library on Linux,
// Bonjour elsewhere). Advertising and browsing replies are read on the event loop through socket
// notifiers; resolves run on a thread of each browse's own, and their outcomes come back to the loop.
class DnsSdMdnsBackend final : public MdnsBackend {
public:
    DnsSdMdnsBackend();
    std::unique_ptr<MdnsAdvertisement> createAdvertisement(MdnsServiceInfo service) override;
    std::unique_ptr<MdnsBrowse> createBrowse(QString type) override;
};

// A dns_sd error code as text, e.g. "DNS-SD error -65537 (unknown)".
QString dnsSdErrorText(int code);

} // namespace loomtide
