#pragma once
// The theme a window shows for the stored theme number: 0 Light, 1 Dark, 2 Ocean blue, 3 Midnight purple;
// any other number shows as Light.

#include <cstdint>

namespace yorv::app {

inline int shown_theme(std::uint32_t stored) {
  return stored <= 3 ? static_cast<int>(stored) : 0;
}

} // namespace yorv::app
