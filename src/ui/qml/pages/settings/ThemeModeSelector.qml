import QtQuick
import QtQuick.Templates as T
import Loomtide

// The theme tile: its subtitle names the mode; the three buttons choose light, system or dark;
// a tap elsewhere on the tile moves to the next mode.
SettingsTile {
    id: tile

    // 0 light, 1 system, 2 dark.
    property int mode: 1

    signal modeChosen(int mode)
    signal cycled()

    codePoint: AppIcons.ThemeLightDark
    onClicked: tile.cycled()

    Row {
        objectName: "themeButtons"
        spacing: 0

        Repeater {
            model: [AppIcons.WhiteBalanceSunny, AppIcons.BrightnessAuto, AppIcons.WeatherNight]

            delegate: T.AbstractButton {
                id: segment
                required property int index
                required property int modelData

                objectName: "themeButton" + index
                width: 44
                height: 36
                focusPolicy: Qt.StrongFocus
                onClicked: tile.modeChosen(segment.index)

                background: Rectangle {
                    radius: 8
                    color: tile.mode === segment.index ? Theme.secondaryContainer : "transparent"
                    border.width: 1
                    border.color: tile.mode === segment.index ? Theme.secondaryContainer : Theme.outlineVariant
                }

                contentItem: Item {
                    AppIcon {
                        anchors.centerIn: parent
                        codePoint: segment.modelData
                        size: 20
                        color: tile.mode === segment.index ? Theme.onSecondaryContainer : Theme.onSurfaceVariant
                    }
                }

                HoverHandler {
                    cursorShape: Qt.PointingHandCursor
                }

                FocusRing { radius: 8 }
            }
        }
    }
}
