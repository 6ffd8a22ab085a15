// Load and save times of a downloads.json with 10,000 varied records (store_bench --help tells the
// arguments).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_args.h"
#include "bench_timing.h"
#include "download_record.h"
#include "record_writer.h"
#include "store.h"

using namespace yorv::engine;
namespace fs = std::filesystem;

namespace {

using yorv::bench::median;
using yorv::bench::ms_since;

const char *const usage_text =
    "usage: store_bench [FOLDER] [RECORDS] [RUNS] [light]\n"
    "Saves a downloads.json of RECORDS varied downloads (10000) into FOLDER (by default a new\n"
    "temporary folder, removed at the end), then times RUNS (7) loads and saves and prints the\n"
    "medians. \"light\" leaves out cookies and logins and keeps at most 4 segments a download.\n";

// The lengths of these four tables are repeated as plain numbers in make_records: pick(6) for
// hosts and categories, pick(12) for words, pick(8) for exts. A longer or shorter table needs its
// number changed as well, or entries are missed or read past the end.
const char *const hosts[] = {"cdn.example.test", "files.mirror.test", "videos.site.test",
                             "dl.vendor.test",   "archive.org.test",  "موقع.test"};
// The Arabic, Russian and Chinese words put text outside ASCII into names, addresses and
// descriptions, so its handling is part of the timings.
const char *const words[] = {"report", "holiday", "setup",  "ubuntu", "lecture", "تقرير",
                             "музыка", "第一章",  "backup", "album",  "driver",  "dataset"};
const char *const exts[] = {".zip", ".mp4", ".iso", ".pdf", ".mkv", ".mp3", ".exe", ".tar.gz"};
const char *const categories[] = {"General", "Compressed", "Video", "Documents", "Music", "Programs"};
const std::string user_agent = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                               "Chrome/120.0.0.0 Safari/537.36";

// The fixed seed gives one build the same records each time, so figures of two runs can be
// compared. Every value comes from the one generator in turn, so a draw added or left out changes
// all that follow; light skips some draws and is therefore a different list, not the same one with
// fields removed.
std::vector<DownloadRecord> make_records(std::size_t count, bool light) {
  std::mt19937_64 rng(42);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  std::vector<DownloadRecord> list;
  list.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    DownloadRecord r;
    r.id = i + 1;
    const std::string name = std::string(words[pick(12)]) + "-" + std::to_string(rng() % 100000) + " " +
                             words[pick(12)] + exts[pick(8)];
    r.url = "https://" + std::string(hosts[pick(6)]) + "/path/" + std::to_string(i) + "/" + name +
            "?token=" + std::to_string(rng());
    r.file_name = name;
    r.save_dir = "/home/user/Downloads/" + std::string(categories[pick(6)]);
    r.category = categories[pick(6)];
    // One record in fifty, beginning with the first, is of the Dash kind: 200 among 10,000.
    r.kind = i % 50 == 0 ? DownloadKind::Dash : DownloadKind::Http;
    r.resumable = true;
    r.connections = 8;
    // Records lie 37 seconds apart and the random part stays under one second, so the times rise
    // strictly with the index.
    r.added_at = DateTime(std::chrono::seconds(1700000000 + static_cast<long>(i) * 37) +
                          std::chrono::milliseconds(rng() % 1000));
    r.queue = 1;
    r.queue_pos = i;
    // Sizes run from 1,000,000 to 4,000,999,999 bytes, so many do not fit a signed 32-bit number.
    const std::uint64_t size = 1000000 + rng() % 4000000000ull;
    r.total_size = size;
    // Of ten values, 0 to 5 give a completed download, 6 to 8 a paused one and 9 a failed one.
    // Completed records get no segments.
    const auto state = pick(10);
    if (state < 6) {
      r.status = DownloadStatus::Completed;
      r.downloaded = size;
      r.finished_at = r.added_at + std::chrono::minutes(5);
    } else {
      r.status = state < 9 ? DownloadStatus::Paused : DownloadStatus::Failed;
      if (r.status == DownloadStatus::Failed)
        r.error = "HTTP 503 Service Unavailable";
      // States 6 and 7 get 8 to 16 segments, states 8 and 9 get 32, and light gives 1 to 4
      // whatever the state.
      const std::size_t parts = light ? 1 + pick(4) : state < 8 ? 8 + pick(9) : 32;
      std::uint64_t start = 0;
      for (std::size_t k = 0; k < parts; ++k) {
        // The last segment takes what the division leaves over, so the segments always cover the
        // size without a gap. For 1,000,003 bytes in 4 parts, three are 250,000 long and the last
        // runs from 750,000 to 1,000,003.
        const std::uint64_t end = k + 1 == parts ? size : start + size / parts;
        // The position lies at a whole percentage of the segment, from 0 to 100, so some are
        // untouched and some finished. A draw of 50 in a segment from 250,000 to 500,000 gives
        // 375,000.
        const std::uint64_t pos = start + (end - start) * pick(101) / 100;
        r.segments.push_back({start, pos, end});
        r.downloaded += pos - start;
        start = end;
      }
      // Only unfinished Dash records get here. The 5,000,000 added to the total is the end of the
      // last audio segment, so the two must be changed together.
      if (r.kind == DownloadKind::Dash) {
        r.video_size = size;
        r.total_size = size + 5000000;
        r.audio_url = r.url + "&audio=1";
        r.audio_segments = {{0, 1000, 2500000}, {2500000, 2600000, 5000000}};
      }
    }
    r.final_url = r.url;
    r.server_time = r.added_at - std::chrono::hours(24 * 30);
    r.etag = "\"" + std::to_string(rng()) + "\"";
    r.headers.referer = "https://" + std::string(hosts[pick(6)]) + "/page/" + std::to_string(i);
    r.headers.user_agent = user_agent;
    // About four records in ten carry a cookie with 100 to 999 filler characters, which makes up a
    // good part of the file. One in twenty gets a login.
    if (!light && pick(10) < 4)
      r.headers.cookies = "session=" + std::string(100 + pick(900), 'c') + "; theme=dark";
    if (!light && pick(20) == 0)
      r.headers.auth = std::make_pair(std::string("user"), std::string("password-") + std::to_string(i));
    if (pick(4) == 0)
      r.headers.extra = {{"Origin", "https://" + std::string(hosts[pick(6)])}, {"Accept", "*/*"}};
    if (pick(5) == 0)
      r.description = "downloaded from the " + std::string(words[pick(12)]) + " page";
    r.work_stem = name + ".part";
    list.push_back(std::move(r));
  }
  return list;
}

} // namespace

int main(int argc, char **argv) {
  using yorv::bench::bad_arguments;
  for (int i = 1; i < argc; ++i) {
    if (yorv::bench::is_help(argv[i]))
      return yorv::bench::help(usage_text);
    if (yorv::bench::is_option(argv[i]))
      return bad_arguments(usage_text, std::string("unknown option: ") + argv[i]);
  }
  if (argc > 5)
    return bad_arguments(usage_text, "too many arguments");
  std::size_t count = 10000;
  // Arguments go by position, so a record count can only follow a folder. An empty first argument
  // still means a temporary folder.
  if (argc > 2) {
    const auto n = yorv::bench::number<std::size_t>(argv[2], 0, 100000000);
    if (!n)
      return bad_arguments(usage_text, std::string("not a number of records: ") + argv[2]);
    count = *n;
  }
  int runs = 7;
  if (argc > 3) {
    const auto n = yorv::bench::number<int>(argv[3], 1, 10000);
    if (!n)
      return bad_arguments(usage_text, std::string("not a number of runs: ") + argv[3]);
    runs = *n;
  }
  if (argc > 4 && std::string_view(argv[4]) != "light")
    return bad_arguments(usage_text, std::string("the fourth argument can only be \"light\": ") + argv[4]);
  const bool light = argc > 4;
  fs::path dir;
  if (argc > 1 && *argv[1]) {
    dir = argv[1];
  } else {
    std::string tmpl = (fs::temp_directory_path() / "yorv-store-bench-XXXXXX").string();
    // mkdtemp writes the final name over the six X characters, so it needs the string's own
    // buffer, and tmpl holds the real path only after this call.
    if (!::mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = tmpl;
  }
  // The per-user key of the protected secrets goes beside the list, never under the real home.
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  const fs::path primary = dir / "downloads.json";

  const auto records = make_records(count, light);
  // This first save is not timed. It makes the file that the loads read, and lets every timed save
  // find an old list in place.
  if (auto st = save_download_list(primary, records); !st) {
    std::fprintf(stderr, "save failed: %s\n", st.error().message.c_str());
    return 1;
  }
  std::printf("records: %zu%s, file: %.1f MB, folder: %s\n", count, light ? " (light)" : "",
              static_cast<double>(fs::file_size(primary)) / 1e6, dir.c_str());

  std::string bytes;
  {
    std::FILE *f = std::fopen(primary.c_str(), "rb");
    // The whole file is held in memory, so the parse_json timings below contain no disk access.
    bytes.resize(fs::file_size(primary));
    if (!f || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
      return 1;
    std::fclose(f);
  }
  std::vector<double> loads, saves, texts, trees, single_trees;
  for (int i = 0; i < runs; ++i) {
    auto t = std::chrono::steady_clock::now();
    auto list = load_download_list(primary);
    loads.push_back(ms_since(t));
    // The count is compared too, so a list that came back shorter cannot pass as a fast load.
    if (!list || list->size() != count) {
      std::fprintf(stderr, "load failed\n");
      return 1;
    }
    t = std::chrono::steady_clock::now();
    // Saves the list just loaded over the same file, so the next round loads what this one wrote.
    if (auto st = save_download_list(primary, *list); !st) {
      std::fprintf(stderr, "save failed: %s\n", st.error().message.c_str());
      return 1;
    }
    saves.push_back(ms_since(t));
    t = std::chrono::steady_clock::now();
    // Turns the same list into text without writing a file, which shows how much of a save is not
    // disk work.
    auto text = download_list_text(*list);
    texts.push_back(ms_since(t));
    t = std::chrono::steady_clock::now();
    auto tree = parse_json(bytes);
    trees.push_back(ms_since(t));
    tree = JsonValue{}; // frees the tree before the next parse
    t = std::chrono::steady_clock::now();
    // The same bytes once more on one thread, for comparison with the figure before it. The clock
    // was started after the first tree had been freed, so that cost is in neither figure.
    tree = parse_json(bytes, JsonParseOptions{std::numeric_limits<std::size_t>::max(), 1});
    single_trees.push_back(ms_since(t));
  }
  std::printf("load: median %.1f ms (target <= 150)\n", median(loads));
  std::printf("save: median %.1f ms (target <= 150; reads the old list, writes backup and list)\n",
              median(saves));
  std::printf("serialise only: median %.1f ms\n", median(texts));
  std::printf("JSON tree only (parse_json, part of load): median %.1f ms\n", median(trees));
  std::printf("JSON tree on one thread: median %.1f ms\n", median(single_trees));
  // The exact opposite of the test that chose the folder. Only a folder made here is removed; one
  // named by the caller is kept with its list, so the two conditions must stay in step.
  if (argc <= 1 || !*argv[1]) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  return 0;
}
