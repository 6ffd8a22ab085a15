#pragma once
// How long a window that the program raises by itself stays above the other windows before it becomes an
// ordinary window again.

namespace yorv::app {

inline constexpr int keep_on_top_ms = 800;
// The About window keeps the front longer.
inline constexpr int about_keep_on_top_ms = 1800;

} // namespace yorv::app
