/*
 * Builds pairing test data without a network or disk: peers whose identifiers derive from their
 * names, and a favourites notifier whose store callback records each list it is handed.
 */
#pragma once

#include "core/model/device_type.h"
#include "core/model/favorite_device.h"
#include "network/pairing/favorites_notifier.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <vector>

namespace loomtide::test {

inline FavoriteDevice favorite(const QString& name, const QString& fingerprint = QString())
{
    FavoriteDevice f;
    f.id = QStringLiteral("id-") + name;
    // An empty fingerprint becomes "fp-" plus the name, the rule device() also follows, so
    // favorite("Desk") and device("Desk", ip) both carry "fp-Desk" and match by fingerprint.
    f.fingerprint = fingerprint.isEmpty() ? QStringLiteral("fp-") + name : fingerprint;
    f.ip = QStringLiteral("10.0.0.9");
    f.port = 53317;
    f.alias = name;
    f.deviceType = DeviceType::linux;
    f.pairId = QStringLiteral("pair-") + name;
    return f;
}

inline Device device(const QString& name, const QString& ip)
{
    Device d;
    d.ip = ip;
    d.port = 53317;
    d.fingerprint = QStringLiteral("fp-") + name;
    d.alias = name;
    d.deviceType = DeviceType::windows;
    return d;
}

// A favourites notifier over a list in memory; `writes` counts the lists stored.
struct MemoryFavorites {
    explicit MemoryFavorites(std::vector<FavoriteDevice> stored = {})
        : notifier(std::move(stored), [this](std::vector<FavoriteDevice> list) -> QCoro::Task<> {
              // The callback captures this, so the object must stay at its address while the
              // notifier can still call it.
              written.push_back(std::move(list));
              co_return;
          })
    {}

    QStringList names() const
    {
        QStringList out;
        // Takes the device's own alias, so an editedAlias does not show here.
        for (const auto& f : notifier.state())
            out << f.alias;
        return out;
    }

    // Declared before the notifier so that it is constructed first and destroyed last, as the
    // store callback appends to it.
    std::vector<std::vector<FavoriteDevice>> written;
    FavoritesNotifier notifier;
};

} // namespace loomtide::test
