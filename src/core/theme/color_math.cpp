/*
 * Converts colours between packed sRGB, linear light, XYZ and L*. Packed channels are first
 * linearised and then multiplied by a matrix to reach XYZ, whose Y alone decides L*; the way back
 * runs in reverse and clamps at the end. The matrices are built on first use and then shared.
 */
#include "core/theme/color_math.h"

#include <algorithm>
#include <cmath>

namespace loomtide::color {

namespace {

using Mat3 = std::array<Vec3, 3>;

Vec3 multiply(const Mat3& m, const Vec3& v)
{
    return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
            m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Divides the adjugate by the determinant without testing it, so the matrix must be invertible.
// That holds for the primaries and for the sRGB matrix, the two it is used on.
Mat3 inverse(const Mat3& m)
{
    const double a = m[0][0], b = m[0][1], c = m[0][2];
    const double d = m[1][0], e = m[1][1], f = m[1][2];
    const double g = m[2][0], h = m[2][1], i = m[2][2];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    return Mat3{Vec3{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                Vec3{(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                Vec3{(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
}

// The sRGB-to-XYZ matrix from the chromaticities of the sRGB primaries, scaled so that full red,
// green and blue add up to the white point exactly (a grey then has no chroma at all).
Mat3 srgbToXyz()
{
    constexpr double xs[3] = {0.64, 0.30, 0.15};
    constexpr double ys[3] = {0.33, 0.60, 0.06};
    Mat3 primaries{};
    for (int k = 0; k < 3; ++k) {
        // A chromaticity x, y becomes an XYZ column with Y = 1. Red gives 0.64 / 0.33, 1 and 0.03
        // / 0.33, about 1.94, 1 and 0.09.
        primaries[0][k] = xs[k] / ys[k];
        primaries[1][k] = 1.0;
        primaries[2][k] = (1.0 - xs[k] - ys[k]) / ys[k];
    }
    const Vec3 white{kWhitePointD65[0] / 100.0, kWhitePointD65[1] / 100.0, kWhitePointD65[2] / 100.0};
    // Finds how much of each primary adds up to white. Since the middle row is all ones, these are
    // also the luminance shares, about 0.213, 0.715 and 0.072.
    const Vec3 scale = multiply(inverse(primaries), white);
    Mat3 out{};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k)
            out[r][k] = primaries[r][k] * scale[k];
    return out;
}

const Mat3& toXyz()
{
    static const Mat3 m = srgbToXyz();
    return m;
}

const Mat3& fromXyz()
{
    // Inverting the forward matrix, rather than typing in a second one, makes the two directions
    // cancel out up to rounding.
    static const Mat3 m = inverse(toXyz());
    return m;
}

// CIE's constants for the lightness function: (6/29)^3 and (29/3)^3.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

double labF(double t)
{
    // Near black a straight line replaces the cube root, whose slope grows without bound there.
    // Both branches give 6/29 at the threshold.
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

double labInvF(double ft)
{
    const double cube = ft * ft * ft;
    // The cube equals t on the upper branch, so comparing it with the same threshold picks the
    // branch that labF used.
    return cube > kEpsilon ? cube : (116.0 * ft - 16.0) / kKappa;
}

} // namespace

double linearized(int channel)
{
    const double c = channel / 255.0;
    // Channel values up to 10 fall on the straight part (10 / 255 is about 0.039), and 11 onwards
    // use the power curve.
    return 100.0 * (c <= 0.040449936 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
}

int delinearized(double linear)
{
    const double c = linear / 100.0;
    const double encoded = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    return std::clamp(int(std::lround(encoded * 255.0)), 0, 255);
}

Vec3 linearRgbFromArgb(Argb argb)
{
    return {linearized(int((argb >> 16) & 0xff)), linearized(int((argb >> 8) & 0xff)), linearized(int(argb & 0xff))};
}

Argb argbFromLinearRgb(const Vec3& linear)
{
    const auto channel = [](double v) { return Argb(delinearized(std::clamp(v, 0.0, 100.0))); };
    return 0xff000000u | (channel(linear[0]) << 16) | (channel(linear[1]) << 8) | channel(linear[2]);
}

Vec3 xyzFromLinearRgb(const Vec3& linear)
{
    return multiply(toXyz(), linear);
}

Vec3 linearRgbFromXyz(const Vec3& xyz)
{
    return multiply(fromXyz(), xyz);
}

double lstarFromY(double y)
{
    return 116.0 * labF(y / 100.0) - 16.0;
}

double yFromLstar(double lstar)
{
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromArgb(Argb argb)
{
    return lstarFromY(xyzFromLinearRgb(linearRgbFromArgb(argb))[1]);
}

Argb argbFromLstar(double lstar)
{
    const double y = yFromLstar(lstar);
    // Equal linear channels give exactly that Y, as the luminance shares add up to 1. An L* above
    // 100 ends as white and one below 0 as black, through the clamp.
    return argbFromLinearRgb({y, y, y});
}

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its input, so -30 stays -30 and needs the added turn to become 330,
    // while 725 becomes 5.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

} // namespace loomtide::color
