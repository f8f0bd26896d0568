/*
 * Runs PlatformBrightness against a fake Settings portal on a private session bus and against the
 * application palette, the two sources its answer can come from. Each test sets the palette, then
 * registers the portal if it uses one, and only then runs start(), so the first reading finds both
 * in place. After that the test changes one source and, where a change is expected, waits for
 * isDark() to turn, because portal signals arrive asynchronously through the bus daemon. Palette,
 * portal and reader are locals in that order, so the reader is destroyed first and the palette is
 * restored last.
 */
#include "desktop/platform/platform_brightness.h"
#include "private_session_bus.h"
#include "run_task.h"

#include <QDBusContext>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");

// The desktop portal's Settings interface at the edge: one stored color-scheme value, read with
// ReadOne and changed with SettingChanged, as the real portal does.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakePortal(QDBusConnection bus, uint colorScheme) : m_bus(std::move(bus)), m_colorScheme(colorScheme)
    {
        // The object is exported before the name is claimed, so a client that sees the service can
        // already call it. If the export fails, the name is never requested and registered() stays
        // false.
        m_registered = m_bus.registerObject(kPortalPath, this, QDBusConnection::ExportAllSlots) &&
                       m_bus.registerService(kPortalService);
    }
    bool registered() const { return m_registered; }

    void change(const QString& group, const QString& key, uint value)
    {
        // Only the color-scheme entry is stored, but the signal goes out for whatever was passed.
        // A change of "contrast" is therefore announced while ReadOne keeps answering with the old
        // scheme.
        if (group == kAppearance && key == QLatin1String("color-scheme")) m_colorScheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"));
        // The third argument has to travel as a D-Bus variant, hence the QDBusVariant; a bare uint
        // would change the signal's signature from ssv to ssu.
        signal << group << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        m_bus.send(signal);
    }

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key)
    {
        if (group != kAppearance || key != QLatin1String("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                           QStringLiteral("Requested setting not found"));
            // sendErrorReply has already answered the call, so this empty value is not sent.
            return {};
        }
        return QDBusVariant(QVariant::fromValue(m_colorScheme));
    }

private:
    QDBusConnection m_bus;
    uint m_colorScheme;
    bool m_registered = false;
};

// Sets the application palette for one test and puts the old one back.
class PaletteWindow {
public:
    explicit PaletteWindow(QColor window) : m_previous(QGuiApplication::palette()) { set(window); }
    ~PaletteWindow() { QGuiApplication::setPalette(m_previous); }
    void set(QColor window)
    {
        // Starting from the saved palette each time means repeated calls do not build on each
        // other; only the Window colour differs from the original.
        QPalette palette = m_previous;
        palette.setColor(QPalette::Window, window);
        QGuiApplication::setPalette(palette);
    }

private:
    QPalette m_previous;
};

constexpr uint kPrefersDark = 1;
constexpr uint kPrefersLight = 2;
constexpr uint kNoPreference = 0;

class PlatformBrightnessTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << bus.failure().toStdString(); }
    test::PrivateSessionBus bus;
};

} // namespace

TEST_F(PlatformBrightnessTest, FollowsTheDesktopUnderSystemAndNotUnderLight)
{
    PaletteWindow palette(Qt::white);
    FakePortal portal(bus.connect(QStringLiteral("portal")), kPrefersLight);
    ASSERT_TRUE(portal.registered());
    PlatformBrightness platform(bus.connect(QStringLiteral("app")));
    test::runTask(platform.start());
    EXPECT_EQ(platform.brightness(), ThemeBrightness::light);

    ThemeMode mode = ThemeMode::system;
    QList<ThemeBrightness> frames;
    QObject window;
    // The mode is captured by reference, so the assignments further down are seen at the next
    // change without following anew.
    followPlatformBrightness(
        platform, &window, [&] { return mode; }, [&](ThemeBrightness b) { frames << b; });

    portal.change(kAppearance, QStringLiteral("color-scheme"), kPrefersDark);
    ASSERT_TRUE(test::waitUntil([&] { return platform.isDark(); }));
    // One entry only: the light value that held when following began was not reported.
    EXPECT_EQ(frames, QList<ThemeBrightness>{ThemeBrightness::dark});

    // Under "light" the desktop still changes, but the frame stays as the theme has it.
    mode = ThemeMode::light;
    portal.change(kAppearance, QStringLiteral("color-scheme"), kPrefersLight);
    // Each change is awaited before the next is sent. Without this wait isDark() would still be
    // true from before, and the next wait would pass without either signal having arrived.
    ASSERT_TRUE(test::waitUntil([&] { return !platform.isDark(); }));
    portal.change(kAppearance, QStringLiteral("color-scheme"), kPrefersDark);
    ASSERT_TRUE(test::waitUntil([&] { return platform.isDark(); }));
    EXPECT_EQ(frames, QList<ThemeBrightness>{ThemeBrightness::dark});

    mode = ThemeMode::system;
    portal.change(kAppearance, QStringLiteral("color-scheme"), kPrefersLight);
    ASSERT_TRUE(test::waitUntil([&] { return !platform.isDark(); }));
    EXPECT_EQ(frames, (QList<ThemeBrightness>{ThemeBrightness::dark, ThemeBrightness::light}));
}

TEST_F(PlatformBrightnessTest, OtherSettingsChangeNothingAndNoPreferenceFallsBackToThePalette)
{
    // The dark palette contradicts the portal's light preference, so a light result can only have
    // come from the portal.
    PaletteWindow palette(QColor(30, 30, 30));
    FakePortal portal(bus.connect(QStringLiteral("portal")), kPrefersLight);
    ASSERT_TRUE(portal.registered());
    PlatformBrightness platform(bus.connect(QStringLiteral("app")));
    test::runTask(platform.start());
    EXPECT_EQ(platform.brightness(), ThemeBrightness::light);
    int changes = 0;
    QObject::connect(&platform, &PlatformBrightness::brightnessChanged, [&] { ++changes; });

    // Another key's change, then the same preference again: no change. A marker change afterwards
    // proves the two earlier signals had been delivered.
    portal.change(kAppearance, QStringLiteral("contrast"), kPrefersDark);
    portal.change(kAppearance, QStringLiteral("color-scheme"), kPrefersLight);
    portal.change(kAppearance, QStringLiteral("color-scheme"), kNoPreference);
    ASSERT_TRUE(test::waitUntil([&] { return platform.isDark(); }));
    EXPECT_EQ(changes, 1);

    // Without a preference the palette's lightness decides, also when the palette changes.
    palette.set(QColor(245, 245, 245));
    ASSERT_TRUE(test::waitUntil([&] { return !platform.isDark(); }));
    EXPECT_EQ(changes, 2);
}

TEST_F(PlatformBrightnessTest, WithoutAPortalThePaletteDecidesAndIsFollowed)
{
    PaletteWindow palette(QColor(20, 20, 20));
    PlatformBrightness platform(bus.connect(QStringLiteral("app")));
    test::runTask(platform.start());
    EXPECT_EQ(platform.brightness(), ThemeBrightness::dark);
    palette.set(Qt::white);
    EXPECT_TRUE(test::waitUntil([&] { return !platform.isDark(); }));
}

// A stated preference wins over the palette until the portal withdraws it.
TEST_F(PlatformBrightnessTest, APortalPreferenceOutranksPaletteChanges)
{
    PaletteWindow palette(Qt::white);
    FakePortal portal(bus.connect(QStringLiteral("portal")), kPrefersDark);
    ASSERT_TRUE(portal.registered());
    PlatformBrightness platform(bus.connect(QStringLiteral("app")));
    test::runTask(platform.start());
    EXPECT_TRUE(platform.isDark());
    palette.set(QColor(250, 250, 250));
    // No change is expected, so there is nothing to wait for; pending events are handled once so
    // that a wrong reaction to the palette could show.
    QCoreApplication::processEvents();
    EXPECT_TRUE(platform.isDark());
}

#include "platform_brightness_test.moc"
