import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Window
import Loomtide

// The language drop-down: each of the 22 languages with its badge and its own name. With no stored
// language it shows the language in use.
T.ComboBox {
    id: selector
    objectName: "languageSelector"

    // The width the name may take besides badge, gaps and arrow.
    property real roomWidth: 300
    readonly property real nameWidth: Math.max(0, roomWidth - 92)
    readonly property var languages: WelcomeFlow.languages
    readonly property int storedIndex: indexOfTag(WelcomeFlow.storedLocaleTag)
    readonly property int shownIndex: storedIndex >= 0 ? storedIndex : indexOfTag(WelcomeFlow.currentLocaleTag)
    readonly property var shown: shownIndex >= 0 ? languages[shownIndex] : null

    // A tag was chosen.
    signal languageChosen(string tag)

    function indexOfTag(tag) {
        if (!tag) return -1
        for (let i = 0; i < languages.length; ++i)
            if (languages[i].tag === tag) return i
        return -1
    }

    model: languages
    currentIndex: storedIndex
    hoverEnabled: true
    font.pixelSize: 22
    implicitWidth: contentItem.implicitWidth + leftPadding + rightPadding
    implicitHeight: 48
    leftPadding: 8
    rightPadding: 8

    onActivated: (index) => { if (index >= 0) selector.languageChosen(languages[index].tag) }

    background: Rectangle {
        radius: 12
        color: Theme.onSurface
        opacity: selector.pressed || selector.popup.visible ? 0.10 : selector.hovered ? 0.06 : 0
    }

    contentItem: Row {
        spacing: 8
        WelcomeLocaleBadge {
            anchors.verticalCenter: parent.verticalCenter
            badgeText: selector.shown ? selector.shown.badge : ""
        }
        AppText {
            objectName: "languageName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, selector.nameWidth)
            text: selector.shown ? selector.shown.name : ""
            font.family: Theme.bodyLarge.family
            font.pixelSize: 22
            color: Theme.onSurface
            maximumLineCount: 2
            wrapMode: Text.Wrap
            elide: Text.ElideRight
        }
        // The drop-down arrow.
        Canvas {
            width: 24
            height: 24
            anchors.verticalCenter: parent.verticalCenter
            property color tint: Theme.onSurfaceVariant
            onTintChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                ctx.fillStyle = tint
                ctx.beginPath()
                ctx.moveTo(7, 10)
                ctx.lineTo(17, 10)
                ctx.lineTo(12, 15)
                ctx.closePath()
                ctx.fill()
            }
        }
    }

    delegate: T.ItemDelegate {
        id: entry
        required property int index
        required property var modelData
        objectName: "language_" + modelData.tag
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitWidth: entryRow.implicitWidth + leftPadding + rightPadding
        implicitHeight: Math.max(48, entryRow.implicitHeight + topPadding + bottomPadding)
        leftPadding: 12
        rightPadding: 12
        topPadding: 6
        bottomPadding: 6
        hoverEnabled: true
        highlighted: selector.highlightedIndex === index

        background: Rectangle {
            color: Theme.onSurface
            opacity: entry.down ? 0.12 : entry.highlighted || entry.hovered ? 0.08
                     : entry.index === selector.storedIndex ? 0.05 : 0
        }
        contentItem: Row {
            id: entryRow
            spacing: 8
            WelcomeLocaleBadge {
                anchors.verticalCenter: parent.verticalCenter
                badgeText: entry.modelData.badge
            }
            AppText {
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, selector.nameWidth)
                text: entry.modelData.name
                font.family: Theme.bodyLarge.family
                font.pixelSize: 22
                color: Theme.onSurface
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
        }
    }

    popup: T.Popup {
        y: selector.height + 4
        width: Math.max(selector.width, Math.min(selector.nameWidth + 92, 360))
        implicitHeight: Math.min(contentItem.implicitHeight + topPadding + bottomPadding,
                                 selector.Window.height > 0 ? selector.Window.height - 80 : 480)
        topPadding: 8
        bottomPadding: 8
        modal: false

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: selector.popup.visible ? selector.delegateModel : null
            currentIndex: selector.highlightedIndex
            boundsBehavior: Flickable.StopAtBounds
            T.ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            radius: 12
            color: Theme.surfaceContainerHigh
            border.width: 1
            border.color: Qt.rgba(Theme.outlineVariant.r, Theme.outlineVariant.g, Theme.outlineVariant.b, 0.6)
        }
    }

    AppToolTip {
        visible: selector.hovered && !selector.popup.visible && selector.Window.window !== null
        text: I18n.catalog.settings.language
    }
}
