#pragma once

#include <QCoro/QCoroTask>
#include <functional>

namespace loomtide {

// Set while the user is away in the camera or the gallery, so that leaving for them is not taken for
// the application going to the background.
bool isPickingImage();

// Runs the action with the picking flag set and clears it when the action ends; a failure passes on.
QCoro::Task<> runWhilePicking(std::function<QCoro::Task<>()> action);

} // namespace loomtide
