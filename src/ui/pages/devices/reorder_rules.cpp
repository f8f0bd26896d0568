#include "ui/pages/devices/reorder_rules.h"

#include "ui/pages/pairing/pairing_rules.h"

#include <algorithm>
#include <cmath>

namespace loomtide {

double autoScrollStep(double pointerY, double viewHeight)
{
    if (!(viewHeight > 0) || !std::isfinite(pointerY)) return 0;
    const double zone = std::min(kAutoScrollZone, viewHeight / 3);
    // How deep into the zone (1 at the edge and beyond); the slowest step still moves a whole pixel.
    const auto step = [zone](double distance) {
        const double depth = std::clamp((zone - distance) / zone, 0.0, 1.0);
        return depth > 0 ? std::max(1.0, std::round(kAutoScrollMaxStep * depth)) : 0.0;
    };
    if (pointerY < zone) return -step(pointerY);
    if (pointerY > viewHeight - zone) return step(viewHeight - pointerY);
    return 0;
}

int ReorderRules::reorderTarget(int from, int to)
{
    return loomtide::reorderTarget(from, to);
}

} // namespace loomtide
