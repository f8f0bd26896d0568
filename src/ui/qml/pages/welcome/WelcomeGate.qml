import QtQuick
import Loomtide

// The first page of the stack: the home page, built from the start, and on a user's first start the
// welcome pages above it. Completing them stores "welcome_completed" and lets them fade out.
Item {
    id: gate

    // Read once: there is no way back to the welcome pages within the gate.
    property bool show: !WelcomeFlow.isWelcomeCompleted()
    // Stays set while the welcome page fades out.
    property bool welcomeAlive: show

    onShowChanged: if (!show) fadeOut.start()

    HomePage {
        anchors.fill: parent
        controller: WindowModels.controller
    }

    Loader {
        id: welcomeLayer
        objectName: "welcomeLayer"
        anchors.fill: parent
        active: gate.welcomeAlive
        enabled: gate.show
        sourceComponent: WelcomePage {
            onCompleted: gate.show = false
        }
    }

    NumberAnimation {
        id: fadeOut
        target: welcomeLayer
        property: "opacity"
        to: 0
        duration: 500
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.42, 0, 0.58, 1, 1, 1]
        onFinished: gate.welcomeAlive = false
    }
}
