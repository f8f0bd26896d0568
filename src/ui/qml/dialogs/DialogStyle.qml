import QtQuick
import Loomtide

// The colour roles and text styles the shared dialogs and sheets wear: the window's theme when
// there is one, else the baseline scheme (light or dark as told), so the dialogs also stand alone.
// The "on…" roles are named content… here: a QML property named on<Upper> reads as a signal handler.
QtObject {
    property bool dark: false

    readonly property var theme: typeof Theme !== "undefined" ? Theme : null
    readonly property bool isDark: theme ? theme.dark : dark

    readonly property color primary: theme ? theme.primary : isDark ? "#d0bcff" : "#6750a4"
    readonly property color contentPrimary: theme ? theme.onPrimary : isDark ? "#381e72" : "#ffffff"
    readonly property color error: theme ? theme.error : isDark ? "#ffb4ab" : "#ba1a1a"
    readonly property color contentError: theme ? theme.onError : isDark ? "#690005" : "#ffffff"
    readonly property color errorContainer: theme ? theme.errorContainer : isDark ? "#93000a" : "#ffdad6"
    readonly property color contentErrorContainer: theme ? theme.onErrorContainer : isDark ? "#ffdad6" : "#410002"
    readonly property color contentSurface: theme ? theme.onSurface : isDark ? "#e6e0e9" : "#1d1b20"
    readonly property color contentSurfaceVariant: theme ? theme.onSurfaceVariant : isDark ? "#cac4d0" : "#49454f"
    readonly property color outline: theme ? theme.outline : isDark ? "#938f99" : "#79747e"
    readonly property color surfaceContainerLow: theme ? theme.surfaceContainerLow : isDark ? "#1d1b20" : "#f7f2fa"
    readonly property color dialogBackground: theme ? theme.dialogBackground : isDark ? "#211f26" : "#f3edf7"
    readonly property color contentInverseSurface: theme ? theme.onInverseSurface : isDark ? "#322f35" : "#f5eff7"
    readonly property color inverseSurface: theme ? theme.inverseSurface : isDark ? "#e6e0e9" : "#322f35"

    readonly property font headlineSmall: theme ? theme.headlineSmall : Qt.font({ pixelSize: 24 })
    readonly property font headlineSmallBold: theme ? theme.headlineSmallBold : Qt.font({ pixelSize: 24, weight: Font.Bold })
    readonly property font bodyLarge: theme ? theme.bodyLarge : Qt.font({ pixelSize: 16 })
    readonly property font bodyMedium: theme ? theme.bodyMedium : Qt.font({ pixelSize: 14 })
}
