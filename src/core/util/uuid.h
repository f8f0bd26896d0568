#pragma once

#include <QString>

namespace loomtide {

// A random (version 4) UUID as 32 lower-case hexadecimal digits without dashes.
QString uuidV4();

} // namespace loomtide
