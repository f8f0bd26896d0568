#pragma once

#include <QString>
#include <QUrl>
#include <vector>

namespace loomtide {

// Every page, dialog and sheet the window opens. Their files are named in destinations.cpp and
// nowhere else, so a moved file fails the test that opens every destination.
enum class Destination {
    // The first route: the home page with the welcome pages over it on a first start.
    welcomeGate,
    welcomePage,
    settingsPage,
    aboutPage,
    licensesPage,
    licenseTextPage,
    networkLogPage,
    imageCropperPage,
    pairingRequestPage,
    confirmDialog,
    inputDialog,
    textEditDialog,
    pairDevicePicker,
    addDeviceDialog,
    pairedDeviceDialog,
    networkSettingsDialog,
    languageDialog,
    colorDialog,
    messageSheet,
    clipboardActionsSheet,
    clipboardOptionsSheet,
};

// How a destination is opened: pushPage, showDialog or showAppSheet.
enum class DestinationKind { page, dialog, sheet };

struct DestinationFile {
    Destination destination;
    DestinationKind kind;
    // Its path inside the window's QML module ("pages/about/AboutPage.qml").
    const char* path;
};

// The whole table, in the order of the enumeration.
const std::vector<DestinationFile>& destinationFiles();
DestinationKind destinationKind(Destination destination);
// The destination's file in the module's resources.
QUrl destinationUrl(Destination destination);

// The window's root component.
QUrl windowRootUrl();
// The resources' folder below which the module's files lie, for the engine's import path.
QString qmlImportPath();

} // namespace loomtide
