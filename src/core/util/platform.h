#pragma once

#include <initializer_list>

namespace loomtide {

// The platforms the shared behaviour distinguishes.
enum class Platform { android, iOS, macOS, windows, linux };

// The platform of this build.
Platform currentPlatform();

bool isPlatformIn(std::initializer_list<Platform> platforms);
// linux, windows or macOS.
bool isDesktop();
// iOS or macOS.
bool isApple();
// android or iOS.
bool isMobile();

} // namespace loomtide
