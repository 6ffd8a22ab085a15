// Explores a site with the engine's site crawler, as the site grabber does (up to 2000 pages), and prints
// for each run the time until the crawl ended and its figures, then the median time.
//
// crawl_bench --help tells the arguments.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench_args.h"
#include "runtime.h"
#include "site_crawl.h"

using namespace yorv::engine;
using clk = std::chrono::steady_clock;

namespace {

// The ranges and defaults are written out again in main's parsing, so the two must be changed
// together.
const char *const usage_text =
    "usage: crawl_bench URL [--pages-at-once N] [--levels N] [--runs N]\n"
    "Explores the site from URL (http or https) with N pages at once (1 to 10, 10 by default) down to N\n"
    "levels (0 to 10, 10 by default), N times (1 to 100, 3 by default), without any proxy, and prints each\n"
    "run's time, pages explored, pages queued and files found, then the median time.\n";

} // namespace

int main(int argc, char **argv) {
  using yorv::bench::bad_arguments;
  // Help is looked for in the whole line first, so "--runs x --help" prints the usage and ends
  // with 0 instead of complaining about x.
  for (int i = 1; i < argc; ++i)
    if (yorv::bench::is_help(argv[i]))
      return yorv::bench::help(usage_text);
  std::string url;
  unsigned pages_at_once = 10, levels = 10, runs = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--pages-at-once" || a == "--levels" || a == "--runs") {
      if (i + 1 >= argc)
        return bad_arguments(usage_text, a + " needs a value");
      // The lower end is 0 for levels only. "--levels 0" is accepted while "--runs 0" is refused,
      // and the median at the end relies on there being at least one run.
      const unsigned low = a == "--levels" ? 0 : 1, high = a == "--pages-at-once" ? 10
                                                           : a == "--levels"      ? 10
                                                                                  : 100;
      // Steps on to the value, so that the loop does not take it for the address; from here on
      // argv[i] is the value, as the message below expects.
      const auto v = yorv::bench::number<unsigned>(argv[++i], low, high);
      if (!v)
        return bad_arguments(usage_text, a + " takes a number from " + std::to_string(low) + " to " +
                                             std::to_string(high) + ", not " + argv[i]);
      (a == "--pages-at-once" ? pages_at_once : a == "--levels" ? levels : runs) = *v;
    } else if (yorv::bench::is_option(a)) {
      // A lone "-" does not count as an option; it is taken as the address and then refused by the
      // scheme check.
      return bad_arguments(usage_text, "unknown option: " + a);
    } else if (!url.empty()) {
      return bad_arguments(usage_text, "more than one address");
    } else {
      url = a;
    }
  }
  if (!(url.starts_with("http://") || url.starts_with("https://")))
    return bad_arguments(usage_text, "an http:// or https:// address is needed");

  ProxyConfig none;
  none.mode = proxy_mode_none;
  auto client = build_http_client(none);
  if (!client)
    return std::fprintf(stderr, "%s\n", client.error().message.c_str()), 1;
  Runtime runtime;
  std::vector<double> seconds;
  std::printf("| run | time | explored | queued | files |\n|---|---|---|---|---|\n");
  for (unsigned r = 1; r <= runs; ++r) {
    GrabConfig config;
    config.start_url = url;
    config.user_agent = "crawl_bench";
    config.concurrency = pages_at_once;
    config.levels = levels;
    const auto t0 = clk::now();
    auto crawl = SiteCrawl::start(runtime, *client, config);
    // Polls once a millisecond, so a time is too long by about one sleep at most, less than the 10
    // ms steps it is printed in.
    while (!crawl->done())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    seconds.push_back(std::chrono::duration<double>(clk::now() - t0).count());
    // Read only after the crawl is done, so these are its final figures.
    const CrawlProgress p = crawl->progress();
    std::printf("| %u | %.2f s | %llu | %llu | %llu |\n", r, seconds.back(),
                static_cast<unsigned long long>(p.explored), static_cast<unsigned long long>(p.total),
                static_cast<unsigned long long>(p.files));
  }
  std::sort(seconds.begin(), seconds.end());
  // For an even number of runs this is the upper of the two middle values: with 4 runs, the third
  // fastest.
  std::printf("\nmedian: %.2f s\n", seconds[seconds.size() / 2]);
  runtime.shutdown();
  return 0;
}
