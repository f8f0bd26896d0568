/*
 * Turns route values into their names, request paths and printed form, building each path from the
 * shared prefix.
 */
#include "core/model/api_route.h"

namespace loomtide {

QString apiRouteName(ApiRoute route)
{
    // Indexed by the enumeration value, so the order must follow ApiRoute.
    static const char* const names[] = {"cancel", "copy", "hello", "info", "pair", "paste", "show", "upload"};
    return QString::fromLatin1(names[static_cast<int>(route)]);
}

QString apiRoutePath(ApiRoute route)
{
    return QString::fromLatin1(kApiPrefix) + apiRouteName(route);
}

QString notifyRoutePath()
{
    return QString::fromLatin1(kApiPrefix) + QStringLiteral("notify");
}

QString toString(ApiRoute route)
{
    return QStringLiteral("ApiRoute.") + apiRouteName(route);
}

} // namespace loomtide
