#pragma once

#include <QString>
#include <array>

namespace loomtide {

// The peer protocol's routes (the notify route has no member).
enum class ApiRoute { cancel, copy, hello, info, pair, paste, show, upload };

inline constexpr std::array<ApiRoute, 8> kAllApiRoutes = {ApiRoute::cancel, ApiRoute::copy,  ApiRoute::hello,
                                                          ApiRoute::info,   ApiRoute::pair,  ApiRoute::paste,
                                                          ApiRoute::show,   ApiRoute::upload};

inline constexpr const char* kApiPrefix = "/corvel/vantor/";

// The member's name ("paste").
QString apiRouteName(ApiRoute route);
// "/corvel/vantor/paste"
QString apiRoutePath(ApiRoute route);
// The notify route's path.
QString notifyRoutePath();
// "ApiRoute.paste"
QString toString(ApiRoute route);

} // namespace loomtide
