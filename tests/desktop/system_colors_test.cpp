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
class FakePortal final : public PortalSettings {
public:
    std::variant<std::nullopt_t, QVariant, Failure> answer = std::nullopt;
    QStringList asked;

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
    struct Case {
        const char* name;
        std::variant<std::nullopt_t, QVariant, Failure> answer;
        std::optional<SystemColors> colors;
        QStringList printed;
    } cases[] = {
        {"accent",
         rgb(0.2, 0.4, 1.0),
         SystemColors{QColor::fromRgbF(0.2f, 0.4f, 1.0f)},
         {"org.freedesktop.portal.Desktop: detected accent colour #3366ff"}},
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
        FakePortal portal;
        portal.answer = c.answer;
        QStringList printed;
        auto colors = test::runTask(loadSystemColors(portal, [&](const QString& line) { printed << line; }));
        EXPECT_EQ(colors, c.colors) << c.name;
        EXPECT_EQ(printed, c.printed) << c.name;
        EXPECT_EQ(portal.asked, QStringList{"org.freedesktop.appearance accent-color"}) << c.name;
    }
}

TEST(SystemColors, AccentValuesOfOtherShapesAreNoColour)
{
    EXPECT_EQ(accentColorFromPortal(rgb(0, 0, 0)), QColor(0, 0, 0));
    EXPECT_EQ(accentColorFromPortal(rgb(1, 1, 1)), QColor(255, 255, 255));
    EXPECT_EQ(accentColorFromPortal(QVariantList{0.5, 0.5}), std::nullopt);
    EXPECT_EQ(accentColorFromPortal(QVariantList{0.5, 0.5, QStringLiteral("x")}), std::nullopt);
    EXPECT_EQ(accentColorFromPortal(QVariant()), std::nullopt);
}

// A bus that is not there answers at once, so start-up never waits for it.
TEST(SystemColors, WithoutASessionBusThereAreNoColours)
{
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
