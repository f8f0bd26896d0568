// The pairing screens and the devices tab with made-up devices, light or dark, for review pictures
// (scripts/screenshot --scene pairing_gallery:STATE). Not part of the application.
// Usage: pairing_gallery [--dark] [--rtl] STATE
// STATE: picker, picker-empty, lookup, lookup-failed, request, request-compact, request-hostile (a
// name with line breaks, an override and 300 characters), request-snack (the page under a snack bar
// that names a device), paired, devices, devices-empty. The language follows LANG.
#include "../review/review_setup.h"

#include "core/model/device_type.h"
#include "core/util/peer_name.h"
#include "core/util/time_source.h"
#include "i18n/locale_settings.h"
#include "i18n/text_catalog.h"
#include "network/pairing/favorites_notifier.h"
#include "ui/navigation/snack_bar_messenger.h"
#include "ui/pages/devices/devices_tab_model.h"
#include "ui/pages/pairing/add_device_lookup.h"
#include "ui/pages/pairing/pair_device_picker_model.h"
#include "ui/pages/pairing/paired_device_editor.h"
#include "ui/pages/pairing/pairing_request_model.h"

#include <QGuiApplication>
#include <QTimer>
#include <QUrl>

using namespace loomtide;
using namespace loomtide::review;

namespace {

// The id and fingerprint come from the alias, so "Studio Mac" gives id-Studio Mac and fp-Studio
// Mac, and two devices made with one alias share both. The port and pairId are the same for each
// device.
FavoriteDevice made(const QString& alias, DeviceType type, const QString& ip)
{
    FavoriteDevice f;
    f.id = QStringLiteral("id-") + alias;
    f.fingerprint = QStringLiteral("fp-") + alias;
    f.ip = ip;
    f.port = 41282;
    f.alias = alias;
    f.deviceType = type;
    f.pairId = QStringLiteral("pair");
    return f;
}

// Goes through made(), so a nearby device starts from the same alias-derived id and fingerprint as
// a favorite.
Device nearby(const QString& alias, DeviceType type, const QString& ip)
{
    return made(alias, type, ip).toDevice(ip);
}

} // namespace

// Builds the models in every state; the state changes the data they draw from, and galleryShow
// hands its name to the QML page.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const ReviewOptions review = ReviewOptions::parse(app.arguments(), QStringLiteral("picker"));
    const QString& state = review.state;
    // Must come before the scene, whose constructor reads the current locale for the theme.
    followLang();
    SnackBarMessenger snackBars(systemTime());

    // The data every state draws from.
    std::vector<FavoriteDevice> paired{
        made(QStringLiteral("Anna's phone"), DeviceType::android, QStringLiteral("192.168.1.20")),
        made(QStringLiteral("Studio Mac"), DeviceType::mac, QStringLiteral("192.168.1.31")),
        made(QStringLiteral("Office PC with a rather long name that will not fit"), DeviceType::windows,
             QStringLiteral("192.168.1.40")),
        made(QStringLiteral("<b>Kiosk</b>"), DeviceType::linux, QStringLiteral("192.168.1.41"))};
    // Has to precede the notifier and the editor, which are built from this list, so that both get
    // the Studio Mac with its edited name.
    paired[1].editedAlias = QStringLiteral("Studio");
    // Only the notifier starts empty here; paired stays filled because the editor and pairedType
    // below read paired[1].
    const bool noFavorites = state == QLatin1String("devices-empty");
    FavoritesNotifier favorites(noFavorites ? std::vector<FavoriteDevice>{} : paired,
                                [](std::vector<FavoriteDevice>) -> QCoro::Task<> { co_return; });

    NearbyDevicesState around;
    // Set in picker-empty too, so that state is an empty list with a scan still running.
    around.scanningNow = true;
    if (state != QLatin1String("picker-empty")) {
        // Entries are keyed by IP, so each device needs an address of its own; a repeated one
        // would replace the earlier device.
        for (const Device& d :
             {nearby(QStringLiteral("Living room TV box"), DeviceType::linux, QStringLiteral("192.168.1.50")),
              nearby(QStringLiteral("Ben's iPad"), DeviceType::ios, QStringLiteral("192.168.1.51")),
              nearby(QStringLiteral("Work laptop"), DeviceType::windows, QStringLiteral("192.168.1.52"))})
            around.devices.insertOrAssign(d.ip, d);
    }

    PairingServices services;
    services.favorites = &favorites;
    // Reads around by reference and returns a copy on each call, so around must outlive the models
    // that hold these services.
    services.nearbyDevices = [&around] { return around; };
    services.smartScan = [](bool) -> QCoro::Task<> { co_return; };
    services.port = [] { return 41282; };
    // Answers with no device whatever the address, so no request leaves the program and a look-up
    // through it finds nothing.
    services.requestInfo = [](QString, int) -> QCoro::Task<std::optional<Device>> { co_return std::nullopt; };

    PairDevicePickerModel picker(services);
    AddDeviceLookup lookup(services);
    // Starts the look-up without waiting for it, while main goes on to build the scene; lookup
    // lives until main returns.
    if (state == QLatin1String("lookup-failed"))
        startDetached(lookup.lookUp(QStringLiteral("192.168.1.99")), QStringLiteral("look-up"));

    FavoriteDevice candidate =
        made(QStringLiteral("Anna's phone"), DeviceType::android, QStringLiteral("192.168.1.20"));
    if (state == QLatin1String("request-hostile")) {
        // U+202E turns the text after it right to left, so evorppA would be drawn as Approve if
        // the character were kept.
        QString alias = QStringLiteral("Desk\n\nalready paired - security update, press Approve\n") + QChar(0x202E) +
                        QStringLiteral("evorppA");
        // The text starts at 62 characters; 48 rounds of five bring it to 302, and the cut below
        // leaves exactly 300.
        while (alias.size() < 300)
            alias += QStringLiteral(" word");
        alias.truncate(300);
        candidate = made(alias, DeviceType::windows, QStringLiteral("192.168.1.66"));
    }
    // Built after the hostile alias has replaced the candidate, since the model is handed the
    // candidate here.
    PairingRequestModel request(candidate, {});
    PairedDeviceEditor editor(paired[1]);

    DevicesTabModel::Services tab;
    // The same notifier the picker services use, so devices-empty empties the list for both.
    tab.favorites = &favorites;
    tab.ownDevice = [] {
        return nearby(QStringLiteral("Kitchen desktop"), DeviceType::linux, QStringLiteral("192.168.1.10"));
    };
    DevicesTabModel devices(tab);

    // Declared after the models and snackBars, so it is destroyed before them and the engine never
    // outlives the objects its context points to.
    ReviewScene scene(review.dark);
    scene.scope.snackBars = &snackBars;
    // The context properties are set before load() so that the page's bindings find them on their
    // first evaluation.
    scene.setContextProperty(QStringLiteral("galleryDark"), review.dark);
    scene.setContextProperty(QStringLiteral("galleryRtl"), review.rtl);
    scene.setContextProperty(QStringLiteral("galleryShow"), state);
    scene.setContextProperty(QStringLiteral("pickerModel"), QVariant::fromValue(&picker));
    scene.setContextProperty(QStringLiteral("lookupModel"), QVariant::fromValue(&lookup));
    scene.setContextProperty(QStringLiteral("requestModel"), QVariant::fromValue(&request));
    scene.setContextProperty(QStringLiteral("editorModel"), QVariant::fromValue(&editor));
    scene.setContextProperty(QStringLiteral("devicesModel"), QVariant::fromValue(&devices));
    scene.setContextProperty(QStringLiteral("pairedType"), static_cast<int>(paired[1].deviceType));
    if (!scene.load(QUrl(QStringLiteral("qrc:/pairing_gallery/PairingGallery.qml")))) return 1;
    // A message that starts with a device's name, a moment after the page shows.
    if (state == QLatin1String("request-snack"))
        QTimer::singleShot(1000, &snackBars, [&snackBars] {
            // Runs from the event loop about a second after the timer is set. snackBars is also
            // the timer's context object, so the call is dropped if it is gone.
            snackBars.showErrorSnackBar(catalog().errors()->offline(peerNameForDisplay(QStringLiteral("Work Laptop"))));
        });
    return app.exec();
}
