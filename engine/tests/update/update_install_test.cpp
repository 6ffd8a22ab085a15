// The self-update against a local HTTPS update site: the check, the installer's download and the launch of
// the pending update, for good and bad envelopes, records and downloads. Runs in a private network
// namespace.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <future>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <gtest/gtest.h>

#include "installer_launch.h"
#include "pending_update.h"
#include "private_network.h"
#include "release_check.h"
#include "runtime.h"
#include "update_signing.h"
#include "update_site.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace yorv::engine {
namespace {

namespace t = yorv::test;
using nlohmann::ordered_json;

// Runs one coroutine on the runtime's io context and blocks the calling thread until its value
// arrives. Another thread has to be running `rt.io()`, so a call from that thread would wait
// forever. Because the caller stays blocked, tasks may capture the test's locals by reference.
template <class T> T run_sync(Runtime &rt, std::function<asio::awaitable<T>()> task) {
  std::promise<T> p;
  auto f = p.get_future();
  asio::co_spawn(
      rt.io(), [task, &p]() -> asio::awaitable<void> { p.set_value(co_await task()); }, asio::detached);
  return f.get();
}

// Lists the bare names of files and subfolders, not recursively. Directory order is unspecified,
// so the names are sorted to allow comparison with a fixed list. A missing or unreadable folder
// raises no failure and gives an empty list.
std::vector<std::string> folder_names(const fs::path &dir) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

bool asked_for(const std::vector<std::string> &requests, const std::string &what) {
  return std::any_of(requests.begin(), requests.end(),
                     [&](const std::string &r) { return r.find(what) != std::string::npos; });
}

struct Outcome {
  std::string error; // empty when installed
  bool installer_requested = false;
};

// Every case publishes its own installer and manifest, then goes through check, download and
// launch. The first step to fail supplies `error` and ends the chain, so the expected text also
// shows which step must refuse the update.
TEST(InnerUpdateSite, OnlyGoodReleasesInstall) {
  if (!t::in_private_network())
    GTEST_SKIP() << "runs inside a private network namespace";
  Runtime rt;
  const t::UpdateSite site;
  const t::TestOwner owner;
  const t::SigningKey new_main, stranger;
  const t::TempDir work("yorv-update-run");

  struct C {
    const char *name;
    // The manifest for the installer's bytes and digest.
    std::function<std::string(const std::string &url, const std::string &sha, std::uint64_t size)> manifest;
    std::string served_suffix; // options on the installer's address
    // Issue number already on record before the check. Zero means no state is saved beforehand.
    std::uint64_t stored_issued = 0;
    std::string error; // empty: installs
    // For failing cases, tells whether the refusal comes only after the installer was requested.
    // Cases that install don't need it, as an empty `error` already implies a request.
    bool reaches_installer = false;
    // Changes the downloaded installer before the launch.
    bool tamper_before_launch = false;
  };
  // The key and the claimed signer name are passed separately, so a case can sign with `stranger`
  // and still call itself "main".
  auto signed_by = [&](const t::SigningKey &key, const std::string &signer, t::ReleaseFields f) {
    return t::envelope(key, signer, t::release_payload(f)).dump();
  };
  auto fields = [](const std::string &url, const std::string &sha, std::uint64_t size,
                   std::uint64_t issued = 10) {
    t::ReleaseFields f;
    f.issued = issued;
    f.url = url;
    f.sha256 = sha;
    f.size = size;
    return f;
  };
  const std::vector<C> cases = {
      {"good", [&](auto u, auto s, auto n) { return signed_by(owner.main, "main", fields(u, s, n)); }, "", 0,
       ""},
      {"good, signed by the backup key",
       [&](auto u, auto s, auto n) { return signed_by(owner.backup, "backup", fields(u, s, n)); }, "", 0, ""},
      {"good, upper-case digest",
       [&](auto u, auto s, auto n) { return signed_by(owner.main, "main", fields(u, ascii_upper(s), n)); },
       "", 0, ""},
      {"wrong signer", [&](auto u, auto s, auto n) { return signed_by(stranger, "main", fields(u, s, n)); },
       "", 0, "the update is not signed by the owner of Yorv Download"},
      {"bad signature",
       [&](auto u, auto s, auto n) {
         // The signature is made over a payload with issue number 9, then the payload is swapped
         // for one with 10. Both halves are well formed and come from the right key; they just
         // don't belong together.
         auto env = t::envelope(owner.main, "main", t::release_payload(fields(u, s, n, 9)));
         env["payload"] = t::b64(t::release_payload(fields(u, s, n, 10)));
         return env.dump();
       },
       "", 0, "the update is not signed by the owner of Yorv Download"},
      {"rotated main key with its key update",
       [&](auto u, auto s, auto n) {
         // `new_main` is not among the owner's keys in the config. It becomes acceptable only
         // through the key update made with the backup key; the next case leaves that out and must
         // be refused.
         auto env = t::envelope(new_main, "main", t::release_payload(fields(u, s, n)));
         env["keyUpdate"] = t::key_update(owner.backup, new_main, 1);
         return env.dump();
       },
       "", 0, ""},
      {"rotated main key without its key update",
       [&](auto u, auto s, auto n) { return signed_by(new_main, "main", fields(u, s, n)); }, "", 0,
       "the update is not signed by the owner of Yorv Download"},
      {"replayed older release",
       [&](auto u, auto s, auto n) { return signed_by(owner.main, "main", fields(u, s, n, 6)); }, "", 7,
       "the update file is older than one already seen"},
      {"release for another platform",
       [&](auto u, auto s, auto n) {
         auto f = fields(u, s, n);
         f.platform = "windows-x86_64";
         return signed_by(owner.main, "main", f);
       },
       "", 0, "the update is for another system (windows-x86_64)"},
      {"hash mismatch on the downloaded file",
       [&](auto u, auto, auto n) {
         // 64 hex digits is the right length for a SHA-256 digest and the size is the true one, so
         // only comparing the digest of the downloaded bytes can reveal the mismatch.
         return signed_by(owner.main, "main", fields(u, std::string(64, 'b'), n));
       },
       "", 0, "the downloaded installer does not match the signed release (sha256)", true},
      {"truncated download",
       [&](auto u, auto s, auto n) { return signed_by(owner.main, "main", fields(u, s, n)); }, "?short=1", 0,
       "could not download the installer from {url}: connection closed early", true},
      {"shorter file than signed",
       [&](auto u, auto s, auto n) { return signed_by(owner.main, "main", fields(u, s, n + 10)); }, "", 0,
       "the downloaded installer does not match the signed release (size {n} != {n+10})", true},
      {"longer file than signed",
       [&](auto u, auto s, auto n) { return signed_by(owner.main, "main", fields(u, s, n - 5)); }, "", 0,
       "the downloaded installer does not match the signed release (larger than {n-5} bytes)", true},
      {"installer address with a port",
       [&](auto, auto s, auto n) {
         // Only the address differs from a good release. Even the default HTTPS port, written out,
         // gets the link refused, and it must happen before anything under /files/ is requested.
         return signed_by(owner.main, "main", fields("https://updates.test:443/files/x.run", s, n));
       },
       "", 0, "the update link is not on updates.test"},
      {"installer changed after its download",
       [&](auto u, auto s, auto n) { return signed_by(owner.main, "main", fields(u, s, n)); }, "", 0,
       "the downloaded installer does not match the signed release (sha256)", true, true},
  };

  // The number goes into the data folder and the installer's file name, so no case can pick up
  // state or a download left by an earlier one.
  int number = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ++number;
    const fs::path data = work.path / ("case" + std::to_string(number));
    const fs::path program = data / "program";
    const fs::path record = data / "installer-ran.txt";
    fs::create_directories(program);
    std::ofstream(program / installed_copy_marker) << "";
    const std::string installer = t::recording_installer(record);
    const std::string name = "setup-" + std::to_string(number) + ".run";
    site.put_file(name, installer);
    // The suffix is part of the address that gets signed, so "?short=1" also appears in the
    // expected error wherever {url} is filled in.
    const std::string url = "https://cdn.updates.test/files/" + name + c.served_suffix;
    const std::string manifest = c.manifest(url, t::sha256_hex(installer), installer.size());
    site.set_manifest(manifest);
    // Reset after publishing and before the check, so that the requests examined at the end of the
    // loop belong to this case alone.
    site.reset();

    UpdateConfig config;
    config.keys = owner.keys();
    config.host = t::UpdateSite::host;
    config.platform = "linux-x86_64";
    config.folder = update_folder_of(data);
    config.running_version = "1.1.4";
    config.program_folder = program;
    config.client = site.client();
    // Example: with 7 stored, a release issued as 6 is refused as a replay, although its signature
    // is good.
    if (c.stored_issued) {
      ASSERT_TRUE(save_update_state(config.folder, {c.stored_issued, std::nullopt}));
    }
    const UpdateState before = load_update_state(config.folder);

    std::string error;
    auto checked =
        run_sync<UpdateResult<ReleaseCheck>>(rt, [config] { return check_for_update(config, {}); });
    if (!checked) {
      error = checked.error().text();
      EXPECT_EQ(load_update_state(config.folder), before) << "a failed check keeps the state";
    } else {
      ASSERT_TRUE(checked->release) << "the release is newer";
      // The issue number is stored as soon as the check succeeds, before any download. A release
      // whose download fails afterwards has therefore still raised the number to 10.
      EXPECT_EQ(load_update_state(config.folder).last_issued, 10u);
      auto got = run_sync<UpdateResult<fs::path>>(
          rt, [config, r = *checked->release] { return download_update(config, r, {}); });
      if (!got) {
        error = got.error().text();
      } else {
        // The manifest is kept byte for byte, which leaves the signed envelope available to be
        // checked again at launch.
        EXPECT_EQ(t::read_file(config.folder / "pending.json"), manifest);
        if (c.tamper_before_launch) {
          std::string bytes = t::read_file(*got);
          // Flipping one bit of the last byte keeps the file size unchanged, so the launch has to
          // notice the change by hashing the file again. The temporary stream on the next line
          // closes at the end of its statement, so the bytes are on disk before the launch.
          bytes.back() ^= 1;
          std::ofstream(*got, std::ios::binary | std::ios::trunc) << bytes;
        }
        // This is called directly because several cases in this process must each start an
        // installer, while `apply_pending_update` starts one only once per process.
        const LaunchResult launched = run_pending_update(config, false);
        if (launched.kind == LaunchResult::Kind::Error) {
          error = launched.error.text();
        } else {
          EXPECT_EQ(launched.kind, LaunchResult::Kind::Started);
        }
      }
    }
    std::string expected = c.error;
    // Fills in sizes known only at run time. For a 100-byte installer, "size {n} != {n+10}"
    // becomes "size 100 != 110". The closing brace is part of each mark, so {n} cannot match
    // inside {n+10}.
    for (const auto &[mark, value] : {std::pair<std::string, std::size_t>{"{n}", installer.size()},
                                      {"{n+10}", installer.size() + 10},
                                      {"{n-5}", installer.size() - 5}})
      if (auto at = expected.find(mark); at != std::string::npos)
        expected.replace(at, mark.size(), std::to_string(value));
    if (auto at = expected.find("{url}"); at != std::string::npos)
      expected.replace(at, 5, url);
    const auto requests = site.requests();
    // Releases refused by the check must never cause a request for the installer; the others must
    // have asked for it.
    EXPECT_EQ(asked_for(requests, "/files/"), c.reaches_installer || c.error.empty());
    if (c.error.empty()) {
      EXPECT_EQ(error, "");
      // The launch returns without waiting for the installer to finish, so its record file is
      // polled for.
      ASSERT_TRUE(t::wait_until([&] { return fs::exists(record); }, 10s));
      EXPECT_EQ(t::read_file(record), "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /DIR=" +
                                          program.string() + "\n");
      // Exactly mode 0700: the owner can run the installer, and group and others have no access at
      // all.
      EXPECT_EQ(fs::status(installer_path_for(config.folder, "1.1.5")).permissions() & fs::perms::all,
                fs::perms::owner_all);
      continue;
    }
    EXPECT_EQ(error, expected);
    // Nothing was run, and nothing unproven stays behind.
    EXPECT_EQ(run_pending_update(config, false).kind, LaunchResult::Kind::None);
    // Accepts an empty folder as well as one holding only the state, since a check that fails with
    // nothing stored need not create a state file.
    for (const auto &left : folder_names(config.folder))
      EXPECT_EQ(left, "state.json");
    EXPECT_FALSE(fs::exists(record));
  }
}

// An installer already in place and proven is not fetched again; only the pending file is written.
TEST(InnerUpdateSite, ProvenInstallerIsNotFetchedAgain) {
  if (!t::in_private_network())
    GTEST_SKIP() << "runs inside a private network namespace";
  Runtime rt;
  const t::UpdateSite site;
  const t::TestOwner owner;
  const t::TempDir work("yorv-update-again");
  const std::string installer = t::recording_installer(work.path / "ran.txt");
  site.put_file("setup.run", installer);
  t::ReleaseFields f;
  f.url = "https://updates.test/files/setup.run";
  f.sha256 = t::sha256_hex(installer);
  f.size = installer.size();
  const std::string manifest = t::envelope(owner.main, "main", t::release_payload(f)).dump();
  UpdateConfig config;
  config.keys = owner.keys();
  config.host = t::UpdateSite::host;
  config.platform = "linux-x86_64";
  config.folder = update_folder_of(work.path);
  config.running_version = "1.1.4";
  config.client = site.client();
  // Built by hand, so the download is tested without a check before it. `raw` is the text that
  // ends up in pending.json.
  ReleaseRecord release;
  release.version = "1.1.5";
  release.url = f.url;
  release.sha256 = f.sha256;
  release.size = f.size;
  release.raw = manifest;
  ASSERT_TRUE(run_sync<UpdateResult<fs::path>>(rt, [&] { return download_update(config, release, {}); }));
  // Removed so that finding it again proves the second call wrote it. The unrelated other.txt must
  // survive that call.
  fs::remove(config.folder / "pending.json");
  std::ofstream(config.folder / "other.txt") << "kept";
  site.reset();
  auto again = run_sync<UpdateResult<fs::path>>(rt, [&] { return download_update(config, release, {}); });
  ASSERT_TRUE(again) << again.error().text();
  EXPECT_FALSE(asked_for(site.requests(), "/files/"));
  EXPECT_EQ(t::read_file(config.folder / "pending.json"), manifest);
  EXPECT_EQ(folder_names(config.folder),
            (std::vector<std::string>{"YorvDownload-Setup-1.1.5.run", "other.txt", "pending.json"}));
  // A manifest past the size limit is refused while it is read.
  site.set_manifest(std::string(max_manifest_bytes + 1, ' '));
  // The oversized body is only spaces and so is not valid JSON either. Getting the size message
  // shows that the limit applies before parsing.
  auto big = run_sync<UpdateResult<ReleaseCheck>>(rt, [config] { return check_for_update(config, {}); });
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().text(), "version.json is too large");
  // The first start of the pending update runs it; later requests in the process start nothing.
  config.program_folder = work.path;
  EXPECT_TRUE(apply_pending_update(config, true));
  ASSERT_TRUE(t::wait_until([&] { return fs::exists(work.path / "ran.txt"); }, 10s));
  // Still true although nothing new is started: the result says an installer has been started in
  // this process, not that this call did it.
  EXPECT_TRUE(apply_pending_update(config, true));
  EXPECT_TRUE(installer_started());
  // The file's existence alone does not show that the arguments have been written, so wait for
  // content before comparing.
  ASSERT_TRUE(t::wait_until([&] { return t::read_file(work.path / "ran.txt").size() > 0; }, 10s));
  EXPECT_EQ(t::read_file(work.path / "ran.txt"),
            "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /AUTOUPDATE=1 /DIR=" +
                work.path.string() + "\n");
}

// Runs each inner test by name inside a private network; started directly, those tests skip
// themselves. A new inner test must be added to this list to be run this way.
TEST(UpdateSite, InPrivateNetwork) {
  for (const char *test :
       {"InnerUpdateSite.OnlyGoodReleasesInstall", "InnerUpdateSite.ProvenInstallerIsNotFetchedAgain"}) {
    SCOPED_TRACE(test);
    const auto run = t::run_in_private_network(test);
    if (!run.skip.empty())
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK(run.skip);
    EXPECT_TRUE(run.passed) << run.log;
  }
}

// The start-up review and the clearing of the folder, on real files.
TEST(PendingUpdate, StartUpReview) {
  const t::TempDir work("yorv-update-review");
  const t::TestOwner owner;
  auto pending_for = [&](const std::string &version) {
    t::ReleaseFields f;
    f.version = version;
    return t::envelope(owner.main, "main", t::release_payload(f)).dump();
  };
  struct C {
    const char *name;
    std::optional<std::string> pending;
    // Must be in byte order to match `folder_names`: capitals sort before small letters, so
    // "OLD.EXE" and "YorvDownload-..." come before "keep". The partial .download file is missing
    // from every list, because the review removes it in each case.
    std::vector<std::string> left;
  } cases[] = {
      {"newer pending update stays",
       pending_for("1.1.5"),
       {"YorvDownload-Setup-1.1.5.run", "keep", "notes.txt", "pending.json", "state.json"}},
      {"installed version", pending_for("1.1.4"), {"keep", "notes.txt", "state.json"}},
      {"not JSON", std::string("{"), {"keep", "notes.txt", "state.json"}},
      {"payload not base64", std::string(R"({"payload":"***"})"), {"keep", "notes.txt", "state.json"}},
      {"no pending file",
       std::nullopt,
       {"OLD.EXE", "YorvDownload-Setup-1.1.5.run", "keep", "notes.txt", "state.json"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = work.path / c.name;
    fs::create_directories(dir / "keep");
    for (const char *f :
         {"YorvDownload-Setup-1.1.5.run", "YorvDownload-Setup-1.1.5.download", "notes.txt", "state.json"})
      std::ofstream(dir / f) << "x";
    if (c.pending)
      std::ofstream(dir / "pending.json") << *c.pending;
    else
      std::ofstream(dir / "OLD.EXE") << "x";
    // With 1.1.4 running, a pending 1.1.5 stays together with its installer. A pending 1.1.4 is
    // already installed, so it is removed along with the installer, as happens with an unreadable
    // pending file.
    review_pending_update(dir, "1.1.4");
    EXPECT_EQ(folder_names(dir), c.left);
  }
  EXPECT_EQ(partial_path_for(installer_path_for("/u", "1.1.5")),
            fs::path("/u/YorvDownload-Setup-1.1.5.download"));
}

TEST(InstallerLaunch, ArgumentsAndInstalledCopy) {
  EXPECT_EQ(installer_arguments(false, fs::path("/opt/yorv")),
            (std::vector<std::string>{"/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS",
                                      "/DIR=/opt/yorv"}));
  // The automatic flag adds one argument, at index 4 just before /DIR=, which takes the count from
  // five to six.
  EXPECT_EQ(installer_arguments(true, fs::path("/opt/yorv")).size(), 6u);
  EXPECT_EQ(installer_arguments(true, fs::path("/opt/yorv"))[4], "/AUTOUPDATE=1");
  const t::TempDir dir("yorv-installed");
  EXPECT_FALSE(is_installed_copy(dir.path));
  // An unknown program folder counts as not installed.
  EXPECT_FALSE(is_installed_copy(std::nullopt));
  std::ofstream(dir.path / installed_copy_marker) << "";
  EXPECT_TRUE(is_installed_copy(dir.path));
  // No pending file: nothing to do, nothing said.
  UpdateConfig config;
  config.folder = dir.path / "update";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(apply_pending_update(config, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // A pending file that fails its check is reported and the folder is cleared.
  fs::create_directories(config.folder);
  // Valid JSON but no signed envelope, so it is rejected for its content rather than for a parse
  // error.
  std::ofstream(config.folder / "pending.json") << "{}";
  std::ofstream(config.folder / "YorvDownload-Setup-1.1.5.run") << "x";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(apply_pending_update(config, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "update rejected: the update file is not valid (not a signed Yorv file)\n");
  EXPECT_EQ(folder_names(config.folder), std::vector<std::string>{});
}

} // namespace
} // namespace yorv::engine
