import QtQuick
import QtQuick.Controls
import Loomtide

// Every setting in five sections; switches write at once, other tiles open a dialog or a page.
// As a tab of the home page it is only the list; standalone it brings its background and top bar.
Item {
    id: settingsPage

    // The home page's controller (the tab shown, the floating button).
    property HomePageController controller: null
    // The page's view model, made by the window.
    required property SettingsPageModel model
    // Shown as a page of its own (over the home page) rather than as a tab.
    property bool standalone: false

    readonly property var catalog: I18n.catalog.settings

    PageBackground { anchors.fill: parent; visible: settingsPage.standalone }

    Item {
        id: topBar
        objectName: "settingsAppBar"
        visible: settingsPage.standalone
        anchors { left: parent.left; right: parent.right; top: parent.top }
        height: settingsPage.standalone ? 56 : 0

        GradientHeader { anchors.fill: parent }

        HomeIconButton {
            id: backButton
            objectName: "standaloneClose"
            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            codePoint: AppIcons.ArrowBack
            onClicked: Navigator.popPage()
        }
        AppText {
            objectName: "settingsTitle"
            anchors.left: backButton.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: settingsPage.catalog.title
            font.pixelSize: 22
            color: Theme.onSurface
            elide: Text.ElideRight
        }
    }

    Flickable {
        id: list
        objectName: "settingsList"
        anchors { left: parent.left; right: parent.right; top: topBar.bottom; bottom: parent.bottom }
        clip: true
        contentWidth: width
        contentHeight: sections.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: sections
            x: (list.width - width) / 2
            y: 16
            width: Math.min(list.width - 32, PageLayout.contentMaxWidth)
            spacing: 24

            SettingsSection {
                objectName: "sectionClipboard"
                width: parent.width
                title: settingsPage.catalog.groups.clipboard

                SwitchSettingTile {
                    objectName: "preserveFormattingTile"
                    codePoint: AppIcons.FormatText
                    title: settingsPage.catalog.preserveFormatting
                    value: settingsPage.model.preserveFormatting
                    onToggled: (value) => settingsPage.model.setPreserveFormatting(value)
                }
            }

            SettingsSection {
                objectName: "sectionHistory"
                width: parent.width
                title: settingsPage.catalog.groups.history

                SwitchSettingTile {
                    objectName: "saveHistoryTile"
                    codePoint: AppIcons.MdiHistory
                    title: settingsPage.catalog.saveToHistory
                    value: settingsPage.model.saveHistory
                    onToggled: (value) => settingsPage.model.setSaveHistory(value)
                }
                SettingsTile {
                    objectName: "historyDepthTile"
                    codePoint: AppIcons.Counter
                    title: settingsPage.catalog.savedItems
                    subtitle: settingsPage.model.historyDepth
                    onClicked: settingsPage.model.openHistoryDepth()
                }
                SettingsTile {
                    objectName: "clearNowTile"
                    readonly property bool empty: settingsPage.model.historyEmpty
                    codePoint: AppIcons.DeleteSweepOutline
                    title: settingsPage.catalog.clearNow
                    dimmed: empty
                    enabled: !empty
                    contentColor: empty ? Theme.onSurface : Theme.error
                    onClicked: settingsPage.model.clearHistory()
                }
            }

            SettingsSection {
                objectName: "sectionNetwork"
                width: parent.width
                title: settingsPage.catalog.groups.network

                SettingsTile {
                    objectName: "deviceNameTile"
                    codePoint: AppIcons.TagOutline
                    title: settingsPage.catalog.deviceName
                    subtitle: settingsPage.model.deviceName
                    onClicked: settingsPage.model.openDeviceName()
                }
                SettingsTile {
                    objectName: "networkTile"
                    codePoint: AppIcons.Lan
                    title: settingsPage.catalog.portDiscovery
                    subtitle: settingsPage.model.port
                    onClicked: settingsPage.model.openNetwork()
                }
                SwitchSettingTile {
                    objectName: "hideUnpairedTile"
                    codePoint: AppIcons.EyeOffOutline
                    title: settingsPage.catalog.hideUnpaired
                    value: settingsPage.model.hideUnpaired
                    onToggled: (value) => settingsPage.model.setHideUnpaired(value)
                }
                SwitchSettingTile {
                    objectName: "blockUnpairedTile"
                    codePoint: AppIcons.ShieldLockOutline
                    title: settingsPage.catalog.blockPairing
                    value: settingsPage.model.blockUnpaired
                    onToggled: (value) => settingsPage.model.setBlockUnpaired(value)
                }
                SettingsTile {
                    objectName: "networkLogTile"
                    codePoint: AppIcons.TextBoxSearchOutline
                    title: settingsPage.catalog.networkLog
                    onClicked: settingsPage.model.openNetworkLog()
                }
            }

            SettingsSection {
                objectName: "sectionColors"
                width: parent.width
                title: settingsPage.catalog.groups.colorsUi

                SettingsTile {
                    objectName: "languageTile"
                    codePoint: AppIcons.Translate
                    title: settingsPage.catalog.language
                    subtitle: settingsPage.model.languageLabel
                    onClicked: settingsPage.model.openLanguage()
                }
                ThemeModeSelector {
                    objectName: "themeTile"
                    title: settingsPage.catalog.theme
                    subtitle: settingsPage.model.themeModeLabel
                    mode: settingsPage.model.themeMode
                    onModeChosen: (mode) => settingsPage.model.selectThemeMode(mode)
                    onCycled: settingsPage.model.cycleThemeMode()
                }
                SettingsTile {
                    objectName: "accentTile"
                    codePoint: AppIcons.PaletteOutline
                    title: settingsPage.catalog.accentColor
                    subtitle: settingsPage.model.accentLabel
                    onClicked: settingsPage.model.openAccentColor()

                    Rectangle {
                        objectName: "accentSwatch"
                        width: 48
                        height: 48
                        radius: 4
                        color: settingsPage.model.accentColor
                        border.width: 1
                        border.color: Theme.outlineVariant
                    }
                }
            }

            SettingsSection {
                objectName: "sectionApplication"
                width: parent.width
                title: settingsPage.catalog.groups.application

                SwitchSettingTile {
                    objectName: "autostartTile"
                    visible: settingsPage.model.desktop
                    height: visible ? implicitHeight : 0
                    codePoint: AppIcons.Power
                    title: settingsPage.catalog.autostart
                    value: settingsPage.model.autostart
                    onToggled: (value) => settingsPage.model.setAutostart(value)
                }
                SwitchSettingTile {
                    objectName: "closeToTrayTile"
                    visible: settingsPage.model.desktop
                    height: visible ? implicitHeight : 0
                    codePoint: AppIcons.Tray
                    title: settingsPage.catalog.keepRunning
                    value: settingsPage.model.closeToTray
                    onToggled: (value) => settingsPage.model.setCloseToTray(value)
                }
                SettingsTile {
                    objectName: "welcomeTile"
                    codePoint: AppIcons.HandWaveOutline
                    title: settingsPage.catalog.showWelcome
                    onClicked: settingsPage.model.openWelcome()
                }
                SettingsTile {
                    objectName: "feedbackTile"
                    codePoint: AppIcons.MessageAlertOutline
                    title: settingsPage.catalog.sendFeedback
                    onClicked: settingsPage.model.sendFeedback()
                }
                SettingsTile {
                    objectName: "homepageTile"
                    codePoint: AppIcons.Web
                    title: settingsPage.catalog.homepage
                    onClicked: settingsPage.model.openHomepage()
                }
            }
        }
    }
}
