/*
 * Turns a transition into the string that QML reads; a value outside the enumeration, which no
 * case matches, falls back to "standard".
 */
#include "ui/navigation/page_transition.h"

namespace loomtide {

QString pageTransitionName(PageTransition transition)
{
    switch (transition) {
    case PageTransition::none:
        return QStringLiteral("none");
    case PageTransition::fade:
        return QStringLiteral("fade");
    case PageTransition::standard:
        return QStringLiteral("standard");
    case PageTransition::slide:
        return QStringLiteral("slide");
    }
    return QStringLiteral("standard");
}

} // namespace loomtide
