#pragma once

namespace loomtide {

// The bound TLS server as core sees it: an opaque handle that the network layer derives from.
// Server states compare it by identity.
class ListeningServer {
public:
    virtual ~ListeningServer() = default;
};

} // namespace loomtide
