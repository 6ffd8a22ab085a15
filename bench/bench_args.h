#pragma once
// Command lines of the benchmarks: --help or -h prints the usage on stdout and ends with 0; anything not
// understood prints what was wrong and the usage on stderr and ends with 2. Both happen before a tool
// makes any file.

#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace yorv::bench {

inline bool is_help(std::string_view a) {
  return a == "--help" || a == "-h";
}

// True for an argument that looks like an option, such as "-x" or "--x" (a lone "-" is not one).
inline bool is_option(std::string_view a) {
  return a.size() > 1 && a[0] == '-';
}

inline int help(const char *usage) {
  std::fputs(usage, stdout);
  return 0;
}

inline int bad_arguments(const char *usage, const std::string &why) {
  std::fprintf(stderr, "%s\n%s", why.c_str(), usage);
  return 2;
}

// For a tool that takes no arguments: its exit status when the command line has any (0 after the usage for
// --help, 2 for anything else), or nothing when it may go on.
inline std::optional<int> no_arguments(int argc, char **argv, const char *usage, const char *tool) {
  for (int i = 1; i < argc; ++i)
    if (is_help(argv[i]))
      return help(usage);
  if (argc > 1)
    return bad_arguments(usage, std::string(tool) + " takes no arguments: " + argv[1]);
  return std::nullopt;
}

// A whole decimal number in [low, high], or nothing.
template <class T> std::optional<T> number(std::string_view s, T low, T high) {
  T v{};
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < low || v > high)
    return std::nullopt;
  return v;
}

} // namespace yorv::bench
