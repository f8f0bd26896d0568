/*
 * Checks the path from the desktop portal's accent-colour setting to the colours a theme is built
 * from. A fake PortalSettings hands loadSystemColors one prepared answer, and runTask drives the
 * coroutine to its end so that the result, the printed lines and the settings asked for can be
 * compared. An RGB triple within 0 to 1 gives SystemColors holding a light scheme's primary; an
 * absent, malformed or failed answer gives no value. Later tests feed that result into the seed
 * functions, call accentColorFromPortal directly and try DBusPortalSettings on a dead bus.
 */
#include "core/theme/color_scheme.h"
#include "core/util/error.h"
#include "desktop/platform/system_colors.h"
#include "run_task.h"

#include <QDBusConnection>
#include <gtest/gtest.h>
#include <variant>

using namespace loomtide;

namespace {

struct Failure {
    QString text;
};

// The portal at the edge: one answer per setting (a value, nothing, or a failure).
class FakeColorPortal final : public PortalSettings {
public:
    std::variant<std::nullopt_t, QVariant, Failure> answer = std::nullopt;
    QStringList asked;

    // Because the body has co_return it is a coroutine, so the throw is kept in the task and
    // reaches whoever awaits it, not the plain call.
    QCoro::Task<std::optional<QVariant>> read(const QString& group, const QString& key) override
    {
        asked << group + QLatin1Char(' ') + key;
        if (auto* failure = std::get_if<Failure>(&answer)) throw Error(failure->text);
        if (auto* value = std::get_if<QVariant>(&answer)) co_return *value;
        co_return std::nullopt;
    }
};

QVariant rgb(double r, double g, double b)
{
    return QVariantList{r, g, b};
}

} // namespace

TEST(SystemColors, TheAccentColourIsThePrimary)
{
    // A value of the wrong kind or range prints nothing, just like an unset one; a line is
    // expected for a detected colour and for a failed read.
    struct Case {
        const char* name;
        std::variant<std::nullopt_t, QVariant, Failure> answer;
        std::optional<SystemColors> colors;
        QStringList printed;
    } cases[] = {
        {"accent",
         rgb(0x35 / 255.0, 0x84 / 255.0, 0xE4 / 255.0),
         SystemColors{toQColor(ColorScheme::fromSeed(0xFF3584E4, ThemeBrightness::light).primary)},
         {"org.freedesktop.portal.Desktop: detected accent colour #3584e4"}},
        {"not set", std::nullopt, std::nullopt, {}},
        {"out of range", rgb(-1.0, -1.0, -1.0), std::nullopt, {}},
        {"above one", rgb(0.5, 1.5, 0.5), std::nullopt, {}},
        {"not a colour", QVariant(7u), std::nullopt, {}},
        {"failure",
         Failure{"org.freedesktop.DBus.Error.ServiceUnknown: no portal"},
         std::nullopt,
         {"org.freedesktop.portal.Desktop: failed to read the accent colour: "
          "org.freedesktop.DBus.Error.ServiceUnknown: no portal"}},
    };
    for (const auto& c : cases) {
        FakeColorPortal portal;
        portal.answer = c.answer;
        QStringList printed;
        auto colors = test::runTask(loadSystemColors(portal, [&](const QString& line) { printed << line; }));
        EXPECT_EQ(colors, c.colors) << c.name;
        EXPECT_EQ(printed, c.printed) << c.name;
        // One request per load in each case, so a failed read is not tried again.
        EXPECT_EQ(portal.asked, QStringList{"org.freedesktop.appearance accent-color"}) << c.name;
    }
}

// The accent colour seeds a light scheme; that scheme's primary is what the themes later take as
// their seed when the user has chosen no colour.
TEST(SystemColors, TheAccentColourBecomesTheLightSchemesPrimaryAsSeed)
{
    FakeColorPortal portal;
    portal.answer = rgb(0x35 / 255.0, 0x84 / 255.0, 0xE4 / 255.0);
    const auto colors = test::runTask(loadSystemColors(portal, [](const QString&) {}));
    ASSERT_TRUE(colors.has_value());
    // Tone 40 of the accent's hue and chroma (#005EB2 in the reference table), not the accent itself.
    const QColor primary = colors->primary;
    EXPECT_NEAR(primary.red(), 0x00, 1);
    EXPECT_NEAR(primary.green(), 0x5E, 1);
    EXPECT_NEAR(primary.blue(), 0xB2, 1);
    // rgba() packs the opaque colour as 0xAARRGGBB, so #005EB2 becomes the seed 0xFF005EB2.
    EXPECT_EQ(themeSeed(std::nullopt, colors), Argb(primary.rgba()));
    EXPECT_EQ(seedColorScheme(ThemeBrightness::dark, std::nullopt, colors),
              ColorScheme::fromSeed(Argb(primary.rgba()), ThemeBrightness::dark));
    // The user's colour still wins.
    EXPECT_EQ(seedColorScheme(ThemeBrightness::light, QColor(Qt::red), colors),
              ColorScheme::fromSeed(0xFFFF0000, ThemeBrightness::light));
}

TEST(SystemColors, AccentValuesOfOtherShapesAreNoColour)
{
    // Both ends of the channel range count: 0 maps to 0 and 1 to 255. A list of two, a third
    // element that is not a number, and an invalid QVariant give no colour.
    EXPECT_EQ(accentColorFromPortal(rgb(0, 0, 0)), QColor(0, 0, 0));
    EXPECT_EQ(accentColorFromPortal(rgb(1, 1, 1)), QColor(255, 255, 255));
    EXPECT_EQ(accentColorFromPortal(QVariantList{0.5, 0.5}), std::nullopt);
    EXPECT_EQ(accentColorFromPortal(QVariantList{0.5, 0.5, QStringLiteral("x")}), std::nullopt);
    EXPECT_EQ(accentColorFromPortal(QVariant()), std::nullopt);
}

// A bus that is not there answers at once, so start-up never waits for it.
TEST(SystemColors, WithoutASessionBusThereAreNoColours)
{
    // Qt keeps bus connections in a process-wide table by name, so this one gets its own name and
    // the test's last line takes it out again.
    QDBusConnection noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/loomtide-bus"),
                                                          QStringLiteral("loomtide-no-bus"));
    ASSERT_FALSE(noBus.isConnected());
    DBusPortalSettings portal(noBus);
    QStringList printed;
    auto colors = test::runTask(loadSystemColors(portal, [&](const QString& line) { printed << line; }));
    EXPECT_EQ(colors, std::nullopt);
    EXPECT_EQ(printed, QStringList{"org.freedesktop.portal.Desktop: failed to read the accent colour: no session bus"});
    QDBusConnection::disconnectFromBus(QStringLiteral("loomtide-no-bus"));
}
