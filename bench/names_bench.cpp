// Adding downloads at scale, as medians of fresh runs: 2,000, 4,000 and 10,000 adds of one file name one by
// one beside 10,000 adds of distinct names, and a 100,000-line address list imported as the list import does
// it (read, parsed, each new address added paused) on an empty table.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include <unistd.h>

#include "add_ops.h"
#include "bench_args.h"
#include "bench_timing.h"
#include "list_files.h"
#include "manager.h"
#include "settings.h"

namespace fs = std::filesystem;
using namespace yorv::engine;
using clk = std::chrono::steady_clock;

namespace {

using yorv::bench::median;
using yorv::bench::ms_since;

// The two handles are kept together because stop() needs both, in a fixed order: the engine was
// made on this runtime and goes first.
struct Fresh {
  RuntimeHandle rt;
  EngineHandle engine;
};

// Both folders are wiped first, so a run meets nothing that an earlier one left. The settings are
// saved before engine_new is given the data folder. If no engine can be made the whole program
// ends here, so callers use the result without a check.
Fresh fresh_engine(const fs::path &data, const fs::path &downloads) {
  fs::remove_all(data);
  fs::remove_all(downloads);
  fs::create_directories(data);
  Settings s = engine_settings_default();
  s.download_dir = downloads;
  s.category_folders = false;
  s.proxy_mode = 0;
  save_settings(s, data / "settings.json");
  Fresh f;
  f.rt = std::make_shared<Runtime>();
  EngineHooks hooks;
  hooks.start_loop = false;
  auto made = engine_new(f.rt, data, hooks);
  if (!made) {
    std::fprintf(stderr, "no engine: %s\n", made.error().message().c_str());
    std::exit(1);
  }
  f.engine = *made;
  return f;
}

// The engine is stopped and this handle to it dropped before the runtime under it is shut down.
// Callers read the clock before this call, so stopping is not part of any figure.
void stop(Fresh &f) {
  engine_stop(f.engine);
  f.engine.reset();
  f.rt->shutdown();
}

const char *const usage_text =
    "usage: names_bench [RUNS]\n"
    "Medians of RUNS (5) fresh runs: 2,000, 4,000 and 10,000 adds of one file name one by one, 10,000 adds\n"
    "of distinct names, and the import of a 100,000-line address list on an empty table. Works in a new\n"
    "temporary folder.\n";

} // namespace

int main(int argc, char **argv) {
  using yorv::bench::bad_arguments;
  for (int i = 1; i < argc; ++i) {
    if (yorv::bench::is_help(argv[i]))
      return yorv::bench::help(usage_text);
    if (yorv::bench::is_option(argv[i]))
      return bad_arguments(usage_text, std::string("unknown option: ") + argv[i]);
  }
  if (argc > 2)
    return bad_arguments(usage_text, "too many arguments");
  int runs = 5;
  if (argc > 1) {
    const auto n = yorv::bench::number<int>(argv[1], 1, 1000);
    if (!n)
      return bad_arguments(usage_text, std::string("not a number of runs: ") + argv[1]);
    runs = *n;
  }
  std::random_device rd;
  // The process id and a random number keep two benches running at once out of each other's
  // folders, which matters because fresh_engine deletes data and downloads below this path.
  const fs::path base = fs::temp_directory_path() /
                        ("yorv-names-bench-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
  const fs::path data = base / "data", downloads = base / "downloads";
  fs::create_directories(base);
  {
    std::ofstream list(base / "links.txt");
    // Every tenth line ends in the same name, the others in their own: 20 gives
    // /files/download?n=20 and 21 gives /files/item-21?n=21. So 10,000 lines share one name, while
    // n keeps all 100,000 addresses different.
    for (int i = 0; i < 100000; ++i)
      list << "http://127.0.0.1/files/" << (i % 10 == 0 ? "download" : "item-" + std::to_string(i))
           << "?n=" << i << "\r\n";
  }
  std::vector<double> single2, single4, single10, distinct10, import;
  size_t added = 0;
  for (int run = 0; run < runs; ++run) {
    struct Case {
      int count;
      bool same;
      std::vector<double> *out;
    } cases[] = {{2000, true, &single2},
                 {4000, true, &single4},
                 {10000, true, &single10},
                 {10000, false, &distinct10}};
    // Each case gets its own engine and an empty table, so the 4,000 adds do not start on top of
    // the 2,000 before them.
    for (const auto &c : cases) {
      Fresh f = fresh_engine(data, downloads);
      auto t0 = clk::now();
      for (int i = 0; i < c.count; ++i) {
        NewDownloadRequest req;
        // The id makes every address different in both kinds of case, so the file name is the only
        // thing that sets the same-name figure apart from the distinct one.
        req.url = "http://127.0.0.1/get?id=" + std::to_string(i);
        req.file_name = c.same ? std::string("report.pdf") : "report-" + std::to_string(i) + ".pdf";
        req.start = false;
        add_downloads(f.engine, req);
      }
      c.out->push_back(ms_since(t0));
      stop(f);
    }
    Fresh f = fresh_engine(data, downloads);
    auto t0 = clk::now();
    // Set back for each run, so the count printed at the end is that of the last run and not a sum
    // over all of them.
    added = 0;
    if (auto entries = read_list_file(base / "links.txt")) {
      std::vector<NewDownloadRequest> reqs;
      reqs.reserve(entries->size());
      for (auto &e : *entries) {
        NewDownloadRequest r;
        r.url = e.url;
        r.start = false;
        reqs.push_back(std::move(r));
      }
      // An entry of the result that tests false was not added and is not counted.
      for (const auto &id : add_download_list(f.engine, std::move(reqs), true))
        added += id ? 1 : 0;
    }
    import.push_back(ms_since(t0));
    stop(f);
  }
  std::printf("adds of one file name one by one (median of %d): 2000 adds %.0f ms, 4000 adds %.0f ms\n", runs,
              median(single2), median(single4));
  // The last figure is the ratio of the two medians: 450 ms against 300 ms prints 1.50 x. The
  // targets are only printed; missing one does not change the exit code.
  std::printf(
      "10000 adds of one name %.0f ms (target <= 500), of distinct names %.0f ms: %.2f x (target <= 2)\n",
      median(single10), median(distinct10), median(single10) / median(distinct10));
  std::printf("import of a 100000-line list (median of %d): %.0f ms (target < 2000), %zu added\n", runs,
              median(import), added);
  std::error_code ec;
  // With the error code passed in, a folder that cannot be removed does not throw after the
  // figures are out.
  fs::remove_all(base, ec);
  return 0;
}
