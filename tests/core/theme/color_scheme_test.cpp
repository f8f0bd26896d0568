/*
 * Tests the HCT colour solver, tonal palettes and seeded colour schemes. Two tests compare results
 * with reference values read from a JSON table, and the rest check properties that need no table:
 * round trips, tone and hue kept under excess chroma, greys staying grey, seed precedence and
 * unique role names. Colours are packed ARGB integers, compared channel by channel with a
 * tolerance of one step where rounding may differ. The helpers below turn the table's hex text
 * into such integers and back for failure messages.
 */
#include "core/theme/cam16.h"
#include "core/theme/color_scheme.h"
#include "core/theme/hct.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

using namespace loomtide;

namespace {

// Reference numbers printed by tools/scheme_oracle from an independent HCT implementation.
const nlohmann::json& oracle()
{
    // Read and parsed on the first call, then shared by the tests that need it. A file that cannot
    // be opened gives the parser empty input, which throws instead of yielding an empty table.
    static const nlohmann::json table = [] {
        std::ifstream in(LOOMTIDE_TESTS_DIR "/core/theme/scheme_oracle.json");
        return nlohmann::json::parse(in);
    }();
    return table;
}

Argb parseArgb(const std::string& hex)
{
    // Skips the leading '#' and reads the rest as base 16. The text needs all eight digits: with
    // six the alpha byte would come out as 0 and the comparison would fail on alpha.
    return Argb(std::stoul(hex.substr(1), nullptr, 16));
}

std::string hexOf(Argb argb)
{
    // Room for '#', eight hex digits and the terminating null.
    char text[10];
    std::snprintf(text, sizeof text, "#%08X", argb);
    return text;
}

int channel(Argb argb, int shift)
{
    // Returned as a signed int so that callers can subtract two channels and get a negative
    // result. For 0xFF325BAF and shift 8 this is 0x5B, or 91.
    return int((argb >> shift) & 0xff);
}

// The largest difference of one channel between two colours.
int channelDistance(Argb a, Argb b)
{
    // Alpha counts too (shift 24), so a transparent result does not pass for an opaque one. Taking
    // the maximum and not the sum lets all channels be off by one within a limit of 1.
    int most = 0;
    for (int shift : {24, 16, 8, 0})
        most = std::max(most, std::abs(channel(a, shift) - channel(b, shift)));
    return most;
}

// How far a colour is from a grey: its largest channel minus its smallest.
int greySpread(Argb argb)
{
    // For 0xFF325BAF the channels are 50, 91 and 175, a spread of 125; an exact grey gives 0.
    const int r = channel(argb, 16), g = channel(argb, 8), b = channel(argb, 0);
    return std::max({r, g, b}) - std::min({r, g, b});
}

} // namespace

TEST(ColorScheme, EveryRoleOfEverySeedMatchesTheReference)
{
    const auto& schemes = oracle().at("schemes");
    // With an empty table the loop below would check nothing, so a minimum size is required first.
    ASSERT_GE(schemes.size(), 5u);
    int compared = 0;
    for (const auto& entry : schemes) {
        const Argb seed = parseArgb(entry.at("seed").get<std::string>());
        const Hct hct = Hct::fromArgb(seed);
        // Within what the last digits of different but equally valid sRGB matrices make.
        EXPECT_NEAR(hct.hue, entry.at("hue").get<double>(), 0.05) << hexOf(seed);
        EXPECT_NEAR(hct.chroma, entry.at("chroma").get<double>(), 0.02) << hexOf(seed);
        EXPECT_NEAR(hct.tone, entry.at("tone").get<double>(), 0.02) << hexOf(seed);
        for (ThemeBrightness brightness : {ThemeBrightness::light, ThemeBrightness::dark}) {
            const bool dark = brightness == ThemeBrightness::dark;
            const auto& expected = entry.at(dark ? "dark" : "light");
            const ColorScheme scheme = ColorScheme::fromSeed(seed, brightness);
            EXPECT_EQ(scheme.brightness, brightness);
            for (const ColorRole& role : kColorRoles) {
                const std::string name(role.name);
                // Shadow and scrim are black in every scheme; the reference leaves them out.
                const Argb want =
                    expected.contains(name) ? parseArgb(expected.at(name).get<std::string>()) : Argb(0xFF000000);
                // role.member is a pointer to a ColorScheme field, so the role table picks which
                // colour of this scheme is read.
                const Argb got = scheme.*role.member;
                EXPECT_LE(channelDistance(got, want), 1) << hexOf(seed) << (dark ? " dark " : " light ") << name << ": "
                                                         << hexOf(got) << " vs " << hexOf(want);
                ++compared;
            }
        }
    }
    // Shows that the loops covered every seed, both brightnesses and the whole role table; five
    // seeds must give ten comparisons per role.
    EXPECT_EQ(compared, int(schemes.size() * 2 * kColorRoles.size()));
}

TEST(ColorScheme, TheSolverMatchesTheReferenceInAndOutOfGamut)
{
    for (const auto& row : oracle().at("solver")) {
        // A row is an array in the order hue, chroma, tone, expected colour.
        const double hue = row.at(0).get<double>(), chroma = row.at(1).get<double>(), tone = row.at(2).get<double>();
        const Argb want = parseArgb(row.at(3).get<std::string>());
        const Argb got = solveHct(hue, chroma, tone);
        EXPECT_LE(channelDistance(got, want), 1)
            << "hue " << hue << " chroma " << chroma << " tone " << tone << ": " << hexOf(got) << " vs " << hexOf(want);
    }
}

// Any sRGB colour's own hue, chroma and tone lead back to it.
TEST(ColorScheme, HueChromaAndToneOfAColourSolveBackToIt)
{
    // The fixed seed repeats the same 400 colours from run to run, so a failure can be reproduced.
    std::mt19937 random(20261216);
    std::uniform_int_distribution<Argb> rgb(0, 0xFFFFFF);
    for (int i = 0; i < 400; ++i) {
        // The draw covers the 24 colour bits; alpha is set to opaque because channelDistance
        // compares it as well.
        const Argb argb = 0xFF000000 | rgb(random);
        const Hct hct = Hct::fromArgb(argb);
        const Argb back = solveHct(hct.hue, hct.chroma, hct.tone);
        EXPECT_LE(channelDistance(back, argb), 1) << hexOf(argb) << " came back as " << hexOf(back);
    }
    // Extremes of the RGB cube, which 400 random draws are unlikely to hit.
    for (Argb argb : {0xFF000000u, 0xFFFFFFFFu, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u})
        EXPECT_LE(channelDistance(
                      solveHct(Hct::fromArgb(argb).hue, Hct::fromArgb(argb).chroma, Hct::fromArgb(argb).tone), argb),
                  1)
            << hexOf(argb);
}

// A tone is its L*, whatever the hue and however much chroma was asked for.
TEST(ColorScheme, ASolvedColourKeepsItsToneAndHue)
{
    for (double hue : {0.0, 27.4, 104.0, 149.5, 209.5, 282.8, 359.0})
        for (double tone : {10.0, 40.0, 80.0, 95.0}) {
            // Chroma 200 is beyond what sRGB can show, so the solver has to give up chroma while
            // holding tone and hue.
            const Argb argb = solveHct(hue, 200.0, tone);
            const Hct hct = Hct::fromArgb(argb);
            EXPECT_NEAR(hct.tone, tone, 1.0) << hue << ' ' << tone;
            // 8-bit channels blur the hue of weakly coloured results.
            if (hct.chroma > 10.0) {
                // Hue is an angle: remainder brings the difference into -180 to 180, so 359.5
                // against a requested 0 counts as a drift of 0.5, not 359.5.
                const double drift = std::abs(std::remainder(hct.hue - hue, 360.0));
                EXPECT_LT(drift, 3.0) << hue << ' ' << tone;
            }
        }
}

TEST(ColorScheme, AGreySeedGivesGreyPrimaries)
{
    // Black and white are included because they are the ends of the tone range, where hue carries
    // no information.
    for (Argb seed : {0xFF808080u, 0xFF000000u, 0xFFFFFFFFu, 0xFF3C3C3Cu, 0xFFC0C0C0u}) {
        const CorePalette palette = CorePalette::fromSeed(seed);
        for (int tone = 0; tone <= 100; tone += 5) {
            for (const TonalPalette* p : {&palette.primary, &palette.secondary, &palette.tertiary, &palette.neutral})
                EXPECT_EQ(greySpread(p->tone(tone)), 0) << hexOf(seed) << " tone " << tone;
        }
        for (ThemeBrightness brightness : {ThemeBrightness::light, ThemeBrightness::dark}) {
            const ColorScheme scheme = ColorScheme::fromSeed(seed, brightness);
            EXPECT_EQ(greySpread(scheme.primary), 0) << hexOf(seed);
            EXPECT_EQ(greySpread(scheme.primaryContainer), 0) << hexOf(seed);
        }
    }
}

TEST(ColorScheme, TheUserColourBeatsTheSystemColourWhichBeatsTheDefault)
{
    const QColor user(0xFF, 0x00, 0x00);
    const SystemColors system{QColor(0x00, 0x80, 0x00)};
    // QColor() is present but invalid, and SystemColors{} is present but has no primary. Both must
    // fall through to the next source just as an absent value does.
    struct Case {
        const char* name;
        std::optional<QColor> user;
        std::optional<SystemColors> system;
        Argb seed;
    } cases[] = {
        {"both", user, system, 0xFFFF0000},
        {"only the user's", user, std::nullopt, 0xFFFF0000},
        {"only the system's", std::nullopt, system, 0xFF008000},
        {"neither", std::nullopt, std::nullopt, kDefaultSeedColor},
        {"an invalid user colour", QColor(), system, 0xFF008000},
        {"system colours without a primary", std::nullopt, SystemColors{}, kDefaultSeedColor},
    };
    for (const auto& c : cases) {
        // The chosen seed is checked by itself first, then the scheme built from it, so a failure
        // tells a wrong choice from a wrong scheme.
        EXPECT_EQ(themeSeed(c.user, c.system), c.seed) << c.name;
        for (ThemeBrightness brightness : {ThemeBrightness::light, ThemeBrightness::dark})
            EXPECT_EQ(seedColorScheme(brightness, c.user, c.system), ColorScheme::fromSeed(c.seed, brightness))
                << c.name;
    }
    // Pins an actual colour for the default seed. The comparisons above have the generator on both
    // sides and would not notice a change in its output.
    EXPECT_EQ(seedColorScheme(ThemeBrightness::light).primary, Argb(0xFF325BAF));
}

TEST(ColorScheme, TheRoleTableNamesEveryRoleOnce)
{
    std::vector<std::string_view> names;
    for (const ColorRole& role : kColorRoles)
        names.push_back(role.name);
    // Sorting brings equal names next to each other, so adjacent_find reaching the end means there
    // are no duplicates.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    const ColorScheme scheme = seedColorScheme(ThemeBrightness::dark);
    EXPECT_EQ(scheme.surfaceTint, scheme.primary);
    EXPECT_EQ(scheme.shadow, Argb(0xFF000000));
    EXPECT_EQ(scheme.scrim, Argb(0xFF000000));
}
