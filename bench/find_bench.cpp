// Find Next over 10,000 downloads that none matches, with every "look in" box ticked: the time of one
// whole round of the list through the Find dialog's controller, as the main window's F3 runs it. Medians
// of repeated runs; nothing here is a test.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "add_ops.h"
#include "bench_args.h"
#include "bench_timing.h"
#include "list_dialogs.h"
#include "manager.h"
#include "runtime.h"
#include "test_support.h"

namespace eng = yorv::engine;
namespace app = yorv::app;
using clock_type = std::chrono::steady_clock;

namespace {

using yorv::bench::median;

const char *const usage_text =
    "usage: find_bench\n"
    "Times Find Next over 10,000 downloads with no match (every field looked at,\n"
    "without and with Match case). Works in a new temporary folder. Takes no arguments.\n";

constexpr int downloads = 10000;

} // namespace

int main(int argc, char **argv) {
  // Holds an exit status when the arguments already settle the run; empty means go on.
  if (const auto done = yorv::bench::no_arguments(argc, argv, usage_text, "find_bench"))
    return *done;
  QCoreApplication qt(argc, argv);
  const std::filesystem::path dir = yorv::test::make_temp_dir("find-bench");
  auto runtime = std::make_shared<eng::Runtime>();
  eng::EngineHooks hooks;
  // The engine's own loop stays off, so its periodic work does not disturb the timings.
  hooks.start_loop = false;
  auto made = eng::engine_new(runtime, dir / "data", hooks);
  if (!made)
    return 1;
  const eng::EngineHandle engine = *made;
  std::vector<std::uint64_t> ids;
  const char *exts[] = {"zip", "mp4", "iso", "pdf", "mp3", "exe", "txt", "png"};
  for (int i = 0; i < downloads; ++i) {
    eng::NewDownloadRequest r;
    // The extension goes round the eight kinds: item 9 becomes item-9.mp4, since 9 % 8 is 1.
    r.url = "http://127.0.0.1:9/files/item-" + std::to_string(i) + "." + exts[i % 8];
    // Added without starting, so the local address is just text to search.
    r.start = false;
    // 97 different notes and 31 different referers repeat over the list, so these fields hold text
    // to look through too.
    r.description = "note " + std::to_string(i % 97);
    r.headers.referer = "http://127.0.0.1:9/pages/" + std::to_string(i % 31);
    ids.push_back(eng::add_downloads(engine, std::move(r)));
  }

  app::ListPorts ports;
  // Hands out a fresh copy of the 10,000 ids at each call, which is part of the measured time if
  // the search asks for them.
  ports.shown_ids = [&] { return ids; };
  // The search starts from the middle, row 5000, so a whole round has to pass the end of the list
  // and come back.
  ports.current_id = [&]() -> std::optional<std::uint64_t> { return ids[downloads / 2]; };
  ports.sidebar_key = [] { return std::string("all"); };
  ports.filter_text = [] { return std::string(); };
  app::FindDialog view;
  app::FindController find(view, engine, ports);
  view.write_find_text("no such name anywhere");
  view.write_search_address(true);

  for (const bool match_case : {false, true}) {
    view.write_match_case(match_case);
    std::vector<double> runs;
    // An odd number of runs has one middle value.
    for (int i = 0; i < 21; ++i) {
      const auto t0 = clock_type::now();
      find.find_next();
      runs.push_back(std::chrono::duration<double, std::milli>(clock_type::now() - t0).count());
    }
    // Proves that the last search matched nothing; a match would have ended the round early and
    // made the times too short.
    if (view.status_text() != QLatin1String("Not found"))
      return 1;
    std::printf("Find Next, no match, %s  %.2f ms (median of %zu, target <= 5 ms)\n",
                match_case ? "match case   " : "any case     ", median(runs), runs.size());
  }
  // The engine and the runtime stop before their folder is removed.
  eng::engine_stop(engine);
  runtime->shutdown();
  std::filesystem::remove_all(dir);
  return 0;
}
