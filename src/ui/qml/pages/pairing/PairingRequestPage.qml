import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import Loomtide

// A peer asks to pair: who it is, its name and permissions (advanced), and the answer. Leaving
// the page any other way than Approve declines.
Item {
    id: page

    property PairingRequestModel model: null

    readonly property bool compact: page.model ? page.model.compactAt(height) : height - 56 < 550
    readonly property real gap: compact ? 8 : 16
    readonly property font titleFont: Qt.font({ family: Theme.bodyLarge.family, pixelSize: compact ? 16 : 22,
                                                weight: compact ? Font.Medium : Font.Normal,
                                                capitalization: Font.MixedCase })
    readonly property font bodyFont: Qt.font({ family: Theme.bodyLarge.family, pixelSize: compact ? 14 : 16,
                                               capitalization: Font.MixedCase })

    PageBackground { anchors.fill: parent }

    // The top bar: transparent, 56 px, with the back button.
    Item {
        id: topBar
        width: parent.width
        height: 56
        DialogIconButton {
            objectName: "backButton"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            iconCodePoint: AppIcons.ArrowBack
            iconColor: Theme.onSurface
            toolTip: ""
            Accessible.name: "Back"
            onClicked: Navigator.popPage()
        }
    }

    Flickable {
        id: body
        objectName: "pairingRequestBody"
        anchors.top: topBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: column.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: body.contentHeight > body.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        ColumnLayout {
            id: column
            x: (body.width - width) / 2
            width: Math.min(500, body.width) - 32
            // At least as tall as the page: the free height goes around the device.
            height: Math.max(body.height, implicitHeight)
            spacing: 0

            AppText {
                objectName: "requestTitle"
                Layout.fillWidth: true
                text: I18n.catalog.pairingRequestPage.title
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: page.titleFont
            }
            Item { Layout.fillHeight: true }
            Item { implicitHeight: page.gap }

            AppIcon {
                objectName: "deviceIcon"
                Layout.alignment: Qt.AlignHCenter
                codePoint: DeviceTypes.icon(page.model ? page.model.deviceType : 0)
                size: page.compact ? 80 : 140
            }
            AppText {
                objectName: "deviceName"
                Layout.fillWidth: true
                text: page.model ? page.model.shownName : ""
                horizontalAlignment: Text.AlignHCenter
                // Two lines at most, so the answers stay on screen whatever the name.
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Qt.font({ family: Theme.bodyLarge.family, pixelSize: page.compact ? 28 : 32 })
            }
            AppText {
                objectName: "deviceIp"
                Layout.fillWidth: true
                text: page.model ? page.model.ip : ""
                horizontalAlignment: Text.AlignHCenter
                font: page.bodyFont
                color: Theme.onSurfaceVariant
            }

            Item { implicitHeight: page.gap }
            Item { Layout.fillHeight: true }

            AppButton {
                objectName: "advancedButton"
                Layout.alignment: Qt.AlignHCenter
                filled: false
                iconCodePoint: AppIcons.Settings
                text: I18n.catalog.pairingRequestPage.advanced
                font: page.bodyFont
                onClicked: page.model.openAdvanced()
            }
            Item { implicitHeight: page.gap }

            PairingAnswerButton {
                objectName: "approveButton"
                Layout.alignment: Qt.AlignHCenter
                compact: page.compact
                labelFont: page.titleFont
                fillColor: "#4CAF50"
                iconCodePoint: AppIcons.Check
                text: I18n.catalog.pairingRequestPage.approve
                enabled: page.model !== null && !page.model.answered
                onClicked: page.model.approve()
            }
            Item { implicitHeight: page.gap }
            PairingAnswerButton {
                objectName: "declineButton"
                Layout.alignment: Qt.AlignHCenter
                compact: page.compact
                labelFont: page.titleFont
                fillColor: "#F44336"
                iconCodePoint: AppIcons.Close
                text: I18n.catalog.pairingRequestPage.decline
                enabled: page.model !== null && !page.model.answered
                onClicked: page.model.decline()
            }
            Item { implicitHeight: page.gap }
        }
    }
}
