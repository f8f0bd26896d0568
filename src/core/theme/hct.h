#pragma once

#include "core/theme/color_math.h"

namespace loomtide {

// Hue and chroma as CAM16 sees them, tone as CIE L*: a colour space in which a tone keeps its
// contrast whatever hue or chroma it is given.
struct Hct {
    double hue = 0.0;
    double chroma = 0.0;
    double tone = 0.0;

    static Hct fromArgb(Argb argb);
};

// The sRGB colour of that hue and tone with the requested chroma, or, where sRGB cannot show that
// much chroma at that hue and tone, the most it can show. Hue and tone are kept exactly.
Argb solveHct(double hue, double chroma, double tone);

} // namespace loomtide
