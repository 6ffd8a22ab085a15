// Engine figures at scale: downloads.json with 10,000 downloads (load, a full view of the table, a save),
// then 500 small files downloaded through one queue from nginx on 127.0.0.1, counting open descriptors.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unordered_set>

#ifndef YORV_SOURCE_DIR
// Only a fallback: a value set by the build wins. It stands before the project's headers so that
// they see it defined.
#define YORV_SOURCE_DIR "."
#endif
#include "bench_timing.h"
#include "test_processes.h"

#include "add_ops.h"
#include "bench_args.h"
#include "list_files.h"
#include "manager.h"
#include "queue_ops.h"
#include "remove_ops.h"
#include "settings.h"
#include "store.h"
#include "work_files.h"

namespace fs = std::filesystem;
using namespace yorv::engine;
using clk = std::chrono::steady_clock;

namespace {

using yorv::bench::ms_since;

const char *const usage_text =
    "usage: engine_bench\n"
    "Times the engine with a downloads.json of 10,000 downloads (load, a full view of the table,\n"
    "saves), then downloads 500 small files through one queue from nginx on 127.0.0.1 and counts\n"
    "open descriptors. Works in a new temporary folder, removed at the end. Takes no arguments.\n";

// Counts the entries of /proc/self/fd, so it works on Linux only. The descriptor that the listing
// itself opens is counted too, but equally in each call, so differences between calls are right.
size_t open_fds() {
  size_t n = 0;
  for (auto it = fs::directory_iterator("/proc/self/fd"); it != fs::directory_iterator(); ++it)
    ++n;
  return n;
}

// Runs f on the calling thread and returns the middle time, the upper one for an even count. runs
// must be at least 1, because the median is read from the list without a check. Results that f
// wants to keep have to go out through its captures.
template <class F> double median_ms(int runs, F f) {
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    auto t0 = clk::now();
    f();
    t.push_back(ms_since(t0));
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Starts from the engine's defaults and writes them to the data folder, so it has to run before
// engine_new is called on that folder. Queue 1 gets 4 at once; with max_active at 8, as the
// callers pass it, the queue's own limit is the tighter one.
void write_settings(const fs::path &data, const fs::path &downloads, uint32_t max_active) {
  Settings s = engine_settings_default();
  s.download_dir = downloads;
  s.category_folders = false;
  s.proxy_mode = 0;
  s.max_active = max_active;
  for (auto &q : s.queues)
    if (q.id == 1)
      q.max_parallel = 4;
  save_settings(s, data / "settings.json");
}

} // namespace

int main(int argc, char **argv) {
  if (const auto done = yorv::bench::no_arguments(argc, argv, usage_text, "engine_bench"))
    return *done;
  auto base = yorv::test::make_temp_dir("yorv-bench");
  fs::path data = base / "data", downloads = base / "downloads";
  fs::create_directories(data);
  fs::create_directories(downloads);
  ::setenv("HOME", (base / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (base / "home/.config").c_str(), 1);
  write_settings(data, downloads, 8);

  // 10,000 records: 8,000 finished, 2,000 paused with four segments and a part file each.
  {
    std::vector<DownloadRecord> list;
    for (uint64_t id = 1; id <= 10000; ++id) {
      DownloadRecord r;
      r.id = id;
      r.url = "http://127.0.0.1/files/item-" + std::to_string(id) + ".zip";
      r.file_name = "item-" + std::to_string(id) + ".zip";
      r.save_dir = downloads;
      r.category = "Compressed";
      r.queue = 1;
      r.queue_pos = id;
      r.added_at = utc_now();
      r.total_size = 4000000;
      r.connections = 8;
      if (id % 5 == 0) {
        r.status = DownloadStatus::Paused;
        // Four adjoining segments cover the 4,000,000 bytes, each with its middle value halfway: i
        // = 1 gives 1000000, 1500000 and 2000000.
        for (uint64_t i = 0; i < 4; ++i)
          r.segments.push_back({i * 1000000, i * 1000000 + 500000, (i + 1) * 1000000});
        std::ofstream(part_file_path(r)).put('x');
      } else {
        r.status = DownloadStatus::Completed;
        r.downloaded = 4000000;
        r.finished_at = utc_now();
      }
      list.push_back(std::move(r));
    }
    // The list is written before there is an engine, so that engine_new finds it and its time
    // includes loading it.
    if (auto s = save_download_list(data / "downloads.json", list); !s) {
      std::fprintf(stderr, "could not write the list: %s\n", s.error().message.c_str());
      return 1;
    }
  }

  auto rt = std::make_shared<Runtime>();
  EngineHooks hooks;
  // No loop is asked for: the tick and the saves below are called by hand, where each can be timed
  // alone.
  hooks.start_loop = false;
  auto t0 = clk::now();
  auto made = engine_new(rt, data, hooks);
  double load_ms = ms_since(t0);
  if (!made) {
    std::fprintf(stderr, "engine_new failed: %s\n", made.error().message().c_str());
    return 1;
  }
  auto engine = *made;
  size_t n = 0;
  // n keeps the size from the last round and is printed as the size of the table, which shows
  // whether all 10,000 records were loaded.
  double view_ms = median_ms(21, [&] { n = list_download_views(*engine).size(); });
  // The engine's save as the loop and the final save make it (part files of downloads that did not run since
  // the previous save need no flush).
  double save_ms = median_ms(11, [&] { save_download_list_now(*engine); });
  // Called without the third argument, this is the save that flushes every part file; the call
  // with an empty set further down is the same save with none to flush.
  double flush_all_ms =
      median_ms(11, [&] { save_list_guarded(data / "downloads.json", download_list_snapshot(*engine)); });
  double tick_ms = median_ms(21, [&] { engine_tick(engine); });
  std::vector<DownloadRecord> snap0;
  // The last snapshot is kept for the next two timings, which therefore measure writing without
  // the cost of taking a snapshot.
  double snap_ms = median_ms(11, [&] { snap0 = download_list_snapshot(*engine); });
  double store_ms = median_ms(11, [&] { save_download_list(data / "downloads.json", snap0); });
  // Goes to a file of its own in the base folder, so the engine's list is not touched.
  double write_ms = median_ms(11, [&] { write_download_list(base / "plain.json", snap0); });
  std::unordered_set<uint64_t> none;
  double loop_save_ms = median_ms(
      11, [&] { save_list_guarded(data / "downloads.json", download_list_snapshot(*engine), &none); });
  std::printf(
      "save parts: snapshot %.1f ms, store save with backup %.1f ms, plain atomic write of the list %.1f ms, "
      "loop save without part files to flush %.1f ms\n",
      snap_ms, store_ms, write_ms, loop_save_ms);
  std::printf("table of %zu downloads: engine_new (load) %.1f ms, full view %.2f ms (target <= 20), "
              "save %.1f ms (target <= 150; %.1f ms when every part file is flushed), idle tick %.2f ms\n",
              n, load_ms, view_ms, save_ms, flush_all_ms, tick_ms);
  // The engine is stopped and its handle dropped before the runtime it was given is shut down; the
  // other two engines below end in the same order.
  engine_stop(engine);
  engine.reset();
  rt->shutdown();

  // Names and imports at scale: 4,000 adds of one name one by one, then a 100,000-line address list imported
  // as the list import does it (read, parsed, each new address added paused), on an empty table.
  {
    fs::path data3 = base / "data3", out3 = base / "out3";
    fs::create_directories(data3);
    write_settings(data3, out3, 8);
    auto rt3 = std::make_shared<Runtime>();
    EngineHooks hooks3;
    hooks3.start_loop = false;
    auto made3 = engine_new(rt3, data3, hooks3);
    if (!made3)
      return 1;
    auto e3 = *made3;
    t0 = clk::now();
    // Each address differs in its id while the file name stays the same, so what repeats 4,000
    // times is the clash of names and not of addresses.
    for (int i = 0; i < 4000; ++i) {
      NewDownloadRequest req;
      req.url = "http://127.0.0.1/get?id=" + std::to_string(i);
      req.file_name = "report.pdf";
      req.start = false;
      add_downloads(e3, req);
    }
    double same_name_ms = ms_since(t0);
    // The ids are collected in full before the removal starts, so the list is not changed while it
    // is walked. The import then begins with an empty table.
    remove_downloads(
        e3,
        [&] {
          std::vector<uint64_t> ids;
          for (const auto &v : list_download_views(*e3))
            ids.push_back(v.id);
          return ids;
        }(),
        false);
    {
      std::ofstream list(base / "links.txt");
      for (int i = 0; i < 100000; ++i)
        list << "http://127.0.0.1/files/" << (i % 10 == 0 ? "download" : "item-" + std::to_string(i))
             << "?n=" << i << "\r\n";
    }
    t0 = clk::now();
    // Processor time of the whole process, so with several threads at work it can exceed the wall
    // time next to it.
    const std::clock_t cpu0 = std::clock();
    size_t added = 0;
    if (auto entries = read_list_file(base / "links.txt")) {
      std::vector<NewDownloadRequest> reqs;
      for (auto &e : *entries) {
        NewDownloadRequest r;
        r.url = e.url;
        r.start = false;
        reqs.push_back(std::move(r));
      }
      // Only entries that came back with an id are counted, so refused ones show as a smaller
      // number; a list that could not be read gives 0.
      for (const auto &id : add_download_list(e3, std::move(reqs), true))
        added += id ? 1 : 0;
    }
    double import_ms = ms_since(t0);
    double import_cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    std::printf("names: 4000 adds of one file name one by one %.0f ms; import of a 100000-line list %.0f ms "
                "(target < 2000; %.0f ms of processor time), %zu added\n",
                same_name_ms, import_ms, import_cpu_ms, added);
    engine_stop(e3);
    e3.reset();
    rt3->shutdown();
  }

  // 500 small files through the queue.
  fs::path www = base / "www", data2 = base / "data2", out = base / "out";
  fs::create_directories(www);
  fs::create_directories(data2);
  fs::create_directories(out);
  write_settings(data2, out, 8);
  for (int i = 0; i < 500; ++i)
    yorv::test::write_file(www / ("s" + std::to_string(i) + ".bin"),
                           yorv::test::pattern_bytes(200 * 1024, static_cast<unsigned>(i)));
  yorv::test::Nginx nginx(www);
  // Taken once the server is up, so that whatever starting it opened in this process belongs to
  // the base figure.
  size_t fds_start = open_fds();
  auto rt2 = std::make_shared<Runtime>();
  EngineHooks hooks2;
  auto made2 = engine_new(rt2, data2, hooks2);
  if (!made2)
    return 1;
  auto e2 = *made2;
  // One download first, so that the process-wide HTTP reactor and the runtime hold their descriptors.
  {
    NewDownloadRequest warm;
    warm.url = nginx.url("/s0.bin");
    // A separate folder keeps s0.bin out of the measured output folder, where the timed download
    // of the same file would otherwise meet it.
    warm.folder = base / "warm";
    uint64_t id = add_downloads(e2, warm);
    while (get_download_view(*e2, id)->status != DownloadStatus::Completed)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The warm-up entry must leave the list, because the loop below compares its counts with the
    // size of the whole list.
    remove_download(e2, id, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  }
  size_t fds_before = open_fds();
  // The clock starts before the adds, so the printed time includes adding the 500 entries as well
  // as downloading them.
  t0 = clk::now();
  for (int i = 0; i < 500; ++i) {
    NewDownloadRequest req;
    req.url = nginx.url("/s" + std::to_string(i) + ".bin");
    req.queue = 1;
    req.connections = 4;
    // Nothing starts while the list is being filled; start_queue below sets the queue going with
    // all 500 in place.
    req.start = false;
    add_downloads(e2, req);
  }
  start_queue(e2, 1);
  size_t max_running = 0, completed = 0, failed = 0;
  // Gives up after two minutes. Failed downloads count as ended too, so a single failure does not
  // keep the loop waiting until then.
  while (ms_since(t0) < 120000) {
    auto views = list_download_views(*e2);
    size_t running = 0;
    completed = failed = 0;
    for (auto &v : views) {
      if (v.status == DownloadStatus::Connecting || v.status == DownloadStatus::Downloading)
        ++running;
      if (v.status == DownloadStatus::Completed)
        ++completed;
      if (v.status == DownloadStatus::Failed)
        ++failed;
    }
    // The highest value seen in samples about 5 ms apart, so a shorter peak can be missed.
    max_running = std::max(max_running, running);
    if (completed + failed == views.size())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  double all_ms = ms_since(t0);
  // Counted before the files are compared and while the engine is still running, to be set against
  // fds_before: a clear rise would mean descriptors kept per download.
  size_t fds_after_downloads = open_fds();
  size_t bad = 0;
  for (auto &v : list_download_views(*e2)) {
    // The entry's file name leads back to its source, s12.bin to www/s12.bin, which works because
    // each name is used once in the output folder.
    auto want = yorv::test::read_file(www / v.file_name);
    if (yorv::test::read_file(v.path) != want)
      ++bad;
  }
  save_on_exit(*e2);
  engine_stop(e2);
  e2.reset();
  rt2->shutdown();
  // To be set against fds_start, since engine and runtime are both gone by now.
  size_t fds_after = open_fds();
  std::printf(
      "500 files of 200 KiB through queue 1 (parallel 4): %.0f ms, %zu completed, %zu failed, %zu wrong, "
      "most running at once %zu; open descriptors: %zu at the start, %zu with the engine warmed up, %zu "
      "after the 500, %zu after the engine stopped\n",
      all_ms, completed, failed, bad, max_running, fds_start, fds_before, fds_after_downloads, fds_after);
  std::error_code ec;
  // With an error code the removal does not throw, so a leftover file cannot spoil the exit status
  // after the figures are printed.
  fs::remove_all(base, ec);
  return 0;
}
