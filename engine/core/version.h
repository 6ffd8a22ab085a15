/*
 * Gives the program's name and version as compile-time text constants.
 */
#pragma once

namespace yorv::engine {
inline constexpr const char *app_name = "Yorv Download";
inline constexpr const char *app_version = "1.1.4";
} // namespace yorv::engine
