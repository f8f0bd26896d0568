#pragma once

#include <QColor>

namespace loomtide {

// The platform's colours, read once at start: the primary colour of its light colour scheme, the
// themes' fallback seed.
struct SystemColors {
    QColor primary;
    bool operator==(const SystemColors&) const = default;
};

} // namespace loomtide
