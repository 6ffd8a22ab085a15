// Time of wildcard_match for long site entries against long texts, at growing sizes: the figures should
// grow about as fast as the sizes (twice the size, about twice the time), never with their product.
//
//   match_bench [--max-kib N]   (sizes 4 KiB, 8 KiB, ... up to N KiB, 64 by default)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "site_match.h"

using namespace yorv::engine;
using clk = std::chrono::steady_clock;

namespace {

int usage(FILE *to) {
  std::fprintf(to, "usage: match_bench [--max-kib N]\n"
                   "Times wildcard_match on long patterns and texts of 4 KiB up to N KiB (64 by default).\n");
  return to == stdout ? 0 : 2;
}

template <class F> double median_ms(F f) {
  std::vector<double> t;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = clk::now();
    f();
    t.push_back(std::chrono::duration<double, std::milli>(clk::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  size_t max_kib = 64;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h")
      return usage(stdout);
    if (a == "--max-kib" && i + 1 < argc) {
      char *end = nullptr;
      const unsigned long v = std::strtoul(argv[++i], &end, 10);
      if (!end || *end || v < 4 || v > 4096)
        return usage(stderr);
      max_kib = v;
    } else {
      return usage(stderr);
    }
  }
  struct Shape {
    const char *name;
    std::string (*pattern)(size_t);
    std::string (*text)(size_t);
  } shapes[] = {
      // Many stars and a text that almost matches everywhere: what costs pattern x text when a star is
      // taken back again and again.
      {"a* repeated, text of a",
       [](size_t n) {
         std::string p;
         while (p.size() + 2 < n)
           p += "a*";
         return p + "b";
       },
       [](size_t n) { return std::string(n, 'a'); }},
      // One long piece with question marks, searched for in a long text.
      {"*a?a?...*, text of a",
       [](size_t n) {
         std::string p = "*";
         while (p.size() + 2 < n)
           p += "a?";
         return p + "b*";
       },
       [](size_t n) { return std::string(n, 'a'); }},
      {"*aaa...b*, text of a", [](size_t n) { return "*" + std::string(n - 3, 'a') + "b*"; },
       [](size_t n) { return std::string(n, 'a'); }},
  };
  for (const auto &shape : shapes) {
    std::printf("%s\n", shape.name);
    for (size_t kib = 4; kib <= max_kib; kib *= 2) {
      const std::string p = shape.pattern(kib * 1024), t = shape.text(kib * 1024);
      bool result = true;
      const double ms = median_ms([&] { result = wildcard_match(p, t); });
      std::printf("  %5zu KiB pattern, %5zu KiB text: %9.2f ms (%s)\n", kib, kib, ms,
                  result ? "match" : "no match");
    }
  }
  return 0;
}
