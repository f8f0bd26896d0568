#include "core/theme/hct.h"

#include "core/theme/cam16.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace loomtide {

namespace {

// Below these a requested chroma or tone is indistinguishable from grey, black or white.
constexpr double kTinyChroma = 1e-4;
constexpr double kTinyTone = 1e-4;
// Newton's method on J settles within a few steps; the limit only bounds a diverging start.
constexpr int kLightnessSteps = 40;
// Accept a lightness whose luminance misses the target by less than this (Y in 0..100).
constexpr double kLuminanceTolerance = 1e-7;
// The chroma interval is halved until it is this narrow: far below one step of an 8-bit channel.
constexpr double kChromaPrecision = 1e-3;

bool inGamut(const Vec3& linear)
{
    constexpr double kSlack = 1e-7;
    return std::all_of(linear.begin(), linear.end(),
                       [](double c) { return std::isfinite(c) && c >= -kSlack && c <= 100.0 + kSlack; });
}

std::optional<Vec3> linearRgbAt(double j, double chroma, double hue)
{
    const std::optional<Vec3> xyz = xyzFromCam16(j, chroma, hue);
    if (!xyz) return std::nullopt;
    return color::linearRgbFromXyz(*xyz);
}

double luminance(const Vec3& linear)
{
    return color::xyzFromLinearRgb(linear)[1];
}

// The in-gamut colour with exactly this hue, chroma and luminance, if there is one: J is found by
// Newton's method on Y(J), which rises steadily with J at a fixed hue and chroma.
struct Solved {
    Vec3 linear;
    double j;
};

std::optional<Solved> colorAtChroma(double hue, double chroma, double y, double startJ)
{
    double j = startJ;
    for (int step = 0; step < kLightnessSteps; ++step) {
        const std::optional<Vec3> at = linearRgbAt(j, chroma, hue);
        if (!at) return std::nullopt;
        const double error = luminance(*at) - y;
        if (std::abs(error) < kLuminanceTolerance) {
            if (!inGamut(*at)) return std::nullopt;
            return Solved{*at, j};
        }
        const double dj = std::max(1e-6, j * 1e-6);
        const std::optional<Vec3> next = linearRgbAt(j + dj, chroma, hue);
        if (!next) return std::nullopt;
        const double slope = (luminance(*next) - luminance(*at)) / dj;
        if (!(slope > 0.0)) return std::nullopt;
        // Never step to zero or below: J = 0 is black whatever the chroma.
        j = std::max(j * 0.25, j - error / slope);
    }
    return std::nullopt;
}

} // namespace

Hct Hct::fromArgb(Argb argb)
{
    const Cam16 cam = Cam16::fromArgb(argb);
    return Hct{cam.hue, cam.chroma, color::lstarFromArgb(argb)};
}

Argb solveHct(double hue, double chroma, double tone)
{
    if (chroma < kTinyChroma || tone < kTinyTone || tone > 100.0 - kTinyTone) return color::argbFromLstar(tone);
    hue = color::sanitizeDegrees(hue);
    const double y = color::yFromLstar(tone);
    // A grey of this luminance has J close to its L*: a good first guess for any chroma.
    const double greyJ = Cam16::fromXyz(color::xyzFromLinearRgb({y, y, y})).j;

    if (const std::optional<Solved> exact = colorAtChroma(hue, chroma, y, greyJ))
        return color::argbFromLinearRgb(exact->linear);

    // Too much chroma for sRGB here: the most it can show, found by halving [0, chroma]. Each step
    // starts from the lightness of the last colour found, which is close.
    Solved best{{y, y, y}, greyJ};
    double low = 0.0;
    double high = chroma;
    while (high - low > kChromaPrecision) {
        const double mid = (low + high) / 2.0;
        if (const std::optional<Solved> at = colorAtChroma(hue, mid, y, best.j)) {
            best = *at;
            low = mid;
        } else {
            high = mid;
        }
    }
    return color::argbFromLinearRgb(best.linear);
}

} // namespace loomtide
