/*
 * Pins the order in which simpleCardinalRule chooses: 0 takes the zero form and 1 the one form
 * where present, other counts take "other", and a count left without a form is written as its own
 * digits.
 */
#include "i18n/catalog_meta.h"

#include <gtest/gtest.h>

using namespace loomtide;

TEST(SimpleCardinalRule, PicksZeroOneOrOther)
{
    const PluralForms all{"zero", "one", "two", "few", "many", "other"};
    const PluralForms oneOther{std::nullopt, "one", std::nullopt, std::nullopt, std::nullopt, "other"};
    const PluralForms zeroOne{"zero", "one", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    const PluralForms none;
    struct Case {
        int count;
        // A reference, so the form sets above must outlive the table.
        const PluralForms& forms;
        QString expected;
    };
    const std::vector<Case> cases = {
        {0, all, "zero"},       {1, all, "one"},      {2, all, "other"},      {3, all, "other"},    {11, all, "other"},
        {0, oneOther, "other"}, {1, oneOther, "one"}, {5, oneOther, "other"}, {0, zeroOne, "zero"}, {1, zeroOne, "one"},
        {2, zeroOne, "2"},      {0, none, "0"},       {-1, none, "-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(simpleCardinalRule(c.count, c.forms), c.expected) << c.count;
}
