// Links copied to the system clipboard (offscreen platform) reach the new-download flow through the
// watcher: offered in the dialog, or added and downloaded at once from a real HTTP server on 127.0.0.1
// when the settings ask for it; dropped while a drop-down is open; an address already listed is not
// added again.

#include "clipboard_monitor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTimer>

#include "event_pump.h"
#include "i18n.h"
#include "new_download_flow.h"
#include "settings_ops.h"
#include "sha256.h"
#include "state_ops.h"
#include "test_processes.h"
#include "test_support.h"
#include "workers.h"

using namespace yorv::app;
namespace eng = yorv::engine;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Each case builds a complete World: a folder served over local HTTP, an engine with its own data,
// the new-download flow on bare view objects, and a watcher polling the clipboard. The watcher
// hands a copied link to the flow, which offers it, adds it or drops it by the stored settings and
// the popup hook. The test pumps events until the outcome shows in the dialog, the download list
// or the saved file. The watcher must have looked once before the link is copied, and the World
// must be taken down from the watcher inwards.
QApplication &application() {
  // QApplication keeps references to argc and argv, so they must live as long as the application
  // does.
  static int argc = 1;
  static char name[] = "clipboard_offer_test";
  static char *argv[] = {name, nullptr};
  // The platform is chosen when the application is constructed, so the variable has to be set
  // before that.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication *app = new QApplication(argc, argv);
  return *app;
}

using yorv::app::test::pump_until;

// A real engine and server, the flow on its view objects and the watcher on the system clipboard.
struct World {
  explicit World(bool auto_start, bool popup) : popup(popup) {
    yorv::test::unset_proxy_variables();
    dir = yorv::test::make_temp_dir("clipboard-offer");
    fs::create_directories(dir / "web");
    body = yorv::test::pattern_bytes(200000, 5);
    yorv::test::write_file(dir / "web/copied.zip", body);
    server = std::make_unique<yorv::test::FaultServer>(dir / "web");
    runtime = std::make_shared<eng::Runtime>();
    eng::EngineHooks hooks;
    hooks.http_timeouts.head = 2000ms;
    hooks.http_timeouts.chunk = 2000ms;
    auto e = eng::engine_new(runtime, dir / "data", hooks);
    // ASSERT macros cannot be used in a constructor, so a failed set-up throws and the test
    // framework reports it.
    if (!e)
      throw std::runtime_error(e.error().error.message);
    engine = *e;
    auto s = eng::engine_settings(*engine);
    s.download_dir = dir / "saved";
    // Without category folders the file is saved directly as saved/copied.zip, the path that the
    // test reads back.
    s.category_folders = false;
    s.start_while_info = false;
    s.clipboard_monitor = true;
    s.auto_start_clipboard = auto_start;
    if (!eng::engine_set_settings(engine, s))
      throw std::runtime_error("settings not stored");

    NewDownloadPorts p;
    // The timer is tied to timer_owner, so a call still pending when the World ends is dropped
    // instead of reaching a flow that is gone.
    p.run_later = [this](int ms, std::function<void()> fn) {
      QTimer::singleShot(ms, &timer_owner, std::move(fn));
    };
    p.post_to_ui = [](std::function<void()> fn) { post_to_ui(std::move(fn)); };
    // Needs this-> because the constructor's parameter of the same name hides the member.
    p.popup_open = [this] { return this->popup; };
    p.refresh_main = [this] { ++refreshes; };
    flow = std::make_unique<NewDownloadFlow>(engine, dialog, already, duplicate, refresh, p);
  }

  // The order matters: the watcher's hooks use the flow and the engine, so it goes first, then the
  // flow, then the engine. The engine's handle is released before the runtime shuts down, and the
  // server ends before its folder is deleted.
  ~World() {
    monitor.reset();
    flow.reset();
    eng::engine_stop(engine);
    eng::pause_all(*engine);
    engine.reset();
    runtime->shutdown(2000ms);
    server.reset();
    fs::remove_all(dir);
  }

  // Starts the watcher on the clipboard's present text, then copies `text` once it has looked.
  void copy_after_first_poll(const std::string &text) {
    // Plain words hold no link, so the first poll has nothing to offer and the later copy is a
    // real change.
    QGuiApplication::clipboard()->setText(QStringLiteral("some words"));
    monitor = std::make_unique<ClipboardMonitor>(
        ClipboardMonitor::Hooks{[this] {
                                  ++polls;
                                  return eng::engine_settings(*engine).clipboard_monitor;
                                },
                                nullptr,
                                [this](const std::string &link) { flow->take_clipboard_link(link); }},
        20ms);
    monitor->start();
    ASSERT_TRUE(pump_until([&] { return polls >= 1; }));
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
    polls_at_copy = polls;
  }

  // Two more polls than when the text was copied: the watcher has seen it.
  bool seen() {
    // The count rises when a poll asks for the setting, before it is done. One rise only shows
    // that a poll has begun; the second shows that the one before it has ended.
    return pump_until([&] { return polls >= polls_at_copy + 2; });
  }

  std::vector<eng::DownloadView> views() { return eng::list_download_views(*engine); }

  bool popup = false;
  fs::path dir;
  std::string body;
  std::unique_ptr<yorv::test::FaultServer> server;
  eng::RuntimeHandle runtime;
  eng::EngineHandle engine;
  QObject timer_owner;
  NewDownloadDialog dialog;
  AlreadyDownloadedDialog already;
  DuplicateLinkDialog duplicate;
  RefreshAddressDialog refresh;
  std::unique_ptr<NewDownloadFlow> flow;
  std::unique_ptr<ClipboardMonitor> monitor;
  int polls = 0;
  int polls_at_copy = 0;
  int refreshes = 0;
};

TEST(ClipboardOffer, CopiedLinkIsOfferedOrAddedAsTheSettingsSay) {
  application();
  set_active_language("en");
  enum class Outcome { Dialog, Downloaded, Nothing };
  struct Case {
    const char *name;
    bool auto_start;
    bool popup;
    bool listed_before;
    Outcome outcome;
  } cases[] = {
      {"offered in the dialog", false, false, false, Outcome::Dialog},
      {"dropped while a drop-down is open", false, true, false, Outcome::Nothing},
      {"offered although listed (the dialog tells)", false, false, true, Outcome::Dialog},
      {"added and downloaded at once", true, false, false, Outcome::Downloaded},
      {"added at once also while a drop-down is open", true, true, false, Outcome::Downloaded},
      {"not added twice", true, false, true, Outcome::Nothing},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    World w(c.auto_start, c.popup);
    const std::string link = w.server->url("/copied.zip");
    // Listed but not started, so the entry is there beforehand without any download running.
    if (c.listed_before) {
      eng::NewDownloadRequest r;
      r.url = link;
      r.start = false;
      eng::add_downloads(w.engine, r);
    }
    const std::size_t before = w.views().size();
    w.copy_after_first_poll(link);
    switch (c.outcome) {
    case Outcome::Dialog:
      ASSERT_TRUE(pump_until([&] { return w.dialog.shown(); }));
      EXPECT_EQ(w.dialog.address().toStdString(), link);
      EXPECT_EQ(w.views().size(), before);
      break;
    case Outcome::Downloaded: {
      // The cases that download begin with an empty list, so exactly one entry means that the link
      // was added once.
      ASSERT_TRUE(pump_until([&] {
        const auto v = w.views();
        return v.size() == 1 && v[0].status == eng::DownloadStatus::Completed;
      }));
      const auto v = w.views()[0];
      EXPECT_EQ(v.url, link);
      EXPECT_EQ(v.file_name, "copied.zip");
      // The two fallback texts differ, so two files that cannot be read do not count as equal.
      EXPECT_EQ(eng::sha256_file(w.dir / "saved/copied.zip").value_or("unreadable"),
                eng::sha256_file(w.dir / "web/copied.zip").value_or("missing"));
      EXPECT_FALSE(w.dialog.shown());
      EXPECT_GE(w.refreshes, 1);
      break;
    }
    case Outcome::Nothing:
      // Checked before the rest, since "nothing happened" would also hold if the watcher had not
      // looked yet.
      ASSERT_TRUE(w.seen());
      EXPECT_FALSE(w.dialog.shown());
      EXPECT_EQ(w.views().size(), before);
      break;
    }
  }
}

} // namespace
