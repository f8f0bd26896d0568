#pragma once

#include "core/model/favorite_device.h"
#include "core/util/async.h"
#include "core/util/state_notifier.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <vector>

namespace loomtide {

// Stores a favourite: replaces the first one with the same fingerprint, or appends it.
struct UpsertFavoriteAction {
    FavoriteDevice favorite;
};

// Moves the first favourite with that fingerprint to a new address and name; tokens, permissions
// and the user's own name stay.
struct UpdateFavoriteAddressAction {
    QString fingerprint;
    QString alias;
    QString ip;
    int port = 0;
};

// Removes every favourite with that fingerprint.
struct RemoveFavoriteAction {
    QString fingerprint;
};

// Moves the favourite at index from to index to; the ones between shift one place toward from.
struct MoveFavoriteAction {
    int from = 0;
    int to = 0;
};

// The known and paired devices in the user's order. Every action writes the whole new list and
// becomes the state only after the write; actions run one after another so none loses another's change.
class FavoritesNotifier : public StateNotifier<std::vector<FavoriteDevice>> {
public:
    using Persist = std::function<QCoro::Task<>(std::vector<FavoriteDevice>)>;

    FavoritesNotifier(std::vector<FavoriteDevice> stored, Persist persist, QObject* parent = nullptr);

    QCoro::Task<> dispatch(UpsertFavoriteAction action);
    QCoro::Task<> dispatch(UpdateFavoriteAddressAction action);
    QCoro::Task<> dispatch(RemoveFavoriteAction action);
    QCoro::Task<> dispatch(MoveFavoriteAction action);

    // The favourite whose id (the token this device issued) is given.
    std::optional<FavoriteDevice> byId(const QString& id) const;
    // The first favourite with that fingerprint (exact comparison).
    std::optional<FavoriteDevice> byFingerprint(const QString& fingerprint) const;

private:
    QCoro::Task<> write(std::vector<FavoriteDevice> next);

    Persist m_persist;
    AsyncMutex m_lock;
};

} // namespace loomtide
