// The window frame brightness as the window manager sees it: a property on the real X window.
#include "desktop/platform/window_frame.h"

#include <QGuiApplication>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

using namespace loomtide;

namespace {

// Asks only for an atom the server already knows (the 1), so a name nobody has made gives
// XCB_ATOM_NONE instead of creating it.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // xcb leaves replies to the caller to free; free() takes null, so the failed case needs no
    // branch.
    std::free(reply);
    return result;
}

// The property's type and text, read back from the server.
std::pair<xcb_atom_t, QByteArray> themeVariant(xcb_connection_t* connection, xcb_window_t window)
{
    // Any type is accepted so that the test can check it. The limit of 64 counts 32-bit units, 256
    // bytes, ample for "light".
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, atom(connection, "_GTK_THEME_VARIANT"), XCB_ATOM_ANY, 0, 64), nullptr);
    if (!reply) return {XCB_ATOM_NONE, {}};
    // QByteArray copies the bytes, which belong to the reply and go with the free below.
    std::pair<xcb_atom_t, QByteArray> result{
        reply->type,
        QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply))};
    std::free(reply);
    return result;
}

} // namespace

TEST(X11WindowFrame, TheWindowCarriesTheGtkThemeVariant)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr) << "needs the xcb platform";
    xcb_connection_t* connection = x11->connection();
    QWindow window;
    window.create();
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");

    setWindowFrameBrightness(window, ThemeBrightness::dark);
    EXPECT_EQ(themeVariant(connection, id), std::make_pair(utf8, QByteArray("dark")));
    // The second value must replace the first, not be appended to it.
    setWindowFrameBrightness(window, ThemeBrightness::light);
    EXPECT_EQ(themeVariant(connection, id), std::make_pair(utf8, QByteArray("light")));
}
