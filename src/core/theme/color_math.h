#pragma once

#include <array>
#include <cstdint>

namespace loomtide {

// A colour as 0xAARRGGBB.
using Argb = std::uint32_t;

// Linear-light sRGB channels and CIE XYZ, both scaled so that white has Y = 100.
using Vec3 = std::array<double, 3>;

namespace color {

// sRGB's transfer function and its inverse, one channel: 0..255 against 0..100 linear.
double linearized(int channel);
int delinearized(double linear);

Vec3 linearRgbFromArgb(Argb argb);
// Each channel is clamped to the gamut before it is encoded; alpha is opaque.
Argb argbFromLinearRgb(const Vec3& linear);

Vec3 xyzFromLinearRgb(const Vec3& linear);
Vec3 linearRgbFromXyz(const Vec3& xyz);

// CIE lightness L* (0..100) against relative luminance Y (0..100).
double lstarFromY(double y);
double yFromLstar(double lstar);
double lstarFromArgb(Argb argb);
// The grey of that lightness.
Argb argbFromLstar(double lstar);

// The D65 white point the sRGB matrices are built for.
inline constexpr Vec3 kWhitePointD65{95.047, 100.0, 108.883};

// Degrees in [0, 360).
double sanitizeDegrees(double degrees);

} // namespace color
} // namespace loomtide
