#pragma once

#include <QString>

namespace loomtide {

// How a page comes in and goes out again.
enum class PageTransition {
    // Shown and removed at once.
    none,
    // Fades in over the page below (300 ms) and out again (300 ms).
    fade,
    // The platform's page transition: zooms and fades in, and back out.
    standard,
    // Slides in from the trailing edge over the page below, which dims; drags back from the leading edge.
    slide,
};

// "none", "fade", "standard", "slide": the names the window's QML reads.
QString pageTransitionName(PageTransition transition);

} // namespace loomtide
