// The benchmark tools answer --help with their usage and a bad command line with the usage on stderr, and
// in both cases write nothing: they run in an empty folder that is also their home and temporary folder.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

// Checks the command-line behaviour of the benchmark programs and scripts by running each one as a
// real child process, once per entry of a case table. The table is built when the suite is
// instantiated; for each entry the test makes a fresh pair of folders, starts the command in the
// first and captures its output in the second. It then expects the first folder to be still empty,
// and the exit status and the two output streams to match one of two patterns, chosen by the
// entry's help flag.
extern char **environ;

namespace fs = std::filesystem;
namespace t = yorv::test;

namespace {

// What one run left behind. The default status of -1 matches neither 0 nor 2, the two values the
// test accepts, so a run that failed to start, was killed or crashed fails its case without a
// separate error flag.
struct ToolRun {
  int status = -1; // the exit status, or -1 when the tool did not end by itself in time
  std::string out, err;
};

// Runs `argv` with `dir` as its working folder, home, XDG folders and temporary folder; its output goes
// to files outside `dir`.
ToolRun run_in(const fs::path &dir, const fs::path &out_dir, const std::vector<std::string> &argv) {
  // Owns the text of the child's environment. The pointer array built from it further down stays
  // valid only while these strings are neither moved nor changed, so the list has to be complete
  // before the first pointer is taken.
  std::vector<std::string> env_store;
  // The variables that get replaced. Everything else, such as PATH or a display setting, is passed
  // on from the test's own environment.
  const std::vector<std::string> own = {"HOME",           "TMPDIR",         "XDG_CONFIG_HOME",
                                        "XDG_DATA_HOME",  "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                        "XDG_RUNTIME_DIR"};
  // The array ends with a null pointer, which stops the loop.
  for (char **e = environ; *e; ++e) {
    const std::string kv = *e;
    // The name is the part before the first '=', so "HOME=/home/a=b" gives "HOME". An entry
    // without '=' is taken whole, since substr accepts npos as its length.
    const std::string key = kv.substr(0, kv.find('='));
    // Inherited values of the replaced variables are dropped rather than overridden later: with
    // two entries of the same name in the array, a lookup could return the inherited one, and the
    // tool would then write to the real home folder unnoticed.
    if (std::find(own.begin(), own.end(), key) == own.end())
      env_store.push_back(kv);
  }
  // All seven variables point at the same folder that becomes the working folder, so one listing
  // of it shows stray files from any of these places.
  for (const auto &key : own)
    env_store.push_back(key + "=" + dir.string());
  std::vector<char *> env, args;
  // Takes addresses inside the strings. Adding to env_store after this loop could reallocate it
  // and leave these pointers dangling.
  for (auto &e : env_store)
    env.push_back(e.data());
  // posix_spawn takes no element counts; both arrays must end with a null pointer.
  env.push_back(nullptr);
  // The cast only satisfies the char *const[] signature, as the call does not modify the argument
  // strings. They belong to the caller's vector, which outlives the call.
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);

  // Plain files instead of pipes: the child can print any amount without blocking on a full pipe
  // while the parent does nothing but poll for its end. They lie outside the watched folder,
  // otherwise they would be counted as something the tool wrote.
  const fs::path out = out_dir / "stdout", err = out_dir / "stderr";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // With an empty standard input, a tool that reads from it gets end of file at once instead of
  // waiting for the terminal the tests were started from.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  // The file is created if needed, but its folder is not, so out_dir must exist before the call.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // File actions are carried out in the child in the order they were added. With the folder change
  // last, the two output paths are still resolved against the parent's working folder. The parent
  // itself never changes folder.
  posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
  pid_t pid = -1;
  // The first element is used as a path with no search through PATH, which is why commands begin
  // with a full path such as /bin/bash. The result is an error number, not -1 with errno set.
  const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&fa);
  ToolRun r;
  // The message goes into err because the test prints that text when its status check fails. There
  // is no child to wait for on this path.
  if (rc != 0) {
    r.err = "could not start " + argv[0];
    return r;
  }
  // Filled in by whichever waitpid call collects the child. WNOHANG makes the polled call return 0
  // while the child still runs, so the condition becomes true only once the child has been reaped.
  int status = 0;
  // A tool that took the arguments for a real run would go on for minutes.
  const bool ended = t::wait_until([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                   std::chrono::seconds(60), std::chrono::milliseconds(10));
  // SIGKILL can't be caught, so the blocking wait that follows returns soon and leaves no zombie.
  // The collected status is not copied to the result, which keeps -1.
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    // Reached only after a normal exit. A tool that died from a signal, for example by crashing,
    // also keeps -1.
    r.status = WEXITSTATUS(status);
  }
  // Read after the child has been reaped, so its own output is complete. After a kill this holds
  // whatever it printed until then, which helps to explain the failure.
  r.out = t::read_file(out);
  r.err = t::read_file(err);
  return r;
}

// Lists everything below the folder as relative paths, such as "a" and "a/b". Directories count
// too, so even an empty folder created by a tool is reported. The order is unspecified; a caller
// expecting more than an empty list would have to sort it.
std::vector<std::string> entries(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::recursive_directory_iterator(dir))
    names.push_back(fs::relative(e.path(), dir).string());
  return names;
}

// One table entry. The name becomes part of the test's name, so it must be unique in the table and
// consist of letters, digits and underscores.
struct Case {
  const char *name;
  std::vector<std::string> command; // the tool, then its arguments
  bool asks_for_help;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Case. Without it, failure reports would show the raw bytes of the struct.
void PrintTo(const Case &c, std::ostream *os) {
  *os << c.name;
}

// YORV_BINARY_DIR is a string set by the build. The program has to be built already; a missing one
// shows up as a run that could not start.
std::string tool(const char *name) {
  return std::string(YORV_BINARY_DIR) + "/bench/" + name;
}

// Starting the script through bash by its full path means it needs no executable bit and doesn't
// depend on the working folder.
std::vector<std::string> script(const char *name) {
  return {"/bin/bash", std::string(YORV_SOURCE_DIR) + "/bench/" + name};
}

// Takes the command by value, so the shared bases in cases() stay unchanged. The second list may
// itself be a whole command: {"/usr/bin/env", "RUNS=0"} joined with the churn script and its
// folders runs that script with RUNS set to 0.
std::vector<std::string> with(std::vector<std::string> command, std::vector<std::string> args) {
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

// Only builds strings; nothing is started here. A new tool needs a base command and at least its
// help and bad-argument entries below.
std::vector<Case> cases() {
  const auto store = std::vector<std::string>{tool("store_bench")};
  const auto engine = std::vector<std::string>{tool("engine_bench")};
  const auto fetch = std::vector<std::string>{tool("fetch_bench")};
  const auto table = std::vector<std::string>{tool("ui_table_bench")};
  const auto compare = script("http_compare.sh");
  const auto limit = script("http_limit.sh");
  const auto passes = script("nginx_passes.sh");
  const auto video = script("video_compare.sh");
  const auto match = std::vector<std::string>{tool("match_bench")};
  const auto window = std::vector<std::string>{tool("main_window_bench")};
  const auto grab = std::vector<std::string>{tool("screen_grab")};
  const auto shots = script("main_window_shots.sh");
  const auto update_shots = script("update_shots.sh");
  const auto dialog_shots = script("new_download_shots.sh");
  const auto small_shots = script("small_dialogs_shots.sh");
  const auto progress_shots = script("progress_window_shots.sh");
  const auto list_shots = script("list_dialogs_shots.sh");
  const auto churn = script("window_churn.sh");
  const auto find = std::vector<std::string>{tool("find_bench")};
  const auto names = std::vector<std::string>{tool("names_bench")};
  const auto torrent = script("torrent_compare.sh");
  const auto program_limit = script("program_global_limit.sh");
  const auto extract = std::vector<std::string>{tool("extract_bench")};
  const auto crawl = std::vector<std::string>{tool("crawl_bench")};
  const auto crawl_site = script("crawl_site.sh");
  // Loopback addresses, so a tool that wrongly accepted the arguments and started working would
  // contact nothing outside this machine.
  const std::string page = "http://127.0.0.1:9/index.html";
  const std::string url = "http://127.0.0.1:9/file.bin";
  // Each rejected entry keeps the rest of its command line plausible, so that one mistake is
  // tested: "--connections 0" comes with an address and an output, and 70000 lies above the
  // highest port, 65535. Help is expected to win even after other arguments. Relative names such
  // as "no-such-build" are looked up in the empty run folder, so they can't exist by chance.
  return {
      {"StoreHelp", with(store, {"--help"}), true},
      {"StoreShortHelp", with(store, {"-h"}), true},
      {"StoreHelpAfterAFolder", with(store, {"list", "--help"}), true},
      {"StoreUnknownOption", with(store, {"--records=5"}), false},
      {"StoreRecordsNotANumber", with(store, {"list", "many"}), false},
      {"StoreRecordsWithTrailingText", with(store, {"list", "10x"}), false},
      {"StoreNoRuns", with(store, {"list", "10", "0"}), false},
      {"StoreFourthNotLight", with(store, {"list", "10", "1", "heavy"}), false},
      {"StoreTooManyArguments", with(store, {"list", "10", "1", "light", "more"}), false},
      {"EngineHelp", with(engine, {"--help"}), true},
      {"EngineShortHelp", with(engine, {"-h"}), true},
      {"EngineUnknownOption", with(engine, {"--fast"}), false},
      {"EngineAnyArgument", with(engine, {"data"}), false},
      {"FetchHelp", with(fetch, {"--help"}), true},
      {"FetchShortHelp", with(fetch, {"-h"}), true},
      {"FetchHelpAfterAnAddress", with(fetch, {url, "--out", "f", "--help"}), true},
      {"FetchUnknownOption", with(fetch, {url, "--out", "f", "--resume"}), false},
      {"FetchNoOut", with(fetch, {url}), false},
      {"FetchOutWithoutValue", with(fetch, {url, "--out"}), false},
      {"FetchNoAddress", with(fetch, {"--out", "f"}), false},
      {"FetchTwoAddresses", with(fetch, {url, url, "--out", "f"}), false},
      {"FetchNoConnections", with(fetch, {url, "--out", "f", "--connections", "0"}), false},
      {"FetchConnectionsNotANumber", with(fetch, {url, "--out", "f", "--connections", "four"}), false},
      {"FetchNoListenPort",
       with(fetch, {"magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567", "--out", "d",
                    "--listen-port", "0"}),
       false},
      {"FetchListenPortTooLarge", with(fetch, {url, "--out", "f", "--listen-port", "70000"}), false},
      {"FetchNegativeLimit", with(fetch, {url, "--out", "f", "--limit", "-5"}), false},
      {"TableHelp", with(table, {"--help"}), true},
      {"TableShortHelp", with(table, {"-h"}), true},
      {"TableUnknownOption", with(table, {"--rows", "5"}), false},
      {"TableQtOption", with(table, {"-platform", "xcb"}), false},
      {"TableRowsNotANumber", with(table, {"many"}), false},
      {"TableTooManyArguments", with(table, {"10", "5", "3"}), false},
      {"CompareHelp", with(compare, {"--help"}), true},
      {"CompareShortHelp", with(compare, {"-h"}), true},
      {"CompareUnknownOption", with(compare, {"--runs=5"}), false},
      {"CompareNoSuchTool", with(compare, {"no-such-fetch_bench"}), false},
      {"CompareTooManyArguments", with(compare, {"a", "b"}), false},
      {"VideoHelp", with(video, {"--help"}), true},
      {"VideoShortHelp", with(video, {"-h"}), true},
      {"VideoHelpAfterAPath", with(video, {"fetch_bench", "--help"}), true},
      {"VideoUnknownOption", with(video, {"--only=hls"}), false},
      {"VideoTooManyArguments", with(video, {"a", "b"}), false},
      {"VideoNoSuchTool", with(video, {"no-such-fetch_bench"}), false},
      {"MatchHelp", with(match, {"--help"}), true},
      {"MatchShortHelp", with(match, {"-h"}), true},
      {"MatchHelpAfterAnOption", with(match, {"--max-kib", "8", "--help"}), true},
      {"MatchUnknownOption", with(match, {"--min-kib", "8"}), false},
      {"MatchSizeWithoutValue", with(match, {"--max-kib"}), false},
      {"MatchSizeTooSmall", with(match, {"--max-kib", "2"}), false},
      {"MatchSizeNotANumber", with(match, {"--max-kib", "lots"}), false},
      {"WindowHelp", with(window, {"--help"}), true},
      {"WindowShortHelp", with(window, {"-h"}), true},
      {"WindowUnknownOption", with(window, {"--rows", "5"}), false},
      {"WindowAnyArgument", with(window, {"data"}), false},
      {"GrabHelp", with(grab, {"--help"}), true},
      {"GrabShortHelp", with(grab, {"-h"}), true},
      {"GrabHelpAfterAFile", with(grab, {"shot.png", "--help"}), true},
      {"GrabUnknownOption", with(grab, {"--display=:1"}), false},
      {"GrabNoFile", grab, false},
      {"GrabTwoFiles", with(grab, {"a.png", "b.png"}), false},
      {"UpdateShotsHelp", with(update_shots, {"--help"}), true},
      {"UpdateShotsShortHelp", with(update_shots, {"-h"}), true},
      {"UpdateShotsUnknownOption", with(update_shots, {"--keys", "k"}), false},
      {"UpdateShotsOneFolder", with(update_shots, {"build"}), false},
      {"ShotsHelp", with(shots, {"--help"}), true},
      {"ShotsShortHelp", with(shots, {"-h"}), true},
      {"ShotsHelpAfterFolders", with(shots, {"build", "out", "--help"}), true},
      {"ShotsUnknownOption", with(shots, {"--theme", "dark"}), false},
      {"ShotsOneFolder", with(shots, {"build"}), false},
      {"ShotsNoBuild", with(shots, {"no-such-build", "out"}), false},
      {"DialogShotsHelp", with(dialog_shots, {"--help"}), true},
      {"DialogShotsShortHelp", with(dialog_shots, {"-h"}), true},
      {"DialogShotsHelpAfterFolders", with(dialog_shots, {"build", "out", "--help"}), true},
      {"DialogShotsUnknownOption", with(dialog_shots, {"--theme", "dark"}), false},
      {"DialogShotsOneFolder", with(dialog_shots, {"build"}), false},
      {"DialogShotsNoBuild", with(dialog_shots, {"no-such-build", "out"}), false},
      {"SmallShotsHelp", with(small_shots, {"--help"}), true},
      {"SmallShotsShortHelp", with(small_shots, {"-h"}), true},
      {"SmallShotsHelpAfterFolders", with(small_shots, {"build", "out", "--help"}), true},
      {"SmallShotsUnknownOption", with(small_shots, {"--theme", "dark"}), false},
      {"SmallShotsOneFolder", with(small_shots, {"build"}), false},
      {"SmallShotsNoBuild", with(small_shots, {"no-such-build", "out"}), false},
      {"ProgressShotsHelp", with(progress_shots, {"--help"}), true},
      {"ProgressShotsShortHelp", with(progress_shots, {"-h"}), true},
      {"ProgressShotsHelpAfterFolders", with(progress_shots, {"build", "out", "--help"}), true},
      {"ProgressShotsUnknownOption", with(progress_shots, {"--theme", "dark"}), false},
      {"ProgressShotsOneFolder", with(progress_shots, {"build"}), false},
      {"ProgressShotsNoBuild", with(progress_shots, {"no-such-build", "out"}), false},
      {"ListShotsHelp", with(list_shots, {"--help"}), true},
      {"ListShotsShortHelp", with(list_shots, {"-h"}), true},
      {"ListShotsHelpAfterFolders", with(list_shots, {"build", "out", "--help"}), true},
      {"ListShotsUnknownOption", with(list_shots, {"--theme", "dark"}), false},
      {"ListShotsOneFolder", with(list_shots, {"build"}), false},
      {"ListShotsNoBuild", with(list_shots, {"no-such-build", "out"}), false},
      {"ChurnHelp", with(churn, {"--help"}), true},
      {"ChurnShortHelp", with(churn, {"-h"}), true},
      {"ChurnUnknownOption", with(churn, {"--runs", "5"}), false},
      {"ChurnOneFolder", with(churn, {"build"}), false},
      {"ChurnNoBuild", with(churn, {"no-such-build", "out"}), false},
      {"ChurnNoRuns", with({"/usr/bin/env", "RUNS=0"}, with(churn, {YORV_BINARY_DIR, "out"})), false},
      {"FindHelp", with(find, {"--help"}), true},
      {"FindShortHelp", with(find, {"-h"}), true},
      {"FindUnknownOption", with(find, {"--rows", "5"}), false},
      {"FindAnyArgument", with(find, {"data"}), false},
      {"NamesHelp", with(names, {"--help"}), true},
      {"NamesShortHelp", with(names, {"-h"}), true},
      {"NamesUnknownOption", with(names, {"--runs", "3"}), false},
      {"NamesRunsNotANumber", with(names, {"many"}), false},
      {"NamesNoRuns", with(names, {"0"}), false},
      {"NamesTooManyArguments", with(names, {"1", "2"}), false},
      {"TorrentHelp", with(torrent, {"--help"}), true},
      {"TorrentShortHelp", with(torrent, {"-h"}), true},
      {"TorrentHelpAfterAPath", with(torrent, {"fetch_bench", "--help"}), true},
      {"TorrentUnknownOption", with(torrent, {"--count=2"}), false},
      {"TorrentTooManyArguments", with(torrent, {"a", "b"}), false},
      {"TorrentNoSuchTool", with(torrent, {"no-such-fetch_bench"}), false},
      {"ProgramLimitHelp", with(program_limit, {"--help"}), true},
      {"ProgramLimitShortHelp", with(program_limit, {"-h"}), true},
      {"ProgramLimitUnknownOption", with(program_limit, {"--seconds=5"}), false},
      {"ProgramLimitNoProgram", with(program_limit, {"no-such-build"}), false},
      {"ProgramLimitTooManyArguments", with(program_limit, {"a", "b"}), false},
      {"LimitHelp", with(limit, {"--help"}), true},
      {"LimitShortHelp", with(limit, {"-h"}), true},
      {"LimitHelpAfterAPath", with(limit, {"fetch_bench", "--help"}), true},
      {"LimitUnknownOption", with(limit, {"--runs=5"}), false},
      {"LimitTooManyArguments", with(limit, {"a", "b"}), false},
      {"LimitNoSuchTool", with(limit, {"no-such-fetch_bench"}), false},
      {"PassesHelp", with(passes, {"--help"}), true},
      {"PassesShortHelp", with(passes, {"-h"}), true},
      {"PassesHelpAfterAPath", with(passes, {"fetch_bench", "--help"}), true},
      {"PassesUnknownOption", with(passes, {"--runs=5"}), false},
      {"PassesTooManyArguments", with(passes, {"a", "b"}), false},
      {"PassesNoSuchTool", with(passes, {"no-such-fetch_bench"}), false},
      {"ExtractHelp", with(extract, {"--help"}), true},
      {"ExtractShortHelp", with(extract, {"-h"}), true},
      {"ExtractHelpAfterAnOption", with(extract, {"--runs", "3", "--help"}), true},
      {"ExtractUnknownOption", with(extract, {"--size", "4"}), false},
      {"ExtractRunsWithoutValue", with(extract, {"--runs"}), false},
      {"ExtractNoRuns", with(extract, {"--runs", "0"}), false},
      {"CrawlHelp", with(crawl, {"--help"}), true},
      {"CrawlShortHelp", with(crawl, {"-h"}), true},
      {"CrawlHelpAfterAnAddress", with(crawl, {page, "--help"}), true},
      {"CrawlNoAddress", crawl, false},
      {"CrawlNotWeb", with(crawl, {"ftp://127.0.0.1:9/"}), false},
      {"CrawlTwoAddresses", with(crawl, {page, page}), false},
      {"CrawlUnknownOption", with(crawl, {page, "--depth", "2"}), false},
      {"CrawlNoPagesAtOnce", with(crawl, {page, "--pages-at-once", "0"}), false},
      {"CrawlTooManyLevels", with(crawl, {page, "--levels", "11"}), false},
      {"CrawlRunsWithoutValue", with(crawl, {page, "--runs"}), false},
      {"CrawlSiteHelp", with(crawl_site, {"--help"}), true},
      {"CrawlSiteShortHelp", with(crawl_site, {"-h"}), true},
      {"CrawlSiteHelpAfterAPath", with(crawl_site, {"crawl_bench", "--help"}), true},
      {"CrawlSiteUnknownOption", with(crawl_site, {"--runs=5"}), false},
      {"CrawlSiteTooManyArguments", with(crawl_site, {"a", "b"}), false},
      {"CrawlSiteNoSuchTool", with(crawl_site, {"no-such-crawl_bench"}), false},
  };
}

class BenchTool : public ::testing::TestWithParam<Case> {};

// Uses EXPECT rather than ASSERT throughout, so one failing run reports the status, both streams
// and stray files together.
TEST_P(BenchTool, AnswersWithItsUsageAndWritesNothing) {
  const Case &c = GetParam();
  t::TempDir base("yorv-bench-args");
  // Siblings under one base, so the captured output never appears in the listing of the run
  // folder.
  const fs::path dir = base.path / "run", out_dir = base.path / "output";
  // Both must exist before the run: the child changes into the first and opens its output files in
  // the second.
  fs::create_directories(dir);
  fs::create_directories(out_dir);
  const ToolRun r = run_in(dir, out_dir, c.command);
  // Checked for both kinds of case, before looking at the answer itself.
  EXPECT_EQ(entries(dir), std::vector<std::string>{});
  if (c.asks_for_help) {
    EXPECT_EQ(r.status, 0) << r.err;
    // Searching backwards from position 0 can match only at the very start, so this is a "begins
    // with" test: 0 on a match, npos otherwise.
    EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  } else {
    // A status of 2 alone would not be enough, since bash can also end with it for errors of its
    // own; the usage text on stderr confirms that the tool itself answered.
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    // The leading newline demands at least one line before the usage. "bad option\nusage: x"
    // matches at index 10, while text that starts directly with "usage: " does not match.
    EXPECT_NE(r.err.find("\nusage: "), std::string::npos) << r.err; // what was wrong, then the usage
    EXPECT_EQ(r.out, "");
  }
}

// The lambda replaces the default numeric suffix with the entry's name, so a single case can be
// picked with a filter such as *StoreHelp, and inserting entries doesn't rename the others.
INSTANTIATE_TEST_SUITE_P(Cases, BenchTool, ::testing::ValuesIn(cases()),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
