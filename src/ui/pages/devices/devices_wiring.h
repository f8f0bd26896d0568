#pragma once

#include "ui/pages/pairing/pairing_services.h"

#include <memory>

namespace loomtide {

class DevicesTabModel;
class HomePageController;
class PairingScreens;
class WindowUiServices;
struct WindowDependencies;

// The pairing screens (the picker, the look-up, the paired device dialog, a peer's request page)
// and the devices tab's model over them.
struct DevicesModels {
    std::unique_ptr<PairingScreens> pairing;
    std::unique_ptr<DevicesTabModel> tab;
};

// What the pairing screens use of the program.
PairingServices pairingServices(const WindowDependencies& deps);

// A peer's request opens the request page through the window services until the window clears it;
// the home page's floating button on the devices tab opens the picker.
DevicesModels makeDevicesModels(const WindowDependencies& deps, WindowUiServices& ui, HomePageController& home);

} // namespace loomtide
