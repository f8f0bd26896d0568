import QtQuick
import QtQuick.Controls.Material
import Loomtide

// The welcome page's bottom bar: a fade from the page into the bar colour, and one wide button that
// reads "Next", then "Get started", and shows a spinner while the flow completes.
Item {
    id: bar

    property var insets: PageLayout.insetsFromWidth(width)
    property color barColor: Theme.surface
    property bool isLast: false
    property bool busy: false
    // The button's height and the space below it.
    property real buttonHeight: 48
    property real bottomPadding: 16

    signal pressed()

    implicitHeight: 8 + buttonHeight + bottomPadding

    // The fade ignores the pointer: the page below stays reachable through it.
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: Qt.rgba(bar.barColor.r, bar.barColor.g, bar.barColor.b, 0) }
            GradientStop { position: 0.5; color: bar.barColor }
            GradientStop { position: 1.0; color: bar.barColor }
        }
    }

    AppButton {
        id: button
        objectName: "welcomeButton"
        anchors {
            left: parent.left
            right: parent.right
            top: parent.top
            leftMargin: (bar.LayoutMirroring.enabled ? bar.insets.trailing : bar.insets.leading) + 16
            rightMargin: (bar.LayoutMirroring.enabled ? bar.insets.leading : bar.insets.trailing) + 16
            topMargin: 8
        }
        height: bar.buttonHeight
        enabled: !(bar.isLast && bar.busy)
        fillColor: Theme.dark ? Theme.primaryContainer : Theme.primary
        foreground: Theme.dark ? Theme.onPrimaryContainer : Theme.onPrimary
        disabledFillColor: Qt.tint(Theme.surface, Qt.rgba(Theme.onSurface.r, Theme.onSurface.g, Theme.onSurface.b, 0.12))
        font.pixelSize: 22
        font.weight: Font.Medium
        onClicked: bar.pressed()

        contentItem: Item {
            implicitHeight: 28
            BusyIndicator {
                objectName: "welcomeSpinner"
                anchors.centerIn: parent
                width: 24
                height: 24
                padding: 0
                visible: bar.busy
                running: bar.busy
                Material.accent: button.contentColor
            }
            Item {
                anchors.fill: parent
                visible: !bar.busy
                AppText {
                    objectName: "welcome_next_page"
                    anchors.fill: parent
                    text: I18n.catalog.welcome.next
                    font: button.font
                    color: button.contentColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    opacity: bar.isLast ? 0 : 1
                    Behavior on opacity { NumberAnimation { duration: 250 } }
                }
                AppText {
                    objectName: "welcome_get_started"
                    anchors.fill: parent
                    text: I18n.catalog.welcome.getStarted
                    font: button.font
                    color: button.contentColor
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    opacity: bar.isLast ? 1 : 0
                    Behavior on opacity { NumberAnimation { duration: 250 } }
                }
            }
        }
    }
}
