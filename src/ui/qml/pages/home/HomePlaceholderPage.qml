import QtQuick
import Loomtide

// The home page until its tabs exist: how other devices see this device, its server and the
// fingerprint that identifies it.
Item {
    id: page

    property HomePageModel model: null
    readonly property bool serverDown: model !== null && model.serverDown
    readonly property bool serverRunning: model !== null && model.serverRunning

    Flickable {
        id: flickable
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 64)
        boundsBehavior: Flickable.DragOverBounds
        clip: true

        Rectangle {
            id: card
            objectName: "homeCard"
            anchors.centerIn: parent
            width: Math.min(flickable.width - 48, 460)
            height: column.implicitHeight + 72
            radius: 28
            color: Theme.surfaceContainerLow
            border.width: 1
            border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.6)

            Column {
                id: column
                anchors.centerIn: parent
                width: parent.width - 64
                spacing: 0

                Image {
                    anchors.horizontalCenter: parent.horizontalCenter
                    source: "qrc:/assets/img/app_icon.png"
                    width: 88
                    height: 88
                    sourceSize: Qt.size(176, 176)
                    smooth: true
                    mipmap: true
                }

                Item { width: 1; height: 24 }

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
                    text: page.model ? page.model.deviceName : ""
                    font.pixelSize: 28
                    font.weight: Font.DemiBold
                    elide: Text.ElideRight
                }

                Item { width: 1; height: 20 }

                // The server: its port while it runs, the error once start-up could not start it.
                Rectangle {
                    objectName: "homeServerState"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: page.serverRunning || page.serverDown
                    height: 32
                    width: serverRow.implicitWidth + 28
                    radius: 16
                    color: page.serverDown ? Theme.errorContainer : Theme.secondaryContainer

                    Row {
                        id: serverRow
                        anchors.centerIn: parent
                        spacing: 8

                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: page.serverDown ? Theme.error : Theme.primary
                        }
                        AppText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: page.serverDown ? I18n.catalog.serverError.title
                                                  : I18n.catalog.settings.port + " " + (page.model ? page.model.port : "")
                            color: page.serverDown ? Theme.onErrorContainer : Theme.onSecondaryContainer
                            font.pixelSize: 13
                            font.weight: Font.Medium
                        }
                    }
                }

                Item { width: 1; height: 28 }

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Theme.outlineVariant
                    opacity: 0.7
                }

                Item { width: 1; height: 20 }

                // The certificate's fingerprint, in groups of four that are easy to compare aloud.
                AppText {
                    objectName: "homeFingerprint"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: page.model ? page.model.fingerprintGroups : ""
                    color: Theme.onSurfaceVariant
                    font.family: "monospace"
                    font.pixelSize: 12
                    font.letterSpacing: 0.4
                    wrapMode: Text.WrapAnywhere
                    lineHeight: 1.3
                }
            }
        }
    }
}
