#include "ui/kit/app_icons.h"

#include <array>
#include <utility>

namespace loomtide {

namespace {

// Code point as named → the glyph of that icon in the installed font.
constexpr std::array<std::pair<int, char32_t>, 3> kIcons{{
    {0xE16A, 0xE5CD},  // close
    {0xF02A0, 0xE001}, // error (outline)
    {0xF128, 0xE88F},  // information (outline)
}};

} // namespace

QString AppIcons::glyph(int codePoint)
{
    for (const auto& [named, glyph] : kIcons)
        if (named == codePoint) return QString::fromUcs4(&glyph, 1);
    return QString();
}

} // namespace loomtide
