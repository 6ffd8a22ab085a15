#pragma once
// Large download lists are written and read in up to four parts, each on a thread of its own.

#include <algorithm>
#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace yorv::engine {

constexpr std::size_t records_per_part = 1500;
constexpr std::size_t max_parts = 4;

template <class F> void for_parts(std::size_t count, F &&work) {
  const std::size_t parts = std::clamp<std::size_t>(
      count / records_per_part, 1,
      std::min<std::size_t>(max_parts, std::max(1u, std::thread::hardware_concurrency())));
  if (parts == 1) {
    work(0, std::size_t{0}, count);
    return;
  }
  std::vector<std::thread> threads;
  for (std::size_t p = 1; p < parts; ++p) {
    try {
      threads.emplace_back([&work, p, parts, count] { work(p, count * p / parts, count * (p + 1) / parts); });
    } catch (const std::system_error &) { // no thread to be had: this part runs here
      work(p, count * p / parts, count * (p + 1) / parts);
    }
  }
  work(0, std::size_t{0}, count / parts);
  for (auto &t : threads)
    t.join();
}

} // namespace yorv::engine
