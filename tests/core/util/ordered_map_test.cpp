/*
 * Checks that a map keeps its keys in insertion order while inserts, overwrites, erasures, copies
 * and a clear take place. The steps share one map, so later expectations rest on earlier edits.
 */
#include "core/util/ordered_map.h"

#include <QString>
#include <gtest/gtest.h>

namespace loomtide {
namespace {

TEST(OrderedMapTest, LookupsFollowInsertionsAndErasures)
{
    OrderedMap<QString, int> map{{"a", 1}, {"b", 2}, {"c", 3}, {"d", 4}};
    map.insertOrAssign("b", 20);
    EXPECT_EQ(map.keys(), (std::vector<QString>{"a", "b", "c", "d"}));
    EXPECT_EQ(*map.find("b"), 20);

    EXPECT_TRUE(map.erase("b"));
    EXPECT_FALSE(map.erase("b"));
    EXPECT_EQ(map.keys(), (std::vector<QString>{"a", "c", "d"}));
    EXPECT_FALSE(map.contains("b"));
    EXPECT_EQ(*map.find("c"), 3);
    EXPECT_EQ(*map.find("d"), 4);

    // An erased key comes back at the end, while an overwritten key keeps its place: a, c, d, b.
    map.insertOrAssign("b", 5);
    map.insertOrAssign("c", 30);
    EXPECT_EQ(map.values(), (std::vector<int>{1, 30, 4, 5}));
    EXPECT_EQ(map, (OrderedMap<QString, int>{{"a", 1}, {"c", 30}, {"d", 4}, {"b", 5}}));
    // Order counts in equality: the same pairs with a and c swapped differ.
    EXPECT_NE(map, (OrderedMap<QString, int>{{"c", 30}, {"a", 1}, {"d", 4}, {"b", 5}}));

    const OrderedMap<QString, int> copy = map;
    map.clear();
    EXPECT_FALSE(map.contains("a"));
    EXPECT_EQ(*copy.find("a"), 1);
    map.insertOrAssign("z", 9);
    EXPECT_EQ(map.keys(), (std::vector<QString>{"z"}));
}

} // namespace
} // namespace loomtide
