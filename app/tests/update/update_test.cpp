// The self-update's flows in the program: the user's check with its messages and the restart question, the
// check guard, the background pass and the start-up step, against a local HTTPS update site inside a
// private network namespace. The desktop's boxes are replaced by recorders.

#include <netinet/in.h>
#include <sys/socket.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <gtest/gtest.h>

#include "i18n.h"
#include "installer_launch.h"
#include "pending_update.h"
#include "private_network.h"
#include "release_check.h"
#include "update.h"
#include "update_signing.h"
#include "update_site.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace yorv::app {
namespace {

namespace t = yorv::test;
namespace eng = yorv::engine;

// What the flows showed and asked, in order.
struct Desk {
  // Guards the other fields: the flows may call the ports from the runtime's tasks while the test
  // thread polls count().
  std::mutex mutex;
  std::vector<std::string> shown;
  std::vector<std::string> asked; // title, a line feed, the question
  std::vector<std::string> lines; // standard error
  // The reply that ask_yes_no gives at once. False stands for a declined restart, so the
  // downloaded update stays pending.
  bool answer = false;
  // Left out of count(), so a test that waits for the end of the event loop has to look at this
  // field itself.
  int quits = 0;

  // Builds ports that record into this Desk through `this`, so the Desk must outlive every flow
  // that still uses them.
  UpdatePorts ports() {
    UpdatePorts p;
    p.show_message = [this](const std::string &text) {
      std::lock_guard lock(mutex);
      shown.push_back(text);
    };
    p.ask_yes_no = [this](const std::string &title, const std::string &text,
                          std::function<void(bool)> reply) {
      // The answer is copied under the lock and the reply is made after it is released. A yes can
      // lead straight on to restart() and the quit port, which locks the same non-recursive mutex
      // and would deadlock if it were still held here.
      bool yes;
      {
        std::lock_guard lock(mutex);
        asked.push_back(title + "\n" + text);
        yes = answer;
      }
      reply(yes);
    };
    // There is no event loop in these tests, so the posted function runs in place, on the thread
    // that posts it.
    p.post_to_ui = [](std::function<void()> fn) { fn(); };
    p.quit = [this] {
      std::lock_guard lock(mutex);
      ++quits;
    };
    p.diagnostic = [this](const std::string &line) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    };
    return p;
  }
  // Messages, questions and diagnostic lines together: zero means that a flow has stayed silent so
  // far, and the tests wait for it to rise.
  std::size_t count() {
    std::lock_guard lock(mutex);
    return shown.size() + asked.size() + lines.size();
  }
  std::string last_shown() {
    std::lock_guard lock(mutex);
    return shown.empty() ? "" : shown.back();
  }
};

// One update site with a signed release of a recording installer, and the configuration of a copy.
struct Fixture {
  // Members are initialised in the order of declaration, and later ones use earlier ones:
  // `program` and `record` need `work`, and `installer` needs `record`. Keep that order when
  // adding or moving fields.
  t::UpdateSite site;
  t::TestOwner owner;
  t::TempDir work{"yorv-app-update"};
  fs::path program = work.path / "program";
  fs::path record = work.path / "installer-ran.txt";
  std::string installer = t::recording_installer(record);

  Fixture() {
    fs::create_directories(program);
    site.put_file("setup.run", installer);
  }
  // An empty file is enough: the marker's presence in the program folder is what makes the flows
  // treat the copy as installed.
  void mark_installed() const { std::ofstream(program / eng::installed_copy_marker) << ""; }
  // A release signed by the owner. With `good_digest` false the digest is 64 times the letter c:
  // right in length and covered by a valid signature, but not the installer's, so the mismatch
  // only shows once the installer has been downloaded.
  std::string manifest(const std::string &version, std::uint64_t issued = 5, bool good_digest = true) const {
    t::ReleaseFields f;
    f.issued = issued;
    f.version = version;
    f.url = "https://updates.test/files/setup.run";
    f.sha256 = good_digest ? t::sha256_hex(installer) : std::string(64, 'c');
    f.size = installer.size();
    return t::envelope(owner.main, "main", t::release_payload(f)).dump();
  }
  // Built anew on each call, as the flows ask for their configuration whenever they start a step.
  // The running version is 1.1.4, so a manifest for 1.1.4 offers nothing newer and one for 1.1.5
  // does.
  eng::UpdateConfig config() const {
    eng::UpdateConfig c;
    c.keys = owner.keys();
    c.host = t::UpdateSite::host;
    c.platform = "linux-x86_64";
    c.folder = eng::update_folder_of(work.path);
    c.running_version = "1.1.4";
    c.program_folder = program;
    c.client = site.client();
    return c;
  }
  // Looks for the folder part of the installer's address from manifest(), so fetching the manifest
  // alone does not count as a download.
  bool installer_requested() const {
    for (const auto &r : site.requests())
      if (r.find("/files/") != std::string::npos)
        return true;
    return false;
  }
};

// In the form in which Desk records a question: the box's title, one line feed, then the text.
const std::string question_en = "Yorv Download update\nVersion 1.1.5 has been downloaded and verified. It "
                                "will be installed when you close "
                                "Yorv Download.\n\nRestart Yorv Download now to install it?";

// Runs a table of checks and then two blocks that build on what the table leaves behind. The last
// case must stay the one with a declined restart, because the block after the loop damages the
// installer and uses the pending.json that this case saved.
TEST(InnerUpdateFlows, ManualChecksAndTheirMessages) {
  if (!t::in_private_network())
    GTEST_SKIP() << "runs inside a private network namespace";
  auto rt = std::make_shared<eng::Runtime>();
  Fixture fx;
  // A key that is not among the owner's keys in the configuration, used to sign under the owner's
  // key name "main".
  const t::SigningKey stranger;
  struct C {
    const char *name;
    std::string manifest;
    bool installed;
    const char *language;
    std::string message; // shown, or empty when the question comes
    // What installer_requested() must return afterwards. It is true for the mismatch too, since
    // the digest can only be compared after the download.
    bool fetches_installer = false;
  };
  t::ReleaseFields bad;
  bad.issued = 5;
  const std::vector<C> cases = {
      {"nothing newer", fx.manifest("1.1.4"), true, "en", "Yorv Download is up to date (version 1.1.4)."},
      {"nothing newer, in Arabic", fx.manifest("1.1.4"), true, "ar", "Yorv Download محدّث (الإصدار 1.1.4)."},
      {"copy not installed", fx.manifest("1.1.5"), false, "en",
       "Version 1.1.5 is available. This copy was not installed with the setup, so it cannot update itself."},
      {"wrong signer", t::envelope(stranger, "main", t::release_payload(bad)).dump(), true, "en",
       "Could not check for updates:\n\nthe update is not signed by the owner of Yorv Download"},
      {"wrong signer, in Arabic", t::envelope(stranger, "main", t::release_payload(bad)).dump(), true, "ar",
       "تعذّر التحقق من التحديثات:\n\n\u2068the update is not signed by the owner of Yorv Download\u2069"},
      {"hash mismatch", fx.manifest("1.1.5", 5, false), true, "en",
       "Could not get the update:\n\nthe downloaded installer does not match the signed release (sha256)",
       true},
      {"downloaded, restart declined", fx.manifest("1.1.5"), true, "en", "", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a pending update or a stored installer from the case before, and
    // without the marker unless it asks for one.
    fs::remove_all(fx.config().folder);
    fs::remove(fx.program / eng::installed_copy_marker);
    if (c.installed)
      fx.mark_installed();
    set_active_language(c.language);
    fx.site.set_manifest(c.manifest);
    fx.site.reset();
    Desk desk;
    SelfUpdate updates(
        rt, [&] { return fx.config(); }, desk.ports());
    updates.check_for_updates_clicked();
    // The guard is shared by the whole process. If it were still held when the next case clicks,
    // that click would get the refusal message instead of its own result.
    ASSERT_TRUE(t::wait_until([&] { return desk.count() > 0 && !update_check_guard().load(); }, 20s));
    EXPECT_EQ(fx.installer_requested(), c.fetches_installer);
    EXPECT_TRUE(desk.lines.empty());
    if (!c.message.empty()) {
      // Compares the whole list, so a second message would fail the case as well as a wrong one.
      EXPECT_EQ(desk.shown, std::vector<std::string>{c.message});
      EXPECT_TRUE(desk.asked.empty());
      EXPECT_FALSE(fs::exists(fx.config().folder / "pending.json"));
      continue;
    }
    // Desk answers no here, so the flow ends after the question and both the pending record and
    // the installer stay on disk.
    EXPECT_EQ(desk.asked, std::vector<std::string>{question_en});
    EXPECT_TRUE(desk.shown.empty());
    // No: the pending update waits for the exit.
    EXPECT_TRUE(fs::exists(fx.config().folder / "pending.json"));
    EXPECT_TRUE(fs::exists(eng::installer_path_for(fx.config().folder, "1.1.5")));
  }
  set_active_language("en");

  // A restart whose pending update no longer passes deletes it and says so; nothing runs.
  {
    const fs::path installer = eng::installer_path_for(fx.config().folder, "1.1.5");
    // One more byte gives the installer another size and another SHA-256 than the signed release
    // states, so the pending update can no longer be applied.
    std::ofstream(installer, std::ios::app) << "x";
    Desk desk;
    SelfUpdate updates(
        rt, [&] { return fx.config(); }, desk.ports());
    // Runs on the calling thread without a task, so its effects can be checked right away with no
    // wait.
    updates.restart_for_update();
    EXPECT_EQ(desk.shown,
              std::vector<std::string>{"The update did not pass the security check and was deleted."});
    EXPECT_EQ(desk.quits, 0);
    EXPECT_FALSE(fs::exists(fx.config().folder / "pending.json"));
    EXPECT_FALSE(fs::exists(fx.record));
  }

  // Yes: the installer starts with the restart switch and the event loop ends.
  {
    Desk desk;
    desk.answer = true;
    fx.site.set_manifest(fx.manifest("1.1.5", 6));
    SelfUpdate updates(
        rt, [&] { return fx.config(); }, desk.ports());
    updates.check_for_updates_clicked();
    // Waits for the quit and not for count(): the question raises count() before the restart has
    // been carried out.
    ASSERT_TRUE(t::wait_until(
        [&] {
          std::lock_guard lock(desk.mutex);
          return desk.quits > 0;
        },
        20s));
    // The installer is a process of its own and may write its record after the quit was asked for.
    // The file can exist while still empty, so both conditions are needed.
    ASSERT_TRUE(
        t::wait_until([&] { return fs::exists(fx.record) && !t::read_file(fx.record).empty(); }, 10s));
    EXPECT_EQ(t::read_file(fx.record),
              "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /AUTOUPDATE=1 "
              "/DIR=" +
                  fx.program.string() + "\n");
    // The exit starts nothing more.
    EXPECT_TRUE(updates.apply_at_exit());
    // Holds when the first line feed is also the last character, which means exactly one recorded
    // line. A second line added by another run would make the size larger than that position plus
    // one.
    EXPECT_EQ(t::read_file(fx.record).size(), t::read_file(fx.record).find('\n') + 1);
  }
  rt->shutdown();
}

// While one check waits for the site, a second one is refused with its message.
TEST(InnerUpdateFlows, OneCheckAtATime) {
  if (!t::in_private_network())
    GTEST_SKIP() << "runs inside a private network namespace";
  auto rt = std::make_shared<eng::Runtime>();
  Fixture fx;
  // A site that takes the connection and never answers.
  const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so bind() picks a free one; getsockname() then writes the chosen port back
  // into `a` for the client options below.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(silent, 4), 0);
  socklen_t len = sizeof a;
  ::getsockname(silent, reinterpret_cast<sockaddr *>(&a), &len);
  auto config = fx.config();
  eng::HttpClientOptions options;
  // Sends connections meant for updates.test:443 to the silent socket on the loopback address. The
  // port in `a` is in network byte order, hence ntohs().
  options.connect_to = {"updates.test:443:127.0.0.1:" + std::to_string(ntohs(a.sin_port))};
  config.client = *eng::build_http_client(eng::ProxyConfig{"", "", "", "", 0, 0}, options);
  // Limits of three seconds let the first check fail by itself, well within the 20 seconds waited
  // for it below.
  config.timeouts = {3000ms, 3000ms};
  Desk desk;
  SelfUpdate updates(
      rt, [&] { return config; }, desk.ports());
  updates.check_for_updates_clicked();
  // Holds without a wait because the click takes the guard before it spawns the task, and the
  // silent site keeps the check from finishing in the meantime.
  ASSERT_TRUE(update_check_guard().load());
  updates.check_for_updates_clicked();
  // The refusal is shown by the click itself, on this thread, while the first check is still
  // waiting.
  EXPECT_EQ(desk.last_shown(), "An update check or download is already in progress.");
  // The first check ends with its own failure and frees the guard.
  ASSERT_TRUE(t::wait_until([&] { return desk.count() == 2 && !update_check_guard().load(); }, 20s));
  // rfind() with position 0 tests for the prefix only: the reason after it comes from the failed
  // connection and is not fixed here.
  EXPECT_EQ(desk.last_shown().rfind("Could not check for updates:\n\n", 0), 0u) << desk.last_shown();
  ::close(silent);
  rt->shutdown();
}

// The background pass downloads a newer release without a word; a copy that the setup did not install
// never checks; the next start installs the waiting update at once.
TEST(InnerUpdateFlows, BackgroundPassAndStartUp) {
  if (!t::in_private_network())
    GTEST_SKIP() << "runs inside a private network namespace";
  auto rt = std::make_shared<eng::Runtime>();
  Fixture fx;
  fx.site.set_manifest(fx.manifest("1.1.5"));
  // The first pass runs at once, and the hour before the next one keeps a second pass out of the
  // test.
  const UpdateTiming quick{0ms, 1h};
  {
    Desk desk;
    SelfUpdate updates(
        rt, [&] { return fx.config(); }, desk.ports(), quick);
    // Counted just before start(), so that an equal count afterwards shows that nothing was
    // spawned.
    const auto tasks = rt->live_tasks();
    updates.start();
    EXPECT_EQ(rt->live_tasks(), tasks) << "a copy not installed starts no background task";
  }
  fx.mark_installed();
  {
    Desk desk;
    SelfUpdate updates(
        rt, [&] { return fx.config(); }, desk.ports(), quick);
    updates.start();
    ASSERT_TRUE(t::wait_until([&] { return fs::exists(fx.config().folder / "pending.json"); }, 20s));
    // pending.json is written during the pass, while the guard is freed only after the pass
    // returns, so the file alone does not show that the pass is over.
    ASSERT_TRUE(t::wait_until([&] { return !update_check_guard().load(); }, 5s));
    EXPECT_EQ(desk.count(), 0u);
    EXPECT_FALSE(fs::exists(fx.record));
    updates.stop();
  }
  // A failing background pass writes one line.
  {
    // Without this, start() would find the update left by the block above, install it and return
    // before spawning the background task whose failure is tested here.
    fs::remove_all(fx.config().folder);
    // This text is no JSON, so the check already fails at parsing, before any signature is looked
    // at.
    fx.site.set_manifest("not signed");
    Desk desk;
    SelfUpdate updates(
        rt, [&] { return fx.config(); }, desk.ports(), quick);
    updates.start();
    ASSERT_TRUE(t::wait_until([&] { return desk.count() > 0; }, 20s));
    EXPECT_EQ(desk.lines,
              std::vector<std::string>{"update check failed: the update file is not valid (not JSON)"});
    EXPECT_TRUE(desk.shown.empty());
    updates.stop();
  }
  // Start-up with a waiting update: installed at once, and the event loop is asked to end.
  {
    fx.site.set_manifest(fx.manifest("1.1.5"));
    // A first object with a Desk of its own downloads the update, so that what `desk` records
    // below comes from the second start alone.
    Desk fetch;
    SelfUpdate first(
        rt, [&] { return fx.config(); }, fetch.ports(), quick);
    first.start();
    ASSERT_TRUE(t::wait_until([&] { return fs::exists(fx.config().folder / "pending.json"); }, 20s));
    first.stop();
    ASSERT_TRUE(t::wait_until([&] { return !update_check_guard().load(); }, 5s));
    Desk desk;
    SelfUpdate updates(
        rt, [&] { return fx.config(); }, desk.ports(), quick);
    updates.start();
    // start() applies a waiting update on the calling thread, so the quit is already counted when
    // it returns.
    EXPECT_EQ(desk.quits, 1);
    ASSERT_TRUE(
        t::wait_until([&] { return fs::exists(fx.record) && !t::read_file(fx.record).empty(); }, 10s));
    EXPECT_EQ(t::read_file(fx.record),
              "/VERYSILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS /AUTOUPDATE=1 "
              "/DIR=" +
                  fx.program.string() + "\n");
  }
  rt->shutdown();
}

// Runs each inner test in a private network namespace, where its own check for one lets it go on
// instead of skipping. The tests are picked by name, so a renamed or new inner test must be
// entered here too, or it will not run this way.
TEST(UpdateFlows, InPrivateNetwork) {
  for (const char *test : {"InnerUpdateFlows.ManualChecksAndTheirMessages",
                           "InnerUpdateFlows.OneCheckAtATime", "InnerUpdateFlows.BackgroundPassAndStartUp"}) {
    SCOPED_TRACE(test);
    const auto run = t::run_in_private_network(test);
    if (!run.skip.empty())
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK(run.skip);
    EXPECT_TRUE(run.passed) << run.log;
  }
}

// A build without an update site says so when the user checks, and reaches nothing.
TEST(UpdateFlows, NoUpdateSite) {
  auto rt = std::make_shared<eng::Runtime>();
  const t::TempDir work("yorv-no-site");
  Desk desk;
  SelfUpdate updates(
      rt,
      [&] {
        // Host, keys and client keep their defaults. The check then ends with an error of its own,
        // which reaches the user through the same message as any other failed check.
        eng::UpdateConfig c;
        c.folder = work.path / "update";
        c.running_version = "1.1.4";
        return c;
      },
      desk.ports());
  updates.check_for_updates_clicked();
  ASSERT_TRUE(t::wait_until([&] { return desk.count() > 0 && !update_check_guard().load(); }, 10s));
  EXPECT_EQ(desk.shown,
            std::vector<std::string>{
                "Could not check for updates:\n\nthis build of Yorv Download has no update site"});
  rt->shutdown();
}

} // namespace
} // namespace yorv::app
