/*
 * Converts colours between XYZ and CAM16's hue, chroma and lightness, in both directions. The
 * viewing conditions are worked out first and hold the factors that both directions share. The
 * forward path goes from XYZ through cone responses, white adaptation and compression to the
 * correlates; the backward path undoes the same steps in reverse order. A result is only
 * meaningful when both directions use the same viewing conditions.
 */
#include "core/theme/cam16.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace loomtide {

namespace {

using std::numbers::pi;

// CAM16's cone-response matrix and its inverse.
constexpr double kM16[3][3] = {
    {0.401288, 0.650173, -0.051461}, {-0.250268, 1.204414, 0.045854}, {-0.002079, 0.048952, 0.953127}};

// Each matrix row sums to 1, so an input with X = Y = Z gives three equal responses.
Vec3 coneResponse(const Vec3& xyz)
{
    Vec3 out{};
    for (int r = 0; r < 3; ++r)
        out[r] = kM16[r][0] * xyz[0] + kM16[r][1] * xyz[1] + kM16[r][2] * xyz[2];
    return out;
}

Vec3 xyzFromConeResponse(const Vec3& rgb)
{
    // Computed once, on the first call, as the adjugate over the determinant. Deriving it from
    // kM16 keeps the two matrices exact partners if a coefficient changes.
    static const auto inverse = [] {
        const auto& m = kM16;
        const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                           m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        std::array<Vec3, 3> inv{};
        inv[0] = {(m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
                  (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det};
        inv[1] = {(m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
                  (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det};
        inv[2] = {(m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
                  (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det};
        return inv;
    }();
    Vec3 out{};
    for (int r = 0; r < 3; ++r)
        out[r] = inverse[r][0] * rgb[0] + inverse[r][1] * rgb[1] + inverse[r][2] * rgb[2];
    return out;
}

// Post-adaptation non-linear compression; the +0.1 offset of the published form cancels out of
// every correlate used here, so it is left out on both sides.
double compress(double adapted, double fl)
{
    // The power is taken of the magnitude and the sign put back afterwards, because a negative
    // base with a fractional exponent gives NaN. The result approaches 400 but does not pass it: a
    // scaled input of 1 gives 400 / 28.13, about 14.22.
    const double af = std::pow(fl * std::abs(adapted) / 100.0, 0.42);
    return std::copysign(400.0 * af / (af + 27.13), adapted);
}

std::optional<double> decompress(double compressed, double fl)
{
    const double mag = std::abs(compressed);
    // The forward curve levels off at 400, so such a magnitude has no source value, and the
    // division below would hit zero or turn negative. For 14.22 the base comes back as about 1.
    if (mag >= 400.0) return std::nullopt;
    const double base = 27.13 * mag / (400.0 - mag);
    return std::copysign(100.0 / fl * std::pow(base, 1.0 / 0.42), compressed);
}

double eccentricity(double hueRadians)
{
    // The cosine keeps this between 0.7 and 1.2, so it is positive for any hue.
    return 0.25 * (std::cos(hueRadians + 2.0) + 3.8);
}

} // namespace

ViewingConditions ViewingConditions::make(const Vec3& whitePoint, double adaptingLuminance, double backgroundLstar,
                                          double surround)
{
    ViewingConditions vc{};
    vc.adaptingLuminance = adaptingLuminance;
    // A black background would make n zero and the formulas singular.
    vc.backgroundY = color::yFromLstar(std::max(0.1, backgroundLstar));
    const Vec3 rgbW = coneResponse(whitePoint);
    const double f = 0.8 + surround / 10.0;
    // The surround picks c by straight-line steps: 0 gives 0.525, 1 gives 0.59 and 2 gives 0.69.
    // Both branches yield 0.59 at f = 0.9, so there is no jump where they meet.
    vc.c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    vc.nc = f;
    // How far the eye adapts to the white point, from 0 for not at all to 1 for fully. The
    // standard conditions give about 0.845, so some tint of the white remains.
    const double d = std::clamp(f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0)), 0.0, 1.0);
    for (int i = 0; i < 3; ++i)
        vc.rgbD[i] = d * (whitePoint[1] / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    vc.fl = k4 * adaptingLuminance + 0.1 * (1.0 - k4) * (1.0 - k4) * std::cbrt(5.0 * adaptingLuminance);
    // The relative background luminance; an L* of 50 has Y of about 18.4, so n is about 0.184. The
    // next three factors are derived from it.
    vc.n = vc.backgroundY / whitePoint[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    Vec3 a{};
    for (int i = 0; i < 3; ++i)
        a[i] = compress(vc.rgbD[i] * rgbW[i], vc.fl);
    // The achromatic response of white itself, which fromXyz divides by so that the white point
    // gets J = 100. It needs rgbD, fl and nbb, so it has to come last.
    vc.aw = (2.0 * a[0] + a[1] + 0.05 * a[2]) * vc.nbb;
    return vc;
}

const ViewingConditions& ViewingConditions::standard()
{
    static const ViewingConditions vc =
        make(color::kWhitePointD65, 200.0 / pi * color::yFromLstar(50.0) / 100.0, 50.0, 2.0);
    return vc;
}

Cam16 Cam16::fromXyz(const Vec3& xyz, const ViewingConditions& vc)
{
    const Vec3 cone = coneResponse(xyz);
    Vec3 a{};
    for (int i = 0; i < 3; ++i)
        a[i] = compress(vc.rgbD[i] * cone[i], vc.fl);
    // Three equal responses make both opponent signals zero: 11 - 12 + 1 and 1 + 1 - 2.
    const double redGreen = (11.0 * a[0] - 12.0 * a[1] + a[2]) / 11.0;
    const double yellowBlue = (a[0] + a[1] - 2.0 * a[2]) / 9.0;
    const double achromatic = 2.0 * a[0] + a[1] + 0.05 * a[2];
    const double u = a[0] + a[1] + 1.05 * a[2];

    Cam16 out;
    // atan2 returns -180 to 180 degrees, so an angle of -90 is stored as 270.
    out.hue = color::sanitizeDegrees(std::atan2(yellowBlue, redGreen) * 180.0 / pi);
    // A negative achromatic response is raised to 0 first, since the fractional power would
    // otherwise give NaN. Black ends up with J = 0.
    out.j = 100.0 * std::pow(std::max(0.0, achromatic * vc.nbb / vc.aw), vc.c * vc.z);
    // The 0.305 stands for the omitted 0.1 offsets, weighted 1, 1 and 1.05 as in u. It also keeps
    // the divisor above zero for black, where u is 0.
    const double t = 50000.0 / 13.0 * eccentricity(out.hue * pi / 180.0) * vc.nc * vc.ncb *
                     std::hypot(redGreen, yellowBlue) / (u + 0.305);
    out.chroma = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::sqrt(out.j / 100.0);
    return out;
}

// Alpha plays no part: only the three colour channels are read.
Cam16 Cam16::fromArgb(Argb argb, const ViewingConditions& vc)
{
    return fromXyz(color::xyzFromLinearRgb(color::linearRgbFromArgb(argb)), vc);
}

std::optional<Vec3> xyzFromCam16(double j, double chroma, double hue, const ViewingConditions& vc)
{
    // Lightness of zero or below, or NaN, gives black whatever the chroma and hue. This also keeps
    // the division by the root of J below from hitting zero.
    if (!(j > 0.0)) return Vec3{0.0, 0.0, 0.0};
    const double alpha = chroma / std::sqrt(j / 100.0);
    // Undoes the chroma formula of fromXyz. Zero chroma gives t = 0, hence gamma = 0 and both
    // opponent signals zero.
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double h = hue * pi / 180.0;
    const double p1 = eccentricity(h) * 50000.0 / 13.0 * vc.nc * vc.ncb;
    // Inverts the J formula to recover the sum 2R + G + 0.05B of the compressed responses.
    const double p2 = vc.aw * std::pow(j / 100.0, 1.0 / (vc.c * vc.z)) / vc.nbb;
    // The opponent signals from the achromatic response, the hue and t (solved from the forward
    // formulas: R + G + 1.05·B equals p2 minus (671·a + 6588·b) / 1403).
    const double denominator = 23.0 * p1 + 11.0 * t * std::cos(h) + 108.0 * t * std::sin(h);
    // Written as a negated test so that NaN, for example from a negative chroma, is turned away as
    // well as zero and negative values.
    if (!(denominator > 0.0)) return std::nullopt;
    const double gamma = 23.0 * (p2 + 0.305) * t / denominator;
    const double a = gamma * std::cos(h);
    const double b = gamma * std::sin(h);
    // Solves the three linear equations for the compressed responses. With a and b at zero each
    // becomes 460 / 1403 of p2, which is p2 / 3.05, matching the weights 2 + 1 + 0.05.
    const double compressed[3] = {(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                                  (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                                  (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 cone{};
    for (int i = 0; i < 3; ++i) {
        const std::optional<double> adapted = decompress(compressed[i], vc.fl);
        if (!adapted) return std::nullopt;
        // Adaptation was applied before compression, so it is divided out after decompression. The
        // result is not limited to what sRGB can show; that check is left to the caller.
        cone[i] = *adapted / vc.rgbD[i];
    }
    return xyzFromConeResponse(cone);
}

} // namespace loomtide
