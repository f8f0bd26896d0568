/*
 * Fixes the platform at compile time through Qt's target macros and answers the group questions by
 * looking it up in short lists.
 */
#include "core/util/platform.h"

#include <QtGlobal>

namespace loomtide {

Platform currentPlatform()
{
#if defined(Q_OS_WIN)
    return Platform::windows;
#elif defined(Q_OS_MACOS)
    return Platform::macOS;
#elif defined(Q_OS_IOS)
    return Platform::iOS;
#elif defined(Q_OS_ANDROID)
    return Platform::android;
#else
    // Any target not matched above counts as linux, and so as desktop.
    return Platform::linux;
#endif
}

bool isPlatformIn(std::initializer_list<Platform> platforms)
{
    const Platform current = currentPlatform();
    for (Platform p : platforms)
        if (p == current) return true;
    // An empty list also ends here.
    return false;
}

bool isDesktop()
{
    return isPlatformIn({Platform::linux, Platform::windows, Platform::macOS});
}
bool isApple()
{
    return isPlatformIn({Platform::iOS, Platform::macOS});
}
bool isMobile()
{
    return isPlatformIn({Platform::android, Platform::iOS});
}

} // namespace loomtide
