/*
 * Checks how a window frame's brightness is chosen and applied. A stored dark or light mode
 * decides by itself, while system mode takes the platform's brightness. platformBrightness gets
 * that from the portal's colour-scheme setting and falls back to the application palette when the
 * portal gives no usable preference or fails.
 */
#include "core/util/error.h"
#include "desktop/platform/window_frame.h"
#include "run_task.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace loomtide;

namespace {

class FakeFramePortal final : public PortalSettings {
public:
    std::optional<QVariant> value;
    bool fails = false;
    QCoro::Task<std::optional<QVariant>> read(const QString& group, const QString& key) override
    {
        // Asking for another setting fails like a missing portal, which would send the caller to
        // the palette and break the cases where palette and preference disagree.
        if (group != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            throw Error(QStringLiteral("unexpected setting"));
        if (fails) throw Error(QStringLiteral("no portal"));
        co_return value;
    }
};

// Sets the application palette for one test and puts the old one back.
class FramedPaletteWindow {
public:
    // The palette is shared by the whole application, so the old one is copied before the change
    // and restored by the destructor, even when a test returns early.
    explicit FramedPaletteWindow(QColor window) : m_previous(QGuiApplication::palette())
    {
        QPalette palette = m_previous;
        palette.setColor(QPalette::Window, window);
        QGuiApplication::setPalette(palette);
    }
    ~FramedPaletteWindow() { QGuiApplication::setPalette(m_previous); }

private:
    QPalette m_previous;
};

} // namespace

TEST(WindowFrame, TheStoredThemeModeChoosesTheBrightness)
{
    using B = ThemeBrightness;
    struct Case {
        ThemeMode mode;
        B platform;
        B expected;
    } cases[] = {
        {ThemeMode::dark, B::light, B::dark},  {ThemeMode::dark, B::dark, B::dark},
        {ThemeMode::light, B::dark, B::light}, {ThemeMode::light, B::light, B::light},
        {ThemeMode::system, B::dark, B::dark}, {ThemeMode::system, B::light, B::light},
    };
    for (const auto& c : cases)
        EXPECT_EQ(brightnessForThemeMode(c.mode, c.platform), c.expected) << themeModeName(c.mode).toStdString();
}

TEST(WindowFrame, ThePortalPreferenceWinsOverThePalette)
{
    using B = ThemeBrightness;
    // Where the portal has a preference, the palette says the opposite: 1 on a white window must
    // still give dark, and 2 on a black one light. For 0, 9, text, no value or a failure the
    // palette decides, so QColor(40, 40, 40) gives dark and QColor(240, 240, 240) light.
    struct Case {
        const char* name;
        std::optional<QVariant> value;
        bool fails;
        QColor paletteWindow;
        B expected;
    } cases[] = {
        {"prefers dark", QVariant(1u), false, Qt::white, B::dark},
        {"prefers light", QVariant(2u), false, Qt::black, B::light},
        {"no preference, dark palette", QVariant(0u), false, QColor(40, 40, 40), B::dark},
        {"no preference, light palette", QVariant(0u), false, QColor(240, 240, 240), B::light},
        {"not set", std::nullopt, false, QColor(40, 40, 40), B::dark},
        {"unknown value", QVariant(9u), false, QColor(240, 240, 240), B::light},
        {"not a number", QVariant(QStringLiteral("1")), false, QColor(240, 240, 240), B::light},
        {"portal fails", std::nullopt, true, QColor(40, 40, 40), B::dark},
    };
    for (const auto& c : cases) {
        FramedPaletteWindow palette(c.paletteWindow);
        FakeFramePortal portal;
        portal.value = c.value;
        portal.fails = c.fails;
        EXPECT_EQ(test::runTask(platformBrightness(portal)), c.expected) << c.name;
    }
}

// Off X11 (here the offscreen platform) there is no frame to tell.
TEST(WindowFrame, OffX11SettingTheBrightnessDoesNothing)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("offscreen"));
    QWindow window;
    // create() makes the native window without showing it, so both calls run against a window that
    // has a platform handle.
    window.create();
    setWindowFrameBrightness(window, ThemeBrightness::dark);
    setWindowFrameBrightness(window, ThemeBrightness::light);
}
