import QtQuick
import Loomtide

// The bar of a page of its own: the back button and an optional title over the page's gradient.
Item {
    id: bar

    property string title
    // Whether the bar paints the gradient's header behind itself.
    property bool header: true
    // Where the bar stands on the page, so its header continues the page's gradient.
    property real pageOffsetY: 0

    implicitHeight: 56

    GradientHeader {
        anchors.fill: parent
        visible: bar.header
        offsetY: bar.pageOffsetY
    }

    HomeIconButton {
        id: back
        objectName: "backButton"
        anchors.left: parent.left
        anchors.leftMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        codePoint: AppIcons.ArrowBack
        iconColor: Theme.onSurface
        onClicked: Navigator.popPage()
    }

    AppText {
        anchors.left: back.right
        anchors.leftMargin: 12
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        visible: bar.title.length > 0
        text: bar.title
        font.pixelSize: 22
        color: Theme.onSurface
        elide: Text.ElideRight
    }
}
