/*
 * Tests how actions change the favorites list and whether the changed list is handed to the
 * writer. Fixture's writer records each list or throws, so the number of recorded lists tells
 * whether an action counted as a change. Each dispatch is run to its end before list and writes
 * are compared.
 */
#include "network/pairing/favorites_notifier.h"

#include "run_task.h"

#include <gtest/gtest.h>

using namespace loomtide;
using namespace loomtide::test;

namespace {

FavoriteDevice fav(const QString& name)
{
    // Id and fingerprint derive from the name, so a test can address device A as "fp-A".
    FavoriteDevice f;
    f.id = "id-" + name;
    f.fingerprint = "fp-" + name;
    f.ip = "10.0.0.1";
    f.port = 41282;
    f.alias = name;
    return f;
}

QStringList aliases(const std::vector<FavoriteDevice>& list)
{
    QStringList out;
    for (const auto& f : list)
        out << f.alias;
    return out;
}

struct Fixture {
    explicit Fixture(std::vector<FavoriteDevice> stored)
        : notifier(std::move(stored), [this](std::vector<FavoriteDevice> list) -> QCoro::Task<> {
              if (failWrites) throw Error("disk full");
              writes.push_back(std::move(list));
              co_return;
          })
    {}
    // This flag and writes stand before the notifier so that both exist when the notifier receives
    // the writer that uses them.
    bool failWrites = false;
    std::vector<std::vector<FavoriteDevice>> writes;
    FavoritesNotifier notifier;
};

} // namespace

TEST(FavoritesNotifierTest, MoveShiftsTheOnesBetween)
{
    struct Row {
        int from, to;
        QStringList expected;
        bool written;
    };
    // The target index counts after removal: for {0, 2}, taking A out leaves B C, and inserting at
    // 2 gives B C A. Equal indexes, 3 in a list of three and -1 leave the list alone and write
    // nothing.
    const std::vector<Row> rows{
        {0, 2, {"B", "C", "A"}, true},  {2, 0, {"C", "A", "B"}, true},   {1, 1, {"A", "B", "C"}, false},
        {0, 3, {"A", "B", "C"}, false}, {-1, 0, {"A", "B", "C"}, false},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        Fixture f({fav("A"), fav("B"), fav("C")});
        runTask(f.notifier.dispatch(MoveFavoriteAction{rows[i].from, rows[i].to}));
        EXPECT_EQ(aliases(f.notifier.state()), rows[i].expected) << i;
        EXPECT_EQ(f.writes.size(), rows[i].written ? 1u : 0u) << i;
        if (rows[i].written) {
            EXPECT_EQ(f.writes.front(), f.notifier.state());
        }
    }
}

TEST(FavoritesNotifierTest, UpsertRemoveAndAddressUpdates)
{
    Fixture f({fav("A"), fav("B")});
    // b2 keeps B's id and fingerprint, so it replaces B in place; C matches nothing and is
    // appended. That makes two writes.
    FavoriteDevice b2 = fav("B");
    b2.alias = "B2";
    b2.pairId = "p";
    runTask(f.notifier.dispatch(UpsertFavoriteAction{b2}));
    runTask(f.notifier.dispatch(UpsertFavoriteAction{fav("C")}));
    EXPECT_EQ(aliases(f.notifier.state()), (QStringList{"A", "B2", "C"}));
    EXPECT_EQ(f.writes.size(), 2u);

    // The stored alias, ip and port: nothing written.
    runTask(f.notifier.dispatch(UpdateFavoriteAddressAction{"fp-A", "A", "10.0.0.1", 41282}));
    runTask(f.notifier.dispatch(UpdateFavoriteAddressAction{"fp-none", "Z", "10.0.0.1", 41282}));
    EXPECT_EQ(f.writes.size(), 2u);

    FavoriteDevice edited = f.notifier.state()[1];
    edited.editedAlias = "Mine";
    runTask(f.notifier.dispatch(UpsertFavoriteAction{edited}));
    // The new address data must overwrite alias, ip and port while editedAlias and pairId survive.
    runTask(f.notifier.dispatch(UpdateFavoriteAddressAction{"fp-B", "Renamed", "10.0.0.7", 5000}));
    const FavoriteDevice& moved = f.notifier.state()[1];
    EXPECT_EQ(moved.alias, "Renamed");
    EXPECT_EQ(moved.ip, "10.0.0.7");
    EXPECT_EQ(moved.port, 5000);
    EXPECT_EQ(moved.editedAlias, "Mine");
    EXPECT_EQ(moved.pairId, "p");

    runTask(f.notifier.dispatch(RemoveFavoriteAction{"fp-none"}));
    // Four writes so far: two upserts, the edit and the address change. Removing an unknown
    // fingerprint adds none.
    EXPECT_EQ(f.writes.size(), 4u);
    runTask(f.notifier.dispatch(RemoveFavoriteAction{"fp-A"}));
    EXPECT_EQ(aliases(f.notifier.state()), (QStringList{"Renamed", "C"}));

    // A failed write keeps the previous list.
    f.failWrites = true;
    EXPECT_THROW(runTask(f.notifier.dispatch(RemoveFavoriteAction{"fp-C"})), Error);
    EXPECT_EQ(aliases(f.notifier.state()), (QStringList{"Renamed", "C"}));
}
