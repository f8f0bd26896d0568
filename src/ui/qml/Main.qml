import QtQuick
import QtQuick.Window
import Loomtide

// Placeholder home page until the full interface arrives: this device, its server, the snack bar.
Window {
    id: window
    width: 820
    height: 680
    minimumWidth: 400
    minimumHeight: 500
    title: I18n.catalog.appName
    color: "#f6f8f9"

    Column {
        anchors.centerIn: parent
        spacing: 12
        width: Math.min(parent.width - 48, 520)

        Image {
            anchors.horizontalCenter: parent.horizontalCenter
            source: "qrc:/assets/img/app_icon-256.png"
            width: 96; height: 96
            sourceSize: Qt.size(96, 96)
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: home.deviceName
            textFormat: Text.PlainText
            font.pixelSize: 26
            color: "#1b2a30"
            elide: Text.ElideRight
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: home.serverText
            textFormat: Text.PlainText
            font.pixelSize: 15
            color: home.serverRunning ? "#2e7d8c" : "#b3261e"
        }
        AppText {
            anchors.horizontalCenter: parent.horizontalCenter
            text: home.fingerprint
            textFormat: Text.PlainText
            font.pixelSize: 11
            font.family: "monospace"
            color: "#5b6b70"
            elide: Text.ElideMiddle
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
        }
    }

    Rectangle {
        id: snack
        visible: shell.snackText.length > 0
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        height: snackLabel.implicitHeight + 28
        radius: 6
        color: shell.snackIsError ? "#b3261e" : "#313033"
        AppText {
            id: snackLabel
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 16 }
            text: shell.snackText
            textFormat: Text.PlainText
            color: "white"
            wrapMode: Text.Wrap
        }
        MouseArea { anchors.fill: parent; onClicked: shell.dismissSnack() }
    }
}
