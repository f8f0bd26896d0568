/*
 * Maps each destination to its kind and QML file and builds resource URLs from that. Lookups go by
 * position: the enumerator's value is the index into one table built on first use, and the row's
 * own destination field is not compared.
 */
#include "ui/navigation/destinations.h"

namespace loomtide {

namespace {

// Where the module's files are in the resources (the import path Qt 6.5 adds by itself).
constexpr const char* kImportPath = "qrc:/qt/qml";
// This is the import path plus the module's name, so the two constants must change together. The
// closing slash is needed because moduleFile only joins the strings.
constexpr const char* kModuleRoot = "qrc:/qt/qml/Loomtide/";

QUrl moduleFile(const char* path)
{
    return QUrl(QString::fromLatin1(kModuleRoot) + QString::fromLatin1(path));
}

} // namespace

const std::vector<DestinationFile>& destinationFiles()
{
    using enum Destination;
    using Kind = DestinationKind;
    // Rows must stand in the order of the enumerators. For example, aboutPage has the value 3 and
    // reads the fourth row; with two rows exchanged the code would still compile but open the
    // wrong file.
    static const std::vector<DestinationFile> table{
        {welcomeGate, Kind::page, "pages/welcome/WelcomeGate.qml"},
        {welcomePage, Kind::page, "pages/welcome/WelcomePage.qml"},
        {settingsPage, Kind::page, "pages/settings/SettingsPage.qml"},
        {aboutPage, Kind::page, "pages/about/AboutPage.qml"},
        {licensesPage, Kind::page, "pages/about/LicensesPage.qml"},
        {licenseTextPage, Kind::page, "pages/about/LicenseTextPage.qml"},
        {networkLogPage, Kind::page, "pages/diagnostics/NetworkLogPage.qml"},
        {imageCropperPage, Kind::page, "pages/cropper/ImageCropperPage.qml"},
        {pairingRequestPage, Kind::page, "pages/pairing/PairingRequestPage.qml"},
        {confirmDialog, Kind::dialog, "dialogs/ConfirmDialog.qml"},
        {inputDialog, Kind::dialog, "dialogs/InputDialog.qml"},
        {textEditDialog, Kind::dialog, "dialogs/TextEditDialog.qml"},
        {pairDevicePicker, Kind::dialog, "pages/pairing/PairDevicePicker.qml"},
        {addDeviceDialog, Kind::dialog, "pages/pairing/AddDeviceDialog.qml"},
        {pairedDeviceDialog, Kind::dialog, "pages/pairing/PairedDeviceDialog.qml"},
        {networkSettingsDialog, Kind::dialog, "pages/settings/NetworkSettingsDialog.qml"},
        {languageDialog, Kind::dialog, "pages/settings/LanguageDialog.qml"},
        {colorDialog, Kind::dialog, "pages/settings/ColorDialog.qml"},
        {messageSheet, Kind::sheet, "dialogs/MessageSheet.qml"},
        {clipboardActionsSheet, Kind::sheet, "pages/clipboard/ClipboardActionsSheet.qml"},
        {clipboardOptionsSheet, Kind::sheet, "pages/clipboard/ClipboardOptionsSheet.qml"},
    };
    return table;
}

DestinationKind destinationKind(Destination destination)
{
    // at() throws std::out_of_range when an enumerator lies beyond the last row, as when one is
    // added at the end without its row.
    return destinationFiles().at(static_cast<std::size_t>(destination)).kind;
}

QUrl destinationUrl(Destination destination)
{
    return moduleFile(destinationFiles().at(static_cast<std::size_t>(destination)).path);
}

QUrl windowRootUrl()
{
    return moduleFile("app/Main.qml");
}

QString qmlImportPath()
{
    return QString::fromLatin1(kImportPath);
}

} // namespace loomtide
