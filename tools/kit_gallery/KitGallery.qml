import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Loomtide

ApplicationWindow {
    id: window
    width: 900
    height: 980
    visible: true
    title: "Kit gallery"
    Material.theme: galleryDark ? Material.Dark : Material.Light
    Material.primary: "#315AAE"
    Material.accent: "#315AAE"
    LayoutMirroring.enabled: galleryRtl
    LayoutMirroring.childrenInherit: true

    readonly property string markupAlias: "<img src=\"http://127.0.0.1:9/x\"> Laptop & <b>Me</b>"

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 48

        ColumnLayout {
            id: column
            x: 24
            y: 24
            width: window.width - 48
            spacing: 16

            AppText { text: "Icons by name"; font.pixelSize: 20; font.weight: Font.Medium }

            GridLayout {
                columns: 8
                columnSpacing: 8
                rowSpacing: 8
                Repeater {
                    model: AppIcons.codePoints()
                    delegate: Rectangle {
                        required property int modelData
                        Layout.preferredWidth: 100
                        Layout.preferredHeight: 70
                        radius: 8
                        color: window.Material.theme === Material.Dark ? "#2b2d31" : "#eef1f8"
                        AppIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            y: 8
                            codePoint: modelData
                            size: 28
                        }
                        AppText {
                            anchors.horizontalCenter: parent.horizontalCenter
                            anchors.bottom: parent.bottom
                            anchors.bottomMargin: 6
                            width: parent.width - 8
                            horizontalAlignment: Text.AlignHCenter
                            elide: Text.ElideRight
                            font.pixelSize: 10
                            opacity: 0.8
                            text: "0x" + modelData.toString(16).toUpperCase() + " " + AppIcons.name(modelData)
                        }
                    }
                }
            }

            AppText { text: "Buttons"; font.pixelSize: 20; font.weight: Font.Medium }
            Flow {
                Layout.fillWidth: true
                spacing: 12
                AppButton { text: "Open Settings" }
                AppButton { text: "Approve"; fillColor: "#4CAF50"; iconCodePoint: AppIcons.Check }
                AppButton { text: "Delete"; fillColor: window.Material.color(Material.Red); iconCodePoint: AppIcons.TrashCanOutline }
                AppButton { text: "Copy"; iconCodePoint: AppIcons.CopyFromDevice }
                AppButton { text: "Disabled"; enabled: false }
                AppButton { text: "Cancel"; filled: false }
                AppButton { text: "Add"; filled: false; iconCodePoint: AppIcons.Add }
            }

            AppText { text: "Text from outside"; font.pixelSize: 20; font.weight: Font.Medium }
            AppText { text: "AppText: " + window.markupAlias; font.pixelSize: 16 }
            AppButton { text: window.markupAlias }
            CheckBox { text: TextKit.escaped("CheckBox through TextKit: " + window.markupAlias); checked: true }
            Item {
                Layout.preferredWidth: tipAnchor.width
                Layout.preferredHeight: 64
                AppText { id: tipAnchor; y: 44; text: "AppToolTip above this line" }
                AppToolTip { parent: tipAnchor; visible: true; delay: 0; timeout: -1; text: window.markupAlias }
            }
        }
    }
}
