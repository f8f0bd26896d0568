/*
 * Checks how a peer's name is made fit for display: control characters turn into blanks one for
 * one, long names are cut, and the result is wrapped in a pair of direction isolates. Both tests
 * run tables of a raw name and the expected inner text, and isolated() adds the wrapping.
 */
#include "core/util/peer_name.h"

#include <gtest/gtest.h>

namespace loomtide {
namespace {

// U+2068 opens a first-strong isolate and U+2069 closes it, so the direction of the inner text
// does not reorder what stands around it. An empty name still gets both marks.
QString isolated(const QString& inner)
{
    return QChar(0x2068) + inner + QChar(0x2069);
}

TEST(PeerNameTest, ControlsBecomeBlanksInsideAnIsolate)
{
    const QString emoji = QStringLiteral("\U0001F600");
    const std::vector<std::pair<QString, QString>> cases = {
        {"Work Laptop", "Work Laptop"},
        {"", ""},
        {"Bob\nApprove now", "Bob Approve now"},
        {"a\r\nb\tc", "a  b c"},
        {QStringLiteral("x") + QChar(0) + "y", "x y"},
        {QStringLiteral("del") + QChar(0x7F) + QChar(0x85) + QChar(0x9F), "del   "},
        {QStringLiteral("line") + QChar(0x2028) + "para" + QChar(0x2029), "line para "},
        // Reordering and isolating controls of the name itself.
        {QStringLiteral("evil") + QChar(0x202E) + "txt.exe", "evil txt.exe"},
        {QStringLiteral("a") + QChar(0x202A) + QChar(0x202B) + QChar(0x202C) + QChar(0x202D) + "b", "a    b"},
        {QStringLiteral("out") + QChar(0x2069) + QChar(0x2066) + QChar(0x2067) + QChar(0x2068), "out    "},
        // What shapes a name stays: marks, joiners, non-breaking blanks, other scripts, emoji.
        {QStringLiteral("علي") + QChar(0x200F), QStringLiteral("علي") + QChar(0x200F)},
        {QStringLiteral("\U0001F468\u200D\U0001F4BB"), QStringLiteral("\U0001F468\u200D\U0001F4BB")},
        {QStringLiteral("a\u00A0b \u30C6\u30B9\u30C8"), QStringLiteral("a\u00A0b \u30C6\u30B9\u30C8")},
        {emoji, emoji},
    };
    for (const auto& [name, inner] : cases)
        EXPECT_EQ(peerNameForDisplay(name), isolated(inner)) << name.toStdString();
}

// Length counts UTF-16 units: this emoji takes two, so 200 of them are 400 units and 128 remain,
// which fill 256 exactly.
TEST(PeerNameTest, LongNamesAreCutWithoutSplittingAPair)
{
    const QString emoji = QStringLiteral("\U0001F600");
    const std::vector<std::pair<QString, QString>> cases = {
        {QString(256, u'a'), QString(256, u'a')},
        {QString(257, u'a'), QString(256, u'a')},
        {QString(60000, u'\n'), QString(256, u' ')},
        // 255 units and a pair: the pair would be cut in two, so it goes whole.
        {QString(255, u'a') + emoji + "b", QString(255, u'a')},
        {QString(254, u'a') + emoji + "b", QString(254, u'a') + emoji},
        {emoji.repeated(200), emoji.repeated(128)},
    };
    for (const auto& [name, inner] : cases) {
        const QString shown = peerNameForDisplay(name);
        EXPECT_EQ(shown, isolated(inner)) << name.size();
        // The two extra units are the isolate marks, which come on top of the cut text.
        EXPECT_LE(shown.size(), kShownPeerNameMax + 2);
    }
}

} // namespace
} // namespace loomtide
