#pragma once

#include <QStringList>

namespace loomtide {

// This device's local addresses.
struct NetworkState {
    // Usable local IPv4 addresses in dotted form.
    QStringList localIps;
    // The first computation has finished.
    bool initialized = false;

    bool operator==(const NetworkState&) const = default;
};

QString toString(const NetworkState& state);

} // namespace loomtide
