import QtQuick
import QtQuick.Templates as T
import Loomtide

// A device as a card: its icon, name and address over Copy and Paste (paired) or Pair devices. In
// placeholder mode the name, the address and the buttons are ghost boxes. Takes plain values only:
// the clipboard tab and the devices tab both build it.
Item {
    id: card

    property int iconCodePoint: 0
    // Shown as plain text, exactly as given.
    property string name
    property string address
    property bool shortenIp: false
    property color background: Theme.surfaceTintedElevation3
    property color foreground: Theme.onSurface
    // 0..1, or negative while no transfer with the device exists.
    property real receiveProgress: -1
    property real sendProgress: -1
    property bool paired: false
    // Neither action: a ghost of a card.
    property bool placeholderMode: false
    property color ghostColor: Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g, Theme.onSurfaceVariant.b, 0.07)

    // Copy (also Pair devices) and Paste; a tap on the address.
    signal copyPressed()
    signal pastePressed()
    signal addressTapped()

    readonly property string shownAddress: shortenIp ? DeviceCards.shortIpText(address) : address
    readonly property real topRowHeight: 5 + 16 + 40 + 10

    implicitWidth: 320
    implicitHeight: topRowHeight + 55

    // Elevation 8 as a soft shadow below the card (no blur effects in this Qt).
    Repeater {
        model: card.placeholderMode ? 0 : 4
        Rectangle {
            required property int index
            x: -index
            y: 2 + index * 1.5
            width: card.width + 2 * index
            height: card.height + index
            radius: 16 + index
            color: "black"
            opacity: (Theme.dark ? 221 : 66) / 255 * (0.22 - index * 0.045)
        }
    }

    Rectangle {
        id: frame
        objectName: "deviceCardFrame"
        anchors.fill: parent
        radius: 16
        color: card.background
        border.width: card.placeholderMode ? 0 : 1
        border.color: Qt.rgba(Theme.primary.r, Theme.primary.g, Theme.primary.b, Theme.dark ? 0.22 : 0.14)
        clip: true

        // Start part: the icon, then the name filling what the address leaves.
        AppIcon {
            id: icon
            x: card.mirrored ? parent.width - 16 - width : 16
            y: 5 + 16
            size: 40
            codePoint: card.iconCodePoint
            color: card.foreground
        }

        Item {
            id: nameBox
            objectName: "deviceNameBox"
            readonly property real startX: 16 + 40 + 10
            x: card.mirrored ? addressArea.width : startX
            y: 5 + (16 + 40 + 10 - height) / 2
            width: parent.width - startX - addressArea.width
            height: 40

            MarqueeText {
                objectName: "deviceName"
                visible: !card.placeholderMode
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width
                height: parent.height
                value: card.name
                fontSize: 28
                color: card.foreground
                fadeColor: card.background
            }
            GhostTextBox {
                visible: card.placeholderMode
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width)
                clip: true
                content: card.name
                fontSize: 28
                boxColor: card.ghostColor
            }
        }

        // End part: the address; a tap switches every card between short and full addresses.
        Item {
            id: addressArea
            objectName: "deviceAddress"
            x: card.mirrored ? 0 : parent.width - width
            y: 0
            width: (card.placeholderMode ? ghostAddress.implicitWidth : addressText.implicitWidth) + 32
            height: (card.placeholderMode ? ghostAddress.implicitHeight : addressText.implicitHeight) + 32

            AppText {
                id: addressText
                objectName: "deviceAddressText"
                visible: !card.placeholderMode
                x: 16
                y: 16
                text: card.shownAddress
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Theme.onSurfaceVariant
            }
            GhostTextBox {
                id: ghostAddress
                visible: card.placeholderMode
                x: 16
                y: 16
                content: card.shownAddress
                fontSize: 11
                boxColor: card.ghostColor
            }
            KeyTarget {
                objectName: "deviceAddressKey"
                anchors.fill: parent
                enabled: !card.placeholderMode
                radius: 8
                onClicked: card.addressTapped()
            }
            MouseArea {
                id: addressTap
                objectName: "deviceAddressTap"
                anchors.fill: parent
                enabled: !card.placeholderMode
                hoverEnabled: true
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: card.addressTapped()
            }
            AppToolTip {
                visible: card.shortenIp && !card.placeholderMode && addressTap.containsMouse && addressTap.Window.window !== null
                text: card.address
            }
        }

        // Bottom part.
        Item {
            id: bottom
            y: card.topRowHeight
            width: parent.width
            height: 55

            // Placeholder: the two labels as ghosts, spread evenly.
            Row {
                visible: card.placeholderMode
                anchors.verticalCenter: parent.verticalCenter
                readonly property real gap: (parent.width - ghostCopy.width - ghostPaste.width) / 3
                x: gap
                spacing: gap
                GhostTextBox { id: ghostCopy; content: I18n.catalog.home.copy; boxColor: card.ghostColor }
                GhostTextBox { id: ghostPaste; content: I18n.catalog.home.paste; boxColor: card.ghostColor }
            }

            // Paired: Copy | Paste.
            Row {
                visible: !card.placeholderMode && card.paired
                anchors.fill: parent

                ProgressActionButton {
                    objectName: "copyButton"
                    width: (parent.width - 1) / 2
                    height: parent.height
                    label: I18n.catalog.home.copy
                    iconCodePoint: AppIcons.CopyFromDevice
                    progress: card.receiveProgress
                    onClicked: card.copyPressed()
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1
                    height: 39
                    color: Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g, Theme.onSurfaceVariant.b, 0.3)
                }
                ProgressActionButton {
                    objectName: "pasteButton"
                    width: (parent.width - 1) / 2
                    height: parent.height
                    label: I18n.catalog.home.paste
                    iconCodePoint: AppIcons.ClipboardText
                    progress: card.sendProgress
                    onClicked: card.pastePressed()
                }
            }

            // Not paired: one button that asks to pair.
            T.AbstractButton {
                id: pairButton
                objectName: "pairButton"
                visible: !card.placeholderMode && !card.paired
                anchors.fill: parent
                hoverEnabled: true
                focusPolicy: Qt.StrongFocus
                onClicked: card.copyPressed()

                background: Rectangle {
                    color: Theme.onSurface
                    opacity: pairButton.down ? 0.1 : pairButton.hovered ? 0.06 : pairButton.visualFocus ? 0.1 : 0
                }
                contentItem: Item {
                    AppText {
                        anchors.centerIn: parent
                        text: I18n.catalog.home.pairDevices
                        color: Theme.primary
                        font.weight: Font.Medium
                    }
                }
                Rectangle {
                    x: 16
                    width: parent.width - 32
                    height: 1
                    color: Qt.rgba(Theme.onSurfaceVariant.r, Theme.onSurfaceVariant.g, Theme.onSurfaceVariant.b, 0.1)
                }

                FocusRing {}
            }
        }
    }

    readonly property bool mirrored: LayoutMirroring.enabled
}
