import QtQuick
import Loomtide

// The clipboard tab until its page arrives: how other devices see this device and the fingerprint
// that identifies it.
Item {
    id: tab

    // The tab's view model, made by the window (null until it exists).
    property var model: null
    // This device as the home page's model describes it (deviceName, serverRunning, fingerprint).
    property var device: null

    Rectangle {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 460)
        height: column.implicitHeight + 64
        radius: 28
        color: Theme.surfaceContainerLow
        border.width: 1
        border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.6)

        Column {
            id: column
            anchors.centerIn: parent
            width: parent.width - 56
            spacing: 0

            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "qrc:/assets/img/app_icon-256.png"
                width: 80
                height: 80
                sourceSize: Qt.size(160, 160)
                smooth: true
                mipmap: true
            }
            Item { width: 1; height: 20 }
            AppText {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: I18n.catalog.devices.thisDeviceLabel
                color: Theme.onSurfaceVariant
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 6 }
            AppText {
                objectName: "homeDeviceName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: tab.device ? tab.device.deviceName : ""
                color: Theme.onSurface
                font.pixelSize: 26
                font.weight: Font.DemiBold
                elide: Text.ElideRight
            }
            Item { width: 1; height: 20 }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.outlineVariant
                opacity: 0.7
            }
            Item { width: 1; height: 16 }
            AppText {
                objectName: "homeFingerprint"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: tab.device ? tab.device.fingerprint.replace(/(.{4})(?!$)/g, "$1 ") : ""
                color: Theme.onSurfaceVariant
                font.family: "monospace"
                font.pixelSize: 12
                wrapMode: Text.WrapAnywhere
                lineHeight: 1.3
            }
        }
    }
}
