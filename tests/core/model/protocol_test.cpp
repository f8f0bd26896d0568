/*
 * Checks which version strings are accepted: those that start with a capital L, whatever follows,
 * so a bare L passes while the empty text, l10 and L10 behind a blank are refused.
 */
#include "core/model/protocol.h"

#include <QString>
#include <gtest/gtest.h>

using namespace loomtide;

TEST(ProtocolTest, AnyVersionWithOurLetterIsAccepted)
{
    const std::vector<std::pair<QString, bool>> cases = {
        {QString::fromLatin1(kProtocolVersion), true},
        {QStringLiteral("L2"), true},
        {QStringLiteral("L"), true},
        {QStringLiteral("L99.1-beta"), true},
        {QStringLiteral(""), false},
        {QStringLiteral("l10"), false},
        {QStringLiteral("X10"), false},
        {QStringLiteral(" L10"), false},
    };
    for (const auto& [version, accepted] : cases)
        EXPECT_EQ(isAcceptedProtocolVersion(version), accepted) << version.toStdString();
}
