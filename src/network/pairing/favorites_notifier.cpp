#include "network/pairing/favorites_notifier.h"

namespace loomtide {

FavoritesNotifier::FavoritesNotifier(std::vector<FavoriteDevice> stored, Persist persist, QObject* parent)
    : StateNotifier<std::vector<FavoriteDevice>>(std::move(stored), parent), m_persist(std::move(persist))
{}

QCoro::Task<> FavoritesNotifier::write(std::vector<FavoriteDevice> next)
{
    if (m_persist) co_await m_persist(next);
    setState(std::move(next));
}

QCoro::Task<> FavoritesNotifier::dispatch(UpsertFavoriteAction action)
{
    auto guard = co_await m_lock.lock();
    std::vector<FavoriteDevice> next = state();
    auto it = std::find_if(next.begin(), next.end(),
                           [&](const FavoriteDevice& f) { return f.fingerprint == action.favorite.fingerprint; });
    if (it != next.end())
        *it = action.favorite;
    else
        next.push_back(action.favorite);
    co_await write(std::move(next));
}

QCoro::Task<> FavoritesNotifier::dispatch(UpdateFavoriteAddressAction action)
{
    auto guard = co_await m_lock.lock();
    std::vector<FavoriteDevice> next = state();
    auto it = std::find_if(next.begin(), next.end(),
                           [&](const FavoriteDevice& f) { return f.fingerprint == action.fingerprint; });
    if (it == next.end()) co_return;
    if (it->alias == action.alias && it->ip == action.ip && it->port == action.port) co_return;
    it->alias = action.alias;
    it->ip = action.ip;
    it->port = action.port;
    co_await write(std::move(next));
}

std::optional<FavoriteDevice> FavoritesNotifier::byId(const QString& id) const
{
    for (const auto& favorite : state())
        if (favorite.id == id) return favorite;
    return std::nullopt;
}

} // namespace loomtide
