import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Loomtide

// About: the icon, name, version and maker, what the app does, and the links to the licences, the
// terms and the privacy policy. The about tab of the wide home page, or a page of its own (standalone)
// with its background and a bar with the back button.
Item {
    id: aboutPage

    // The home page's controller (the tab shown, the floating button).
    property HomePageController controller: null
    // The page's view model, made by the window.
    required property AboutPageModel model
    // Shown as a page of its own (over the home page) rather than as a tab.
    property bool standalone: false
    // The application icon for the device pixel ratio, when the home page has already loaded it.
    property url appIcon

    readonly property url iconSource: appIcon.toString() !== "" ? appIcon
                                      : model.iconForPixelRatio(Screen.devicePixelRatio)

    PageBackground { anchors.fill: parent; visible: aboutPage.standalone }

    Flickable {
        id: scroller
        objectName: "aboutScroller"
        anchors.fill: parent
        clip: true
        flickableDirection: Flickable.VerticalFlick
        boundsBehavior: Flickable.DragAndOvershootBounds
        contentWidth: width
        contentHeight: content.y + content.height + 16

        ScrollBar.vertical: ScrollBar {}

        AboutAppBar {
            id: appBar
            visible: aboutPage.standalone
            width: scroller.width
            pageOffsetY: -scroller.contentY
        }

        Column {
            id: content
            objectName: "aboutContent"
            x: (scroller.width - width) / 2
            y: aboutPage.standalone ? appBar.height + 16 : 16
            width: Math.max(0, Math.min(PageLayout.contentMaxWidth, scroller.width - 32))
            spacing: 8

            Image {
                objectName: "aboutIcon"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 256
                height: 256
                source: aboutPage.iconSource
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }

            AppText {
                objectName: "aboutName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: I18n.catalog.appName
                font.family: Theme.headlineSmall.family
                font.pixelSize: 32
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }

            // An empty box of the same height while the version is unknown.
            Item {
                width: parent.width
                height: versionText.implicitHeight
                AppText {
                    id: versionText
                    objectName: "aboutVersion"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    visible: aboutPage.model.version.length > 0
                    text: I18n.catalog.about.version(aboutPage.model.version)
                    font: Theme.bodyLarge
                    color: Theme.onSurfaceVariant
                }
            }

            AppText {
                objectName: "aboutMaker"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: aboutPage.model.makerLine()
                font: Theme.bodyMedium
                color: Theme.onSurfaceVariant
                wrapMode: Text.Wrap
            }

            AppButton {
                objectName: "aboutWebsite"
                anchors.horizontalCenter: parent.horizontalCenter
                filled: false
                text: aboutPage.model.websiteLabel
                onClicked: aboutPage.model.openWebsite()
            }

            AppText {
                objectName: "aboutDescription"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: I18n.catalog.about.description
                font: Theme.bodyLarge
                lineHeight: 1.45
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }

            AppText {
                objectName: "aboutPlatforms"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: aboutPage.model.apple ? I18n.catalog.about.appStoreNote
                                            : I18n.catalog.about.supportedPlatforms
                font: Theme.bodyLarge
                lineHeight: 1.45
                color: Theme.onSurface
                wrapMode: Text.Wrap
            }

            Item { width: 1; height: 16 }

            // The three links, wrapping onto centred lines when they do not fit side by side.
            Item {
                id: links
                objectName: "aboutLinks"
                width: parent.width

                readonly property var buttons: [licensesButton, termsButton, privacyButton]
                readonly property real gap: 8

                function arrange() {
                    const mirrored = LayoutMirroring.enabled
                    let lines = []
                    let line = []
                    let lineWidth = 0
                    for (const b of buttons) {
                        const w = b.implicitWidth
                        if (line.length > 0 && lineWidth + gap + w > width) {
                            lines.push({ items: line, width: lineWidth })
                            line = []
                            lineWidth = 0
                        }
                        lineWidth += (line.length > 0 ? gap : 0) + w
                        line.push(b)
                    }
                    if (line.length > 0) lines.push({ items: line, width: lineWidth })
                    let y = 0
                    for (const l of lines) {
                        let x = (width - l.width) / 2
                        let height = 0
                        for (const b of l.items) {
                            b.width = b.implicitWidth
                            b.x = mirrored ? width - x - b.width : x
                            b.y = y
                            x += b.width + gap
                            height = Math.max(height, b.implicitHeight)
                        }
                        y += height + 4
                    }
                    implicitHeight = Math.max(0, y - 4)
                }

                height: implicitHeight
                onWidthChanged: arrange()
                Component.onCompleted: arrange()
                LayoutMirroring.onEnabledChanged: arrange()

                AppButton {
                    id: licensesButton
                    objectName: "aboutLicenses"
                    filled: false
                    text: I18n.catalog.about.licenses
                    onImplicitWidthChanged: links.arrange()
                    onClicked: aboutPage.model.openLicenses()
                }
                AppButton {
                    id: termsButton
                    objectName: "aboutTerms"
                    filled: false
                    text: I18n.catalog.about.termsOfUse
                    onImplicitWidthChanged: links.arrange()
                    onClicked: aboutPage.model.openTerms()
                }
                AppButton {
                    id: privacyButton
                    objectName: "aboutPrivacy"
                    filled: false
                    text: I18n.catalog.about.privacyPolicy
                    onImplicitWidthChanged: links.arrange()
                    onClicked: aboutPage.model.openPrivacy()
                }
            }
        }
    }
}
