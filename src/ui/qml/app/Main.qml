import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Loomtide

// The root of the window: the themes, the locale and its direction, the navigator's page stack and,
// above it, the snack bars.
ApplicationWindow {
    id: window
    width: 820
    height: 680
    minimumWidth: 400
    minimumHeight: 500
    title: RootApp.title
    color: Theme.surface
    locale: Qt.locale(RootApp.localeName)
    // The controls and popups inherit it; texts of their own take it through AppText.
    font.family: Theme.textFamily

    // Right-to-left languages mirror every anchor and layout below.
    LayoutMirroring.enabled: RootApp.mirrored
    LayoutMirroring.childrenInherit: true

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    Material.background: Theme.surface
    Material.foreground: Theme.onSurface

    NavigatorHost {
        id: navigatorHost
        objectName: "navigatorHost"
        anchors.fill: parent
        focus: true
    }

    SnackBarHost {
        id: snackBarHost
        objectName: "snackBarHost"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.bottomMargin: SnackBarMessenger.bottomInset
        z: 1
    }

    // The part of the window's bottom the bar takes now, for what must stay clear of it.
    Binding {
        target: SnackBarMessenger
        property: "coveredHeight"
        value: snackBarHost.visible ? Math.max(0, snackBarHost.height * snackBarHost.shown - snackBarHost.dragOffset) : 0
    }
}
