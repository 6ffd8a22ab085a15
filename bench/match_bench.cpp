// Time of wildcard_match for long site entries against long texts, at growing sizes: the figures should
// grow about as fast as the sizes (twice the size, about twice the time), never with their product.
//
// match_bench --help tells the arguments.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_args.h"
#include "site_match.h"

using namespace yorv::engine;
using clk = std::chrono::steady_clock;

namespace {

const char *const usage_text =
    "usage: match_bench [--max-kib N]\n"
    "Times wildcard_match on long patterns and texts of 4 KiB, 8 KiB, ... up to N KiB (4 to 4096, 64 by\n"
    "default).\n";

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
  using yorv::bench::bad_arguments;
  for (int i = 1; i < argc; ++i)
    if (yorv::bench::is_help(argv[i]))
      return yorv::bench::help(usage_text);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a != "--max-kib")
      return bad_arguments(usage_text, "unknown argument: " + a);
    if (i + 1 >= argc)
      return bad_arguments(usage_text, "--max-kib needs a value");
    const auto v = yorv::bench::number<size_t>(argv[++i], 4, 4096);
    if (!v)
      return bad_arguments(usage_text,
                           std::string("--max-kib takes a number from 4 to 4096, not ") + argv[i]);
    max_kib = *v;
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
