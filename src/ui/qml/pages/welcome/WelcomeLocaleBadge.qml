import QtQuick
import Loomtide

// A language's badge: its short text on a rounded square in the primary colour.
Rectangle {
    id: badge

    // The badge's own short text ("EN", "ZH").
    property string badgeText

    implicitWidth: 32
    implicitHeight: 32
    radius: 10
    color: Theme.primary

    AppText {
        anchors.centerIn: parent
        text: badge.badgeText
        color: Theme.onPrimary
        font.family: Theme.labelLarge.family
        font.weight: Font.Bold
        font.pixelSize: badge.badgeText.length >= 2 ? 12.8 : 17.92
        lineHeightMode: Text.ProportionalHeight
        lineHeight: 1.0
        wrapMode: Text.NoWrap
        LayoutMirroring.enabled: false
    }
}
