import QtQuick
import QtQuick.Window
import Loomtide

// The window until the navigator arrives: the home page and the snack bar.
Window {
    id: window
    width: 820
    height: 680
    minimumWidth: 400
    minimumHeight: 500
    title: I18n.catalog.appName
    color: Theme.surface

    HomePage {
        objectName: "homePage"
        anchors.fill: parent
        controller: homeController
        device: home
    }

    Rectangle {
        id: snack
        visible: shell.snackText.length > 0
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        // Above the compact layout's bottom bar.
        anchors.bottomMargin: window.width < 700 ? 96 : 16
        height: snackLabel.implicitHeight + 28
        radius: 8
        color: shell.snackIsError ? Theme.error : Theme.inverseSurface
        AppText {
            id: snackLabel
            anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter; margins: 16 }
            text: shell.snackText
            textFormat: Text.PlainText
            color: shell.snackIsError ? Theme.onError : Theme.onInverseSurface
            wrapMode: Text.Wrap
        }
        MouseArea { anchors.fill: parent; onClicked: shell.dismissSnack() }
    }
}
