/*
 * Checks where a download's working files are placed, how they are compared, moved and copied, and
 * how the settings pick the save folder and the login for an address. Many of the tests are tables
 * of cases run on hand-made records and settings, with no engine. The StoredLogins tests start a
 * real engine against a local test server and judge by the download's outcome and by what was sent
 * or printed. The move tests make the kernel refuse work, through a file size limit or a system
 * call filter, and then look at both ends of the move.
 */
#include "work_files.h"

#include <csignal>
#include <cstddef>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "crypto_dpapi.h"
#include "engine_fixture.h"
#include "file_moves.h"
#include "item_check.h"
#include "move_journal.h"
#include "sha256.h"
#include "site_logins.h"
#include "test_processes.h"

using namespace yorv::engine;
namespace fs = std::filesystem;

TEST(WorkFiles, NamesTable) {
  struct Case {
    const char *name;
    std::optional<fs::path> temp_dir;
    std::optional<std::string> work_stem;
    std::vector<std::string> want; // part file, parts folder, video part, audio part
  };
  // The id 7 enters the names only with a temp folder, where downloads from several save folders
  // could meet. With a temp folder that is the save folder, only the part file gets it:
  // /s/7-a.mp4.tvpart beside /s/.a.mp4.tvparts. A work stem replaces both id and file name, and
  // the hidden names still put their own dot in front, hence the two dots in "..oxel-7.tvparts".
  const Case cases[] = {
      {"save folder",
       std::nullopt,
       std::nullopt,
       {"/s/a.mp4.tvpart", "/s/.a.mp4.tvparts", "/s/.a.mp4.video.tvpart", "/s/.a.mp4.audio.tvpart"}},
      {"empty temp folder uses the save folder",
       fs::path(),
       std::nullopt,
       {"/s/a.mp4.tvpart", "/s/.a.mp4.tvparts", "/s/.a.mp4.video.tvpart", "/s/.a.mp4.audio.tvpart"}},
      {"temp folder",
       fs::path("/t"),
       std::nullopt,
       {"/t/7-a.mp4.tvpart", "/t/.7-a.mp4.tvparts", "/t/.7-a.mp4.video.tvpart", "/t/.7-a.mp4.audio.tvpart"}},
      {"temp folder equal to the save folder",
       fs::path("/s/"),
       std::nullopt,
       {"/s/7-a.mp4.tvpart", "/s/.a.mp4.tvparts", "/s/.a.mp4.video.tvpart", "/s/.a.mp4.audio.tvpart"}},
      {"work stem wins",
       fs::path("/t"),
       std::string(".oxel-7"),
       {"/t/.oxel-7.tvpart", "/t/..oxel-7.tvparts", "/t/..oxel-7.video.tvpart", "/t/..oxel-7.audio.tvpart"}},
  };
  for (const auto &c : cases) {
    DownloadRecord r;
    r.id = 7;
    r.file_name = "a.mp4";
    r.save_dir = "/s";
    r.temp_dir = c.temp_dir;
    r.work_stem = c.work_stem;
    auto paths = work_file_paths(r);
    // Checked before the loop, which indexes four paths in the order of `want`.
    ASSERT_EQ(paths.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
      EXPECT_TRUE(same_path(paths[i], c.want[i])) << c.name << ": " << paths[i];
  }
}

// The hash kept for the list on disk stands for the names: equal exactly when names_same_files finds the
// same files, but where the same places are made another way.
TEST(WorkFiles, NamesHashIsEqualWhereTheFilesAreTheSame) {
  struct Case {
    const char *name;
    std::function<void(DownloadRecord &)> change;
    bool same_files;
  };
  // Each case changes one copy of the same record. The answers follow from the naming rules: "/s"
  // as temp folder turns the part file /s/a.mp4.tvpart into /s/7-a.mp4.tvpart, so it counts as a
  // change, while an empty temp folder means the save folder and changes nothing.
  const Case cases[] = {
      {"nothing", [](DownloadRecord &) {}, true},
      {"paused", [](DownloadRecord &r) { r.status = DownloadStatus::Paused; }, true},
      {"finished", [](DownloadRecord &r) { r.status = DownloadStatus::Completed; }, false},
      {"another kind", [](DownloadRecord &r) { r.kind = DownloadKind::Hls; }, true},
      {"another name", [](DownloadRecord &r) { r.file_name = "b.mp4"; }, false},
      {"another folder", [](DownloadRecord &r) { r.save_dir = "/o"; }, false},
      {"a temp folder", [](DownloadRecord &r) { r.temp_dir = "/t"; }, false},
      {"the save folder as temp folder", [](DownloadRecord &r) { r.temp_dir = "/s"; }, false},
      {"an empty temp folder", [](DownloadRecord &r) { r.temp_dir = fs::path(); }, true},
      {"a work stem", [](DownloadRecord &r) { r.work_stem = ".oxel-7"; }, false},
      {"a folder name outside a torrent", [](DownloadRecord &r) { r.torrent_folder = "f"; }, true},
      {"a torrent's folder",
       [](DownloadRecord &r) {
         // The kind is set along with the folder because torrent_folder counts for torrents alone,
         // as the case before shows.
         r.kind = DownloadKind::Torrent;
         r.torrent_folder = "f";
       },
       false},
  };
  // A torrent with a folder and a work stem: its learnt name names no file.
  const auto torrent = [](DownloadRecord &r) {
    r.kind = DownloadKind::Torrent;
    r.torrent_folder = "f";
    r.work_stem = ".oxel-7";
  };
  const Case torrent_cases[] = {
      {"the torrent's learnt name", [](DownloadRecord &r) { r.file_name = "b.mp4"; }, true},
      {"the torrent's folder renamed", [](DownloadRecord &r) { r.torrent_folder = "g"; }, false},
      {"the torrent finished", [](DownloadRecord &r) { r.status = DownloadStatus::Completed; }, false},
  };
  // `base` runs before the copy is taken, so both records share it and differ only by the case's
  // change. The status starts as Downloading to make "paused" and "finished" real changes. Both
  // functions must give the same verdict, otherwise a comparison by hash would miss a change or
  // see one that is not there.
  const auto check = [](const Case &c, const std::function<void(DownloadRecord &)> &base) {
    DownloadRecord a;
    a.id = 7;
    a.file_name = "a.mp4";
    a.save_dir = "/s";
    a.status = DownloadStatus::Downloading;
    base(a);
    DownloadRecord b = a;
    c.change(b);
    EXPECT_EQ(names_same_files(a, b), c.same_files) << c.name;
    EXPECT_EQ(file_names_hash(a) == file_names_hash(b), c.same_files) << c.name;
  };
  for (const auto &c : cases)
    check(c, [](DownloadRecord &) {});
  for (const auto &c : torrent_cases)
    check(c, torrent);
  // The same folder written another way: the same files, another hash (the list is saved once more).
  DownloadRecord a;
  a.id = 7;
  a.file_name = "a.mp4";
  a.save_dir = "/s";
  DownloadRecord b = a;
  b.save_dir = "/s/";
  EXPECT_TRUE(names_same_files(a, b));
  EXPECT_NE(file_names_hash(a), file_names_hash(b));
}

TEST(WorkFiles, SamePathTable) {
  struct Case {
    const char *a, *b;
    bool same;
  };
  // A trailing slash and a "." step do not matter, but a relative path is not taken for the
  // absolute one with the same parts.
  const Case cases[] = {
      {"/a/b", "/a/b/", true}, {"/a/./b", "/a/b", true}, {"/a/b", "/a/c", false}, {"a/b", "/a/b", false}};
  for (const auto &c : cases)
    EXPECT_EQ(same_path(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST(WorkFiles, CategoryFolderTable) {
  struct Case {
    const char *name;
    bool folders;
    std::string category;
    std::optional<std::string> remembered;
    fs::path want;
  };
  // A remembered folder that is not empty comes first, even with category folders turned off.
  // After that, General and turned-off folders both give the download folder itself, and any other
  // category gets a folder of its name below it.
  const Case cases[] = {
      {"general with folders", true, "General", std::nullopt, "/d"},
      {"other with folders", true, "Video", std::nullopt, "/d/Video"},
      {"remembered wins", false, "Video", "/r", "/r"},
      {"empty remembered ignored", true, "Video", "", "/d/Video"},
      {"no folders", false, "Video", std::nullopt, "/d"},
  };
  for (const auto &c : cases) {
    Settings s;
    s.download_dir = "/d";
    s.category_folders = c.folders;
    // Written only when the case has a value, so "no entry" and "an empty entry" stay two
    // different inputs.
    if (c.remembered)
      s.category_dirs[c.category] = *c.remembered;
    EXPECT_EQ(category_save_dir(s, c.category), c.want) << c.name;
  }
}

TEST(WorkFiles, SiteLoginTable) {
  Settings s;
  s.logins = {{"  https://secure.example.org/private ", "alice", "pw1"},
              {"nouser.example.org", "", "x"},
              {"example.com", "bob", "pw2"},
              {"example.com", "carol", "pw3"},
              {"http://plain.example.net:8080", "dave", "pw4"}};
  struct Case {
    const char *url;
    std::optional<std::string> user;
  };
  const Case cases[] = {
      {"https://secure.example.org/private/file", "alice"},
      {"https://SECURE.example.org/private/x", "alice"},
      {"https://secure.example.org/public/file", std::nullopt},
      {"http://secure.example.org/private/file", std::nullopt},  // an https login never goes to http
      {"https://secure.example.org:8443/private/file", "alice"}, // no port written: any port
      {"http://secure.example.org:8443/private/file", std::nullopt},
      {"https://nouser.example.org/", std::nullopt},
      {"https://example.com/a", "bob"}, // the first stored match
      {"http://example.com/a", "bob"},
      {"http://example.com:8080/a", "bob"},
      {"https://example.com:9443/a", "bob"},
      {"ftp://example.com/a", std::nullopt},
      {"http://plain.example.net:8080/f", "dave"},
      {"http://plain.example.net/f", std::nullopt},
      {"http://plain.example.net:8081/f", std::nullopt},
      {"https://plain.example.net:8080/f", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const auto &c : cases) {
    auto got = site_login_for_url(s, c.url);
    EXPECT_EQ(got ? std::optional<std::string>(got->first) : std::nullopt, c.user) << c.url;
  }
}

TEST(WorkFiles, SiteLoginMissReasonNamesTheEntryAndWhy) {
  Settings s;
  s.logins = {{"https://secure.example.org", "alice", "pw1"},
              {"127.0.0.1:8080", "dave", "pw4"},
              {"files.example.org/private", "erin", "pw5"}};
  struct Case {
    const char *url;
    std::optional<std::string> reason;
  };
  // A reason is given only when an entry for the host exists and one of its limits kept it back;
  // the text quotes the entry as it was stored. No value therefore has two meanings: the login is
  // sent, or the host has no entry at all.
  const Case cases[] = {
      {"http://secure.example.org/f",
       "the stored login for https://secure.example.org was not sent: it is saved for https only"},
      {"http://127.0.0.1:9000/f",
       "the stored login for 127.0.0.1:8080 was not sent: it is saved for port 8080 only"},
      {"http://files.example.org/public/f",
       "the stored login for files.example.org/private was not sent: it is "
       "saved for the addresses under /private only"},
      {"http://127.0.0.1:8080/f", std::nullopt}, // sent
      {"https://secure.example.org:444/f", std::nullopt},
      {"http://other.example.org/f", std::nullopt}, // no entry for the host
  };
  for (const auto &c : cases)
    EXPECT_EQ(site_login_miss_reason(s, c.url), c.reason) << c.url;
}

// A stored password that cannot be opened (its secret key file missing or another one) is no login: never
// sent, to a site or to the proxy, and said once without the secret.
class StoredLogins : public yorv::engine::testing::EngineFixture {
public:
  void SetUp() override {
    use_fake = false;
    start();
  }
};

TEST_F(StoredLogins, ALoginWhosePasswordCannotBeReadIsNeverSent) {
  const fs::path www = dir / "www";
  yorv::test::write_file(www / "open.bin", yorv::test::pattern_bytes(50000, 3));
  yorv::test::FaultServer server(www);
  const std::string site = "http://127.0.0.1:" + std::to_string(server.port());
  // A copy of the engine's settings: the proxy fields set below go to sealed.json and never into
  // the running engine.
  Settings stored = engine_settings(*engine);
  stored.logins = {{site, "alice", "site secret"}};
  stored.proxy_mode = 2;
  stored.proxy_host = "127.0.0.1";
  stored.proxy_port = 9;
  stored.proxy_user = "bob";
  stored.proxy_password = "proxy secret";
  ASSERT_TRUE(save_settings(stored, dir / "sealed.json"));
  struct Case {
    const char *name;
    bool key_kept;
  };
  // The order matters. The second case changes XDG_CONFIG_HOME for the whole process and does not
  // put it back, so the case that needs the key file has to run first.
  const Case cases[] = {{"key file in place", true}, {"key file missing", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A key file is read once per process and path: another configuration folder is one without it.
    if (!c.key_kept)
      ::setenv("XDG_CONFIG_HOME", (dir / "home/other-config").c_str(), 1);
    ::testing::internal::CaptureStderr();
    // Everything that may complain about the password runs while stderr is captured: the load, two
    // lookups of the same login and the proxy's configuration.
    const Settings loaded = load_settings(dir / "sealed.json");
    const auto login = site_login_for_url(loaded, server.url("/open.bin"));
    // A second lookup of the same entry, to show that the complaint is not repeated: the site must
    // be mentioned exactly once in the captured text.
    const auto again = site_login_for_url(loaded, server.url("/open.bin?again=1"));
    const ProxyConfig proxy = proxy_config_from_settings(loaded);
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The entry stays in the loaded settings even when its password cannot be opened; only the
    // lookup treats it as no login.
    ASSERT_EQ(loaded.logins.size(), 1u);
    const std::string sealed = loaded.logins[0].password;
    if (c.key_kept) {
      ASSERT_TRUE(login);
      EXPECT_EQ(login->second, "site secret");
      EXPECT_EQ(proxy.password, "proxy secret");
      continue;
    }
    EXPECT_FALSE(login) << "sent as the password: " << (login ? login->second : "");
    EXPECT_FALSE(again);
    // The user name is dropped along with the password, so the proxy is not offered half a login.
    EXPECT_TRUE(proxy.user.empty() && proxy.password.empty()) << proxy.password;
    const auto mentions = [&](const std::string &what) {
      size_t n = 0;
      for (size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1))
        ++n;
      return n;
    };
    EXPECT_EQ(mentions(site), 1u) << said;
    // Looks for a slice of the stored password text, 16 characters from offset 4, so that printing
    // even a part of it is noticed.
    EXPECT_EQ(said.find(sealed.substr(4, 16)), std::string::npos) << said;

    // A download from that site goes without any login.
    set_settings([&](Settings &s) { s.logins = loaded.logins; });
    // The server's /_stats is searched further down for an Authorization header, so the earlier
    // state is cleared first.
    yorv::test::http_get(server.url("/_reset"));
    NewDownloadRequest req;
    req.url = server.url("/open.bin");
    req.connections = 1;
    const uint64_t id = add_downloads(engine, req);
    ASSERT_TRUE(yorv::test::wait_until(
        [&] { return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed; },
        std::chrono::milliseconds(20000)));
    EXPECT_EQ(status(id), DownloadStatus::Completed) << record(id).error.value_or("");
    const std::string seen = yorv::test::http_get(server.url("/_stats"));
    // Shows that the request did reach the server; otherwise the missing Authorization header
    // below would prove nothing.
    ASSERT_NE(seen.find("/open.bin"), std::string::npos);
    EXPECT_EQ(seen.find("Authorization"), std::string::npos) << seen;
  }
}

// A login saved as a bare host reaches that host on its own port; one that is stored for the host but not
// sent says why in the download's error, and in the new-download dialog's check of the address.
TEST_F(StoredLogins, APortlessLoginReachesItsHostAndAMissSaysWhy) {
  const fs::path www = dir / "www";
  yorv::test::write_file(www / "locked.bin", yorv::test::pattern_bytes(20000, 5));
  yorv::test::FaultServer server(www);
  struct Case {
    const char *site;
    bool completes;
    // The end of the message, after "was not sent: "; empty for the case that completes.
    const char *said;
  };
  const Case cases[] = {
      {"127.0.0.1", true, ""},
      {"https://127.0.0.1", false, "it is saved for https only"},
      {"127.0.0.1:9", false, "it is saved for port 9 only"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.site);
    set_settings([&](Settings &s) { s.logins = {{c.site, "alice", "pw"}}; });
    NewDownloadRequest req;
    // The query names the login the server asks for. A request without it is answered with 401,
    // which the failing cases look for.
    req.url = server.url("/locked.bin?auth=alice:pw");
    req.connections = 1;
    // The case's index in the table gives each download a file name of its own: locked-0.bin,
    // locked-1.bin, locked-2.bin.
    req.file_name = std::string("locked-") + std::to_string(&c - cases) + ".bin";
    const uint64_t id = add_downloads(engine, req);
    ASSERT_TRUE(yorv::test::wait_until(
        [&] { return status(id) == DownloadStatus::Completed || status(id) == DownloadStatus::Failed; },
        std::chrono::milliseconds(20000)));
    const std::string error = record(id).error.value_or("");
    EXPECT_EQ(status(id) == DownloadStatus::Completed, c.completes) << error;
    if (!c.completes) {
      EXPECT_NE(error.find("HTTP 401"), std::string::npos) << error;
      EXPECT_NE(error.find(std::string("the stored login for ") + c.site + " was not sent: " + c.said),
                std::string::npos)
          << error;
    }

    // The promise is shared with the callback because the check may answer late: if the wait below
    // times out and the test returns, the callback still has a live promise to set.
    auto checked = std::make_shared<std::promise<Result<ProbeInfo>>>();
    auto answer = checked->get_future();
    start_item_check(engine, req.url, {},
                     [checked](Result<ProbeInfo> r) { checked->set_value(std::move(r)); });
    // Asserted before get(), which would block without limit if the check never answered.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const Result<ProbeInfo> check = answer.get();
    EXPECT_EQ(check.has_value(), c.completes);
    if (!c.completes) {
      const std::string said = message_chain(check.error());
      EXPECT_NE(said.find("HTTP 401"), std::string::npos) << said;
      EXPECT_NE(said.find(std::string("the stored login for ") + c.site + " was not sent: " + c.said),
                std::string::npos)
          << said;
    }
  }
}

TEST(WorkFiles, MovePathNeverOverwritesOrFollowsLinks) {
  auto dir = yorv::engine::testing::make_temp_dir("move");
  std::ofstream(dir / "a") << "A";
  std::ofstream(dir / "b") << "B";
  auto r = move_path(dir / "a", dir / "b");
  ASSERT_FALSE(r);
  // The refusal must be EEXIST, which tells a taken name apart from other failures.
  EXPECT_EQ(r.error().code, EEXIST);
  // A move onto itself succeeds and leaves the file in place, as the next move still needs it.
  EXPECT_TRUE(move_path(dir / "a", dir / "a"));
  ASSERT_TRUE(move_path(dir / "a", dir / "c"));
  EXPECT_FALSE(fs::exists(dir / "a"));
  // A copied folder keeps links as links.
  fs::create_directories(dir / "src/sub");
  std::ofstream(dir / "secret") << "S";
  // The link points outside the copied tree. Following it while copying would duplicate the
  // secret, and following it while removing would delete it; the last check of this test is that
  // it is still there.
  fs::create_symlink(dir / "secret", dir / "src/sub/link");
  ASSERT_TRUE(copy_dir_recursive(dir / "src", dir / "dst"));
  EXPECT_TRUE(fs::is_symlink(dir / "dst/sub/link"));
  // Removal refuses "." and ".." and never follows the link.
  EXPECT_FALSE(remove_path(dir / "src" / ".."));
  EXPECT_TRUE(remove_path(dir / "dst"));
  EXPECT_TRUE(fs::exists(dir / "secret"));
  fs::remove_all(dir);
}

TEST(WorkFiles, Sha256Table) {
  auto dir = yorv::engine::testing::make_temp_dir("sha");
  struct Case {
    std::string data, hex;
  };
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"hello", "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824"},
  };
  for (const auto &c : cases) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the file is hashed. Truncating drops the bytes of the previous case.
    std::ofstream(dir / "f", std::ios::trunc) << c.data;
    EXPECT_EQ(*sha256_file(dir / "f"), c.hex);
  }
  // A missing file is an error and not the hash of no data.
  EXPECT_FALSE(sha256_file(dir / "missing"));
  fs::remove_all(dir);
}

TEST(WorkFiles, MoveAcrossFileSystemsCopiesWholeOrNothing) {
  if (!fs::is_directory("/dev/shm"))
    GTEST_SKIP() << "no second file system";
  auto dir = yorv::engine::testing::make_temp_dir("move-xdev");
  // Named after the unique temp folder, so that two runs on one machine do not meet in /dev/shm.
  auto shm = fs::path("/dev/shm") / dir.filename();
  fs::create_directories(shm);
  const std::string data(5000, 'x');
  struct Case {
    const char *name;
    rlim_t size_limit; // RLIM_INFINITY: the copy succeeds
    bool moved;
  };
  // The data is 5000 bytes long: with a limit of 1000 the copy can write only its first part, and
  // that piece must not be left behind as "final".
  const Case cases[] = {{"whole copy", RLIM_INFINITY, true}, {"copy cut short", 1000, false}};
  for (const auto &c : cases) {
    std::ofstream(shm / "part", std::ios::trunc) << data;
    // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets the
    // write fail with EFBIG, which the move can then report.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit lim = saved;
    // Only the soft limit is lowered; the hard one stays, so the saved value can be put back
    // without privileges. It is restored right after the move because it holds for every file the
    // process writes.
    lim.rlim_cur = c.size_limit;
    ::setrlimit(RLIMIT_FSIZE, &lim);
    auto r = move_path(shm / "part", dir / "final");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(static_cast<bool>(r), c.moved) << c.name;
    // The two ends are checked as opposites: the source remains exactly when the move failed, so
    // the data is never in both places or in neither.
    EXPECT_EQ(fs::exists(shm / "part"), !c.moved) << c.name;
    EXPECT_EQ(fs::exists(dir / "final"), c.moved) << c.name;
    if (c.moved) {
      EXPECT_EQ(fs::file_size(dir / "final"), data.size()) << c.name;
    }
    std::error_code ec;
    // The name has to be free for the next case, since a move to a taken name is refused.
    fs::remove(dir / "final", ec);
  }
  fs::remove_all(shm);
  fs::remove_all(dir);
}

namespace {

// Runs `fn` on a thread of its own on which the system call `nr` fails with EIO (none when `nr` is -1).
// False when this machine does not let a thread filter its calls.
bool with_failing_call(long nr, const std::function<void()> &fn) {
  bool filtered = true;
  // An installed filter cannot be taken off again, so it goes on a thread that ends with the call.
  // Joining that thread at once keeps the captured references valid and makes `filtered` readable
  // without a race.
  std::thread([&] {
    if (nr >= 0) {
      // Loads the number of the system call and compares it with `nr`. If equal, the jump of 0
      // falls through to the rule that returns EIO; if not, the jump of 1 skips that rule and the
      // call is allowed.
      sock_filter code[] = {
          BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
          BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<__u32>(nr), 0, 1),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EIO),
          BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      };
      sock_fprog prog{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
      // The kernel takes a filter from an unprivileged thread only after no_new_privs is set.
      // Flags of 0 put the filter on this thread alone, so the rest of the test process keeps its
      // calls.
      filtered = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                 ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &prog) == 0;
      if (!filtered)
        return;
    }
    fn();
  }).join();
  // When the filter was refused, `fn` has not run at all, so the caller must not judge its
  // results.
  return filtered;
}

} // namespace

// A copy to another file system is on the disk file by file before it counts: a flush of a copied file's
// data or of a folder that failed fails the move and leaves nothing at the new place; the whole file system
// is never flushed.
TEST(WorkFiles, ACopyToAnotherFileSystemFlushesWhatItCopied) {
  const yorv::test::TempDir dir("copy-flush");
  struct stat a {
  }, b{};
  // On one file system the move could be a plain rename, with nothing copied and nothing to flush,
  // so the two device numbers must differ.
  if (::stat(dir.path.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  const yorv::test::TempDir shm("/dev/shm/copy-flush");
  struct Case {
    const char *name;
    long failing; // the system call that fails on the copying thread
    bool moved;
  };
  // The syncfs case must succeed although that call fails, which shows that the copy does not
  // depend on it. The other two must each undo the copy.
  const Case cases[] = {
      {"nothing fails", -1, true},
      {"the whole file system cannot be flushed", SYS_syncfs, true},
      {"a file's data cannot be flushed", SYS_fdatasync, false},
      {"a folder cannot be flushed", SYS_fsync, false},
  };
  // Four failures, each for a file and a folder, moved or placed with the source kept: 16 runs in
  // all.
  for (const bool keep_source : {false, true})
    for (const bool folder : {false, true})
      for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (folder ? ", a folder" : ", a file") +
                     (keep_source ? ", source kept" : ", source deleted"));
        const fs::path from = dir.path / "from", to = shm.path / "sub" / "to";
        fs::create_directories(shm.path / "sub");
        if (folder) {
          fs::create_directories(from / "inner");
          yorv::test::write_file(from / "inner" / "data", "the data");
          // The target is relative, so the link means the copied file at the new place; it must
          // arrive as a link.
          fs::create_symlink("inner/data", from / "link");
        } else {
          yorv::test::write_file(from, "the data");
        }
        Status r;
        bool copied = false;
        if (!with_failing_call(c.failing,
                               [&] { r = keep_source ? place_path(from, to, copied) : move_path(from, to); }))
          GTEST_SKIP() << "system calls cannot be filtered here";
        EXPECT_EQ(static_cast<bool>(r), c.moved) << (r ? "" : r.error().message);
        const fs::path data = folder ? to / "inner" / "data" : to;
        if (c.moved) {
          EXPECT_EQ(yorv::test::read_file(data), "the data");
          EXPECT_EQ(fs::exists(from), keep_source);
          // Only place_path is given `copied`, so it turns true just in the runs that keep the
          // source; move_path leaves it false.
          EXPECT_EQ(copied, keep_source);
          // For a single file, "to/link" lies below something that is no folder, so it does not
          // exist and the check expects false.
          EXPECT_EQ(fs::is_symlink(to / "link"), folder);
        } else {
          // symlink_status does not follow links, so even a dangling link left at the new place
          // would be found.
          EXPECT_FALSE(fs::exists(fs::symlink_status(to))) << "a copy whose flush failed stayed";
          EXPECT_EQ(yorv::test::read_file(folder ? from / "inner" / "data" : from), "the data");
          EXPECT_FALSE(copied);
        }
        // Both ends are cleared because the next run builds the source anew and needs its target
        // name free.
        fs::remove_all(from);
        fs::remove_all(shm.path / "sub");
      }
}
