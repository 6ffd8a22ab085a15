// The whole program on an X server, worked as a person would (the mouse on what the screen reads, the
// keyboard): a new queue from the side bar, named in the scheduler, three downloads from the local test
// server added to it through the batch dialog, one file at a time, started and stopped from the scheduler,
// then set to start at the next minute with Exit when done. The files arrive one after another, whole,
// and the program ends by itself with the list saved. Runs inside a private network namespace with a
// temporary home.

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include <QImage>

#include "private_network.h"
#include "program_setup.h"
#include "screen_text.h"
#include "test_processes.h"
#include "test_support.h"
#include "x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using yorv::app::test::file_digest;
using yorv::app::test::find_phrase;
using yorv::app::test::grab_screen;
using yorv::app::test::window_geometry;
using yorv::test::read_file;

namespace {

const std::string program = std::string(YORV_BINARY_DIR) + "/app/OxelDownload";

std::uint64_t blocks_of(const fs::path &folder, const std::string &name) {
  std::uint64_t sum = 0;
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (it->path().filename().string().starts_with(name) && ::stat(it->path().c_str(), &st) == 0)
      sum += static_cast<std::uint64_t>(st.st_blocks) * 512;
  }
  return sum;
}

// "HH:MM" of the next minute that leaves at least 40 s to set it up.
std::string next_minute() {
  std::time_t now = std::time(nullptr) + 60;
  std::tm local{};
  ::localtime_r(&now, &local);
  if (local.tm_sec > 20) {
    now += 60;
    ::localtime_r(&now, &local);
  }
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", local.tm_hour, local.tm_min);
  return text;
}

TEST(InnerSchedulerProgram, QueueStartsAtTheMinuteOneFileAtATimeAndExits) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const fs::path root = yorv::test::make_temp_dir("scheduler-program");
  const fs::path files = root / "files", saved = root / "saved", data = root / "data/Oxel/OxelDownload/data";
  for (const auto &d : {files, saved, data, root / "runtime"})
    fs::create_directories(d);
  fs::permissions(root / "runtime", fs::perms::owner_all);
  const std::vector<std::string> names = {"first.bin", "second.bin", "third.bin"};
  for (std::size_t i = 0; i < names.size(); ++i)
    std::ofstream(files / names[i], std::ios::binary)
        << yorv::test::pattern_bytes((3u << 20) / 2, static_cast<unsigned>(i + 3));
  const int api_port = yorv::test::free_port();
  std::ofstream(data / "settings.json")
      << yorv::app::test::quiet_settings(saved, api_port, "\"connections\": 1");
  yorv::test::FaultServer web(files, nullptr, yorv::app::test::shown_server_options());

  yorv::test::XvfbDisplay xvfb("1280x800x24");
  ASSERT_NE(xvfb.name(), "");
  const std::vector<std::string> env = yorv::app::test::program_env(root, xvfb.name());
  yorv::test::ChildProcess app(
      {"/bin/sh", "-c", "exec '" + program + "' >'" + (root / "app.log").string() + "' 2>&1"}, false, env);
  ASSERT_TRUE(yorv::test::wait_for_port(api_port, 60s)) << read_file(root / "app.log");

  const auto xdotool = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "/usr/bin/xdotool");
    yorv::test::ChildProcess(args, false, env).wait();
  };
  // Where the screen shows `phrase` inside the window titled `title` (in its lower part when `bottom`), once
  // it shows it.
  const auto locate = [&](const std::string &title, const std::string &phrase, bool bottom) {
    std::optional<QPoint> at;
    const bool seen = yorv::test::wait_until(
        [&] {
          const std::string id = yorv::test::visible_window_id(title, env);
          auto area = window_geometry(title, env);
          if (id.empty() || !area)
            return false;
          if (bottom)
            area->setTop(area->bottom() - 70);
          xdotool({"windowraise", id});
          const auto box = find_phrase(grab_screen(root / "shot.png", env), *area, phrase, root / "read.png");
          if (box)
            at = box->center();
          return at.has_value();
        },
        30s, 200ms);
    EXPECT_TRUE(seen) << "no \"" << phrase << "\" in " << title;
    return at;
  };
  const auto click_at = [&](QPoint at) {
    xdotool({"mousemove", std::to_string(at.x()), std::to_string(at.y()), "click", "1"});
  };
  const auto click_on = [&](const std::string &title, const std::string &phrase, bool bottom = false) {
    const auto at = locate(title, phrase, bottom);
    if (at)
      click_at(*at);
    return at.has_value();
  };
  const auto list = [&] {
    std::string text = read_file(data / "downloads.json");
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
  };
  const auto settings = [&] {
    std::string text = read_file(data / "settings.json");
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n'; });
    return text;
  };

  // A new queue from the side bar's "New queue": the scheduler opens on it; it is named and applied.
  const auto queue_named = [&] { return settings().find("\"name\":\"Evening\"") != std::string::npos; };
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        // A click the busy window took makes the queue at once; only a lost one is repeated.
        if (settings().find("\"id\":2,") == std::string::npos && !click_on("^Yorv Download$", "New queue"))
          return false;
        return yorv::test::wait_until([&] { return window_geometry("^Scheduler$", env).has_value(); }, 10s,
                                      100ms);
      },
      60s, 100ms));
  // The bottom row: Start now, Stop, Apply and Close, buttons of one width 8 px apart (the toolkit's
  // standard width fits each text), so the others are found from Start now at once.
  const auto start_button = locate("^Scheduler$", "Start now", true);
  ASSERT_TRUE(start_button);
  const auto button = [&](int place) { return *start_button + QPoint(108 * place, 0); };
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        // The name field lies right of its caption.
        const auto caption = locate("^Scheduler$", "Queue name", false);
        if (!caption)
          return false;
        click_at(*caption + QPoint(140, 0));
        xdotool({"key", "--delay", "60", "ctrl+a", "BackSpace"});
        xdotool({"type", "--delay", "60", "Evening"});
        click_at(button(2));
        return yorv::test::wait_until(queue_named, 5s, 100ms);
      },
      60s, 100ms))
      << settings();
  const std::string made = settings();
  ASSERT_NE(made.find("\"id\":2,\"name\":\"Evening\",\"max_parallel\":1"), std::string::npos) << made;

  // Three downloads into it through "Add Batch": the dialog offers the queue chosen in the side bar; the
  // queue is not started.
  const auto in_list = [&] {
    const std::string text = list();
    std::size_t found = 0;
    for (const auto &name : names)
      found += text.find(name) != std::string::npos;
    return found;
  };
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        if (!window_geometry("^Add batch download$", env) && !click_on("^Yorv Download$", "Add Batch"))
          return false;
        return yorv::test::wait_until(
            [&] { return window_geometry("^Add batch download$", env).has_value(); }, 10s, 100ms);
      },
      60s, 100ms));
  ASSERT_TRUE(locate("^Add batch download$", "Evening", false));
  const auto hint = locate("^Add batch download$", "Paste the links,", false);
  ASSERT_TRUE(hint);
  click_at(*hint + QPoint(0, 80));
  for (const auto &name : names) {
    xdotool({"type", "--delay", "40", web.url("/" + name + "?throttle=120000")});
    xdotool({"key", "Return"});
  }
  ASSERT_TRUE(click_on("^Add batch download$", "Start the queue now"));
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        // Add is left of Cancel, both of the standard width 8 px apart (its light text on the accent
        // colour reads badly).
        if (window_geometry("^Add batch download$", env)) {
          const auto cancel = locate("^Add batch download$", "Cancel", true);
          if (!cancel)
            return false;
          click_at(*cancel - QPoint(108, 0));
        }
        return yorv::test::wait_until([&] { return in_list() == names.size(); }, 10s, 100ms);
      },
      60s, 100ms))
      << list() << "\n"
      << read_file(root / "app.log");
  {
    const std::string text = list();
    std::size_t in_queue = 0;
    for (auto at = text.find("\"queue\":2,"); at != std::string::npos; at = text.find("\"queue\":2,", at + 1))
      ++in_queue;
    EXPECT_EQ(in_queue, names.size()) << text;
    EXPECT_EQ(text.find("\"status\":\"Downloading\""), std::string::npos) << text;
  }

  // Back to the scheduler from the toolbar.
  ASSERT_TRUE(click_on("^Yorv Download$", "Scheduler"));
  ASSERT_TRUE(locate("^Scheduler$", "Evening", false));

  // Start now runs the first file; Stop stops it.
  // A click that a busy machine's window has not yet taken is lost, and for a short while after its start
  // the main window keeps itself above the others: the queue is chosen and started again until the file
  // grows (Start now on a running or an empty queue changes nothing).
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        if (!click_on("^Scheduler$", "Evening"))
          return false;
        click_at(button(0));
        return yorv::test::wait_until([&] { return blocks_of(saved, "first.bin") > 0; }, 10s, 50ms);
      },
      60s, 50ms))
      << list();
  const auto stopped = [&] {
    return list().find("\"status\":\"Downloading\"") == std::string::npos &&
           list().find("\"status\":\"Queued\"") == std::string::npos;
  };
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        click_at(button(1));
        return yorv::test::wait_until(stopped, 10s, 100ms);
      },
      60s, 100ms))
      << list();
  std::this_thread::sleep_for(500ms);
  const std::uint64_t stopped_at = blocks_of(saved, "first.bin");
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(blocks_of(saved, "first.bin"), stopped_at);
  EXPECT_EQ(blocks_of(saved, "second.bin"), 0u);

  // Start at the next minute, Exit when done, Apply.
  const std::string start = next_minute();
  ASSERT_TRUE(click_on("^Scheduler$", "Start the queue automatically"));
  ASSERT_TRUE(click_on("^Scheduler$", "02:00"));
  xdotool({"key", "--delay", "60", "ctrl+a", "BackSpace"});
  xdotool({"type", "--delay", "60", start});
  ASSERT_TRUE(click_on("^Scheduler$", "Do nothing"));
  xdotool({"key", "--delay", "150", "Down", "Return"});
  const auto applied = [&] {
    const std::string s = settings();
    return s.find("\"start_enabled\":true") != std::string::npos &&
           s.find("\"start_time\":\"" + start + "\"") != std::string::npos &&
           s.find("\"after_done\":\"Exit\"") != std::string::npos;
  };
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        click_at(button(2));
        return yorv::test::wait_until(applied, 5s, 100ms);
      },
      30s, 100ms))
      << settings() << "\n"
      << read_file(root / "app.log");

  // When the minute comes the files run one after another: a file starts only once the one before is
  // whole; then the program ends by itself.
  std::map<std::string, std::chrono::steady_clock::time_point> started, whole;
  const auto full = (3u << 20) / 2;
  int exit_status = -1;
  const bool ended = yorv::test::wait_until(
      [&] {
        const auto now = std::chrono::steady_clock::now();
        for (const auto &name : names) {
          std::error_code ec;
          if (!started.count(name) && blocks_of(saved, name) > (name == "first.bin" ? stopped_at : 0))
            started[name] = now;
          if (!whole.count(name) && fs::file_size(saved / name, ec) == full && !ec)
            whole[name] = now;
        }
        int status = 0;
        if (::waitpid(app.pid(), &status, WNOHANG) != app.pid())
          return false;
        exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return true;
      },
      240s, 20ms);
  ASSERT_TRUE(ended) << list() << "\n" << read_file(root / "app.log");
  EXPECT_EQ(exit_status, 0) << read_file(root / "app.log");
  for (const auto &name : names)
    EXPECT_EQ(file_digest(saved / name), file_digest(files / name)) << name;
  ASSERT_TRUE(whole.count("first.bin") && started.count("second.bin") && started.count("third.bin"));
  EXPECT_GE(started["second.bin"], whole["first.bin"]);
  EXPECT_GE(started["third.bin"], whole["second.bin"]);
  // The list was saved on the way out: all three complete.
  const std::string saved_list = list();
  std::size_t completed = 0;
  for (auto at = saved_list.find("\"status\":\"Completed\""); at != std::string::npos;
       at = saved_list.find("\"status\":\"Completed\"", at + 1))
    ++completed;
  EXPECT_EQ(completed, 3u) << saved_list;
  xvfb.stop();
  fs::remove_all(root);
}

TEST(SchedulerProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network("InnerSchedulerProgram.*",
                                               {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/tesseract"});
}

} // namespace
