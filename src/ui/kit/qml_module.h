#pragma once

class QQmlEngine;

namespace loomtide {

// Registers the window's QML module "Loomtide" (once; the module's library is static, so no plugin
// does it), loads the kit's icon font, lets the engine find the module's files and gives it the
// image provider of files from outside.
void registerQmlModule(QQmlEngine& engine);

} // namespace loomtide
