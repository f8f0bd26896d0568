#pragma once

#include "core/theme/color_math.h"

#include <optional>

namespace loomtide {

// The surroundings a colour is seen in, with everything CAM16 derives from them once.
struct ViewingConditions {
    double adaptingLuminance; // L_A, cd/m²
    double backgroundY;       // Y_b
    Vec3 rgbD;                // per-channel degree of adaptation to the white point
    double fl;                // luminance-level adaptation factor F_L
    double n, z, nbb, ncb, c, nc, aw;

    // A white point, an adapting luminance, the background's L* and the surround (0 dark, 1 dim,
    // 2 average).
    static ViewingConditions make(const Vec3& whitePoint, double adaptingLuminance, double backgroundLstar,
                                  double surround);
    // An sRGB screen in an average room: D65 white, a mid-grey (L* 50) background lit to 200/π lux
    // of it, average surround, no discounting of the illuminant.
    static const ViewingConditions& standard();
};

// A colour's CAM16 appearance correlates: hue angle (degrees), chroma and lightness J.
struct Cam16 {
    double hue = 0.0;
    double chroma = 0.0;
    double j = 0.0;

    static Cam16 fromXyz(const Vec3& xyz, const ViewingConditions& vc = ViewingConditions::standard());
    static Cam16 fromArgb(Argb argb, const ViewingConditions& vc = ViewingConditions::standard());
};

// The XYZ colour of the given lightness J, chroma and hue; none where no real colour has them.
std::optional<Vec3> xyzFromCam16(double j, double chroma, double hue,
                                 const ViewingConditions& vc = ViewingConditions::standard());

} // namespace loomtide
