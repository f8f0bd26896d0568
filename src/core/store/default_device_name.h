#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace loomtide {

// The computer name that the operating system reports, or "My Device" when it is empty.
// computerName stands in for the operating system when given.
QCoro::Task<QString> defaultDeviceName(std::function<QString()> computerName = {});

} // namespace loomtide
