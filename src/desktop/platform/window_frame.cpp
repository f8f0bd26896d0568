/*
 * Settles whether the desktop is dark or light and writes a brightness onto an X11 window as a
 * frame hint. platformBrightness() asks the portal first and falls back on the palette, and
 * brightnessForThemeMode() lets a stored dark or light mode override the platform value it is
 * given. Nothing is kept between calls, so a change takes effect on a frame when
 * setWindowFrameBrightness() is called again.
 */
#include "desktop/platform/window_frame.h"

#include <QGuiApplication>
#include <QPalette>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace loomtide {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    // The 0 asks the server to create a name it does not know yet. The call waits for the reply,
    // which is null on error and has to be freed here.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

void setWindowFrameBrightness(QWindow& window, ThemeBrightness brightness)
{
    // The offscreen platform may hold an X connection too, but its windows are not X windows.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return;
    const xcb_atom_t property = internAtom(connection, "_GTK_THEME_VARIANT");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (property == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
    const QByteArray variant =
        brightness == ThemeBrightness::dark ? QByteArrayLiteral("dark") : QByteArrayLiteral("light");
    // Format 8 makes the length a count of bytes: 4 for "dark", 5 for "light".
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), property, utf8, 8,
                        uint32_t(variant.size()), variant.constData());
    // xcb buffers requests, so without the flush the change could wait until something else is
    // sent.
    xcb_flush(connection);
}

ThemeBrightness brightnessForThemeMode(ThemeMode stored, ThemeBrightness platform)
{
    switch (stored) {
    case ThemeMode::dark:
        return ThemeBrightness::dark;
    case ThemeMode::light:
        return ThemeBrightness::light;
    case ThemeMode::system:
        break;
    }
    return platform;
}

std::optional<ThemeBrightness> brightnessFromColorScheme(const QVariant& value)
{
    // A string "1" would convert with toUInt() as well, so the type is checked first. A negative
    // Int wraps to a large number and ends as no preference.
    if (value.typeId() != QMetaType::UInt && value.typeId() != QMetaType::Int) return std::nullopt;
    const uint scheme = value.toUInt();
    if (scheme == 1) return ThemeBrightness::dark;
    if (scheme == 2) return ThemeBrightness::light;
    return std::nullopt;
}

ThemeBrightness paletteBrightness()
{
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    // Lightness runs from 0 to 255: 127 is still dark, 128 is light.
    return window.lightness() < 128 ? ThemeBrightness::dark : ThemeBrightness::light;
}

QCoro::Task<std::optional<ThemeBrightness>> portalBrightness(PortalSettings& portal)
{
    std::optional<ThemeBrightness> preferred;
    try {
        std::optional<QVariant> value =
            co_await portal.read(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"));
        if (value) preferred = brightnessFromColorScheme(*value);
    } catch (const std::exception&) {
        // No portal: the caller asks the palette.
    }
    co_return preferred;
}

QCoro::Task<ThemeBrightness> platformBrightness(PortalSettings& portal)
{
    std::optional<ThemeBrightness> preferred = co_await portalBrightness(portal);
    co_return preferred.value_or(paletteBrightness());
}

} // namespace loomtide
