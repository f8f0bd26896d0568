/*
 * Changes the ordered list of favourite devices one action at a time and finds entries in it. Each
 * dispatch takes the lock, edits a copy of the state and hands it to write, which persists the
 * copy before it becomes the state. Address updates, removals and moves that would change nothing
 * return before write, so they cause neither a save nor a state change.
 */
#include "network/pairing/favorites_notifier.h"

#include <algorithm>

namespace loomtide {

FavoritesNotifier::FavoritesNotifier(std::vector<FavoriteDevice> stored, Persist persist, QObject* parent)
    : StateNotifier<std::vector<FavoriteDevice>>(std::move(stored), parent), m_persist(std::move(persist))
{}

// Must run under the caller's lock. When the persist call throws, setState is not reached and the
// old list stays the state.
QCoro::Task<> FavoritesNotifier::write(std::vector<FavoriteDevice> next)
{
    if (m_persist) co_await m_persist(next);
    setState(std::move(next));
}

QCoro::Task<> FavoritesNotifier::dispatch(UpsertFavoriteAction action)
{
    auto guard = co_await m_lock.lock();
    // Copied once the lock is held: a copy taken earlier could miss the change of the action that
    // ran before.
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

QCoro::Task<> FavoritesNotifier::dispatch(RemoveFavoriteAction action)
{
    auto guard = co_await m_lock.lock();
    std::vector<FavoriteDevice> next = state();
    const auto removed =
        std::erase_if(next, [&](const FavoriteDevice& f) { return f.fingerprint == action.fingerprint; });
    if (removed == 0) co_return;
    co_await write(std::move(next));
}

QCoro::Task<> FavoritesNotifier::dispatch(MoveFavoriteAction action)
{
    auto guard = co_await m_lock.lock();
    std::vector<FavoriteDevice> next = state();
    const int size = static_cast<int>(next.size());
    if (action.from < 0 || action.from >= size || action.to < 0 || action.to >= size || action.from == action.to)
        co_return;
    const auto from = next.begin() + action.from;
    const auto to = next.begin() + action.to;
    // Rotating only the span between both places keeps the rest in order: with A B C D, 0 to 2
    // gives B C A D and 3 to 1 gives A D B C.
    if (action.from < action.to)
        std::rotate(from, from + 1, to + 1);
    else
        std::rotate(to, from, from + 1);
    co_await write(std::move(next));
}

// Gives a copy, so the result stays valid when a later action replaces the list.
std::optional<FavoriteDevice> FavoritesNotifier::byFingerprint(const QString& fingerprint) const
{
    for (const auto& favorite : state())
        if (favorite.fingerprint == fingerprint) return favorite;
    return std::nullopt;
}

std::optional<FavoriteDevice> FavoritesNotifier::byId(const QString& id) const
{
    for (const auto& favorite : state())
        if (favorite.id == id) return favorite;
    return std::nullopt;
}

} // namespace loomtide
