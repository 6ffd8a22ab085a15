#pragma once
// Times of the benchmarks: milliseconds since a moment, and the median of a set of them.

#include <algorithm>
#include <chrono>
#include <vector>

namespace yorv::bench {

inline double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The middle value (the upper one of an even count); 0 for none.
inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace yorv::bench
