import QtQuick
import QtQuick.Controls.Material
import Loomtide

// A sheet with one button that answers true (a server error, a pairing confirmation).
SheetFrame {
    id: sheet

    property string buttonLabel

    leftPadding: 16
    topPadding: 16
    rightPadding: 16
    bottomPadding: Math.max(10, 26 - bottomViewPadding)

    AppButton {
        objectName: "sheetButton"
        width: parent.width
        topPadding: 16
        bottomPadding: 16
        radius: 20
        text: sheet.buttonLabel
        font.pixelSize: sheet.style.bodyLarge.pixelSize > 0 ? sheet.style.bodyLarge.pixelSize : 16
        fillColor: sheet.destructive ? sheet.style.error : sheet.style.primary
        foreground: sheet.destructive ? sheet.style.contentError : sheet.style.contentPrimary
        contentItem: AppText {
            text: parent.text
            font: parent.font
            color: parent.contentColor
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        onClicked: sheet.pop(true)
    }
}
