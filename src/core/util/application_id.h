#pragma once

namespace loomtide {

// Shared by every copy of the program: a second start sends it to the running one's show route.
// It is public, so the show route also insists on a request from this computer.
inline constexpr const char* kApplicationId = "com.corvel.loomtide";

} // namespace loomtide
