#pragma once

class QQmlEngine;

namespace loomtide {

// Registers the window's QML module "Loomtide" (once; the module's library is static, so no plugin
// does it), loads the kit's icon font and lets the engine find the module's files.
void registerQmlModule(QQmlEngine& engine);

} // namespace loomtide
