import QtQuick
import QtQuick.Controls.Material
import Loomtide

// One page of the about and diagnostics area filling the window.
ApplicationWindow {
    visible: true
    width: 1000
    height: 800
    title: "About scenes"
    color: Theme.surface
    Material.theme: sceneDark ? Material.Dark : Material.Light
    Material.primary: Theme.primary
    Material.accent: Theme.primary
    LayoutMirroring.enabled: sceneRtl || I18n.layoutDirection === Qt.RightToLeft
    LayoutMirroring.childrenInherit: true

    PageBackground { anchors.fill: parent; visible: sceneState === "about-tab" }

    Loader {
        anchors.fill: parent
        sourceComponent: sceneState === "about-tab" ? aboutTab
                       : sceneState === "about-page" ? aboutPage
                       : sceneState === "licenses" ? licensesPage
                       : sceneState === "license-text" ? licenseText
                       : diagnosticsPage
    }

    Component { id: aboutTab; AboutPage { model: aboutModel } }
    Component { id: aboutPage; AboutPage { model: aboutModel; standalone: true } }
    Component { id: licensesPage; LicensesPage { model: licensesModel } }
    Component { id: licenseText; LicenseTextPage { model: licensesModel; index: 4 } }
    Component {
        id: diagnosticsPage
        NetworkLogPage { model: diagnosticsModel; currentTab: sceneState === "diag-info" ? 1 : 0 }
    }
}
