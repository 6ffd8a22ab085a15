// The whole program under Xvfb with a window manager, driven by real mouse and keys: the batch dialog from
// the toolbar takes an address with a pattern, a run of five numbers and a wildcard width, the second
// queue, and Enter; the five files arrive whole, in that queue. The playlist dialog from the toolbar
// lists three videos from a stand-in video tool, one is unchecked, and Download fetches the other two.
// Runs inside a private network namespace with a temporary home.

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "desktop_session.h"
#include "private_network.h"
#include "program_setup.h"
#include "test_processes.h"
#include "test_support.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using yorv::app::test::any_line_has;
using yorv::app::test::desktop_wait;
using yorv::app::test::DesktopSession;
using yorv::app::test::file_digest;
using yorv::app::test::files_named;
using yorv::app::test::joined;

// The record of the download whose address ends with `tail` in the list file, braces and all. A record
// saved while its download ran holds its segments, and every record its headers, in braces of their own.
std::string record_of(const std::string &list, const std::string &tail) {
  const auto at = list.find(tail + "\"");
  if (at == std::string::npos)
    return {};
  const auto begin = list.rfind('{', at);
  int depth = 0;
  for (auto i = begin; i < list.size(); ++i) {
    if (list[i] == '{')
      ++depth;
    else if (list[i] == '}' && --depth == 0)
      return list.substr(begin, i + 1 - begin);
  }
  return list.substr(begin);
}

std::string base_settings(const fs::path &saved, int api_port) {
  return yorv::app::test::quiet_settings(
      saved, api_port,
      "\"theme\": 0, \"language\": \"en\", \"sounds_on\": false, \"max_active\": 8, "
      "\"queues\": [{\"id\": 1, \"name\": \"Main download queue\", \"max_parallel\": 4, \"folder\": null}, "
      "{\"id\": 2, \"name\": \"Pictures\", \"max_parallel\": 8, \"folder\": null}]");
}

TEST(InnerBatchPlaylistProgram, PatternOfFiveIntoTheChosenQueue) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const yorv::test::TempDir temp("batch-program");
  const fs::path &root = temp.path;
  const fs::path files = root / "files", saved = root / "saved";
  fs::create_directories(files);
  // Eight to twelve with a width of two: f08 .. f12; f8.bin would be another file, which the server lacks.
  std::vector<std::string> names;
  for (int i = 8; i <= 12; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.bin", i);
    names.push_back(name);
    std::ofstream(files / name, std::ios::binary) << yorv::test::pattern_bytes(20000 + i * 97, i);
  }
  yorv::test::FaultServer web(files, nullptr, yorv::app::test::shown_server_options());
  const int api_port = yorv::test::free_port();
  DesktopSession desk(root, fs::path(YORV_BINARY_DIR) / "batch_program_shots",
                      base_settings(saved, api_port));
  ASSERT_TRUE(desk.has_display());
  ASSERT_TRUE(desk.start()) << "no main window with the keyboard";

  const std::string batch = desk.open_from_toolbar("Add Batch", "^Add batch download$");
  ASSERT_FALSE(batch.empty());
  ASSERT_TRUE(desk.bring_up(batch));
  ASSERT_TRUE(desk.click_text(batch, "Address with a pattern"));
  // The address field lies under the two lines that explain it.
  const auto example = desk.wait_text(batch, "for example");
  ASSERT_TRUE(example);
  std::vector<std::string> preview;
  const auto type_into = [&](const QPoint &at, const std::string &text) {
    desk.click(batch, at.x(), at.y());
    desk.key("ctrl+a");
    desk.type(text);
  };
  const auto from = desk.wait_text(batch, "From");
  ASSERT_TRUE(from);
  // The address under its explanation; From, To and the width one after another with Tab. A key lost
  // on a busy machine shows in the preview: the fields are typed again until it lists the five.
  const auto set_fields = [&] {
    type_into(QPoint(example->left() + 100, example->bottom() + 40), web.url("/f*.bin"));
    desk.click(batch, from->right() + 40, from->center().y());
    for (const char *value : {"8", "12", "2"}) {
      desk.key("ctrl+a");
      desk.type(value);
      desk.key("Tab");
    }
  };
  EXPECT_TRUE(yorv::test::wait_until(
      [&] {
        set_fields();
        return yorv::test::wait_until(
            [&] {
              preview = desk.read_window(batch, "batch-preview");
              return any_line_has(preview, "5 files") && any_line_has(preview, "08.bin");
            },
            5s, 300ms);
      },
      desktop_wait, 100ms))
      << joined(preview);
  // The second queue from the queue box.
  ASSERT_TRUE(desk.click_text(batch, "Main download queue"));
  ASSERT_TRUE(desk.wait_text(batch, "Pictures"));
  desk.key("Down");
  desk.key("Return");
  ASSERT_TRUE(yorv::test::wait_until(
      [&] { return !desk.find_text(batch, "Main download queue") && desk.find_text(batch, "Pictures"); },
      desktop_wait, 200ms));
  desk.screenshot("batch-ready");
  desk.key("Return");
  ASSERT_TRUE(desk.wait_gone("^Add batch download$"));

  const auto all_whole = [&] {
    for (const auto &name : names)
      if (file_digest(saved / name) != file_digest(files / name))
        return false;
    return true;
  };
  ASSERT_TRUE(yorv::test::wait_until(all_whole, desktop_wait, 200ms)) << desk.downloads();
  const std::string list = desk.downloads();
  for (const auto &name : names) {
    const std::string record = record_of(list, "/" + name);
    EXPECT_TRUE(std::regex_search(record, std::regex("\"queue\"\\s*:\\s*2\\b"))) << name << "\n" << list;
  }
  EXPECT_TRUE(files_named(saved, std::regex("f[0-9]\\.bin")).empty());
}

TEST(InnerBatchPlaylistProgram, TwoOfThreeVideosOfAPlaylist) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  const yorv::test::TempDir temp("playlist-program");
  const fs::path &root = temp.path;
  const fs::path files = root / "files", saved = root / "saved";
  fs::create_directories(files);
  for (int i = 1; i <= 3; ++i)
    std::ofstream(files / ("v" + std::to_string(i) + ".mp4"), std::ios::binary)
        << yorv::test::pattern_bytes(40000 + i * 7, 20 + i);
  yorv::test::FaultServer web(files, nullptr, yorv::app::test::shown_server_options());
  const int api_port = yorv::test::free_port();
  DesktopSession desk(root, fs::path(YORV_BINARY_DIR) / "playlist_program_shots",
                      base_settings(saved, api_port));
  // The stand-in video tool: a playlist of three videos, and each video read as one file of the server.
  const fs::path tools = desk.data() / "tools";
  fs::create_directories(tools);
  const std::string base = web.url("");
  std::ofstream(tools / "yt-dlp")
      << "#!/usr/bin/python3\n"
         "import json, sys\n"
         "address = sys.argv[-1]\n"
         "if 'list=' in address:\n"
         "    print(json.dumps({'_type': 'playlist', 'title': 'Trip', 'entries': [\n"
         "        {'url': '"
      << base << "/watch/v1', 'title': 'Day one', 'duration': 65},\n        {'url': '" << base
      << "/watch/v2', 'title': 'Harbour', 'duration': 3725},\n        {'url': '" << base
      << "/watch/v3', 'title': 'Night', 'duration': 12}]}))\n"
         "    sys.exit(0)\n"
         "n = address.rsplit('v', 1)[-1]\n"
         "print(json.dumps({'title': 'video ' + n, 'webpage_url': address, 'ext': 'mp4',\n"
         "    'formats': [{'format_id': '18', 'url': '"
      << base
      << "/v' + n + '.mp4', 'ext': 'mp4', 'vcodec': 'avc1', 'acodec': 'mp4a', 'height': 360, "
         "'width': 640}]}))\n";
  fs::permissions(tools / "yt-dlp", fs::perms::owner_all);
  ASSERT_TRUE(desk.has_display());
  ASSERT_TRUE(desk.start()) << "no main window with the keyboard";

  const std::string dialog = desk.open_from_toolbar("Playlist", "^Download a playlist$");
  ASSERT_FALSE(dialog.empty());
  ASSERT_TRUE(desk.bring_up(dialog));
  const auto caption = desk.wait_text(dialog, "Paste the address of a playlist:");
  ASSERT_TRUE(caption);
  // The address field lies under its caption; Enter in it gets the videos. A key a busy machine loses
  // leaves the list empty: the address is typed again until the videos show.
  std::vector<std::string> seen;
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        if (!desk.bring_up(dialog))
          return false;
        desk.click(dialog, caption->left() + 60, caption->bottom() + 24);
        desk.key("ctrl+a");
        desk.type(base + "/playlist?list=trip");
        desk.key("Return");
        return yorv::test::wait_until(
            [&] {
              seen = desk.read_window(dialog, "playlist-rows");
              return any_line_has(seen, "Day one") && any_line_has(seen, "Harbour") &&
                     any_line_has(seen, "Night");
            },
            15s, 300ms);
      },
      desktop_wait, 100ms))
      << joined(seen);
  // A click on a row turns its box off: "Night" is left out.
  ASSERT_TRUE(desk.click_text(dialog, "Night"));
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        seen = desk.read_window(dialog, "playlist-checked");
        return any_line_has(seen, "2 of 3 videos checked");
      },
      desktop_wait, 300ms))
      << joined(seen);
  // Download is left of Close, both of the standard width 8 px apart (its light text on the accent colour
  // reads badly).
  ASSERT_TRUE(desk.click_text(dialog, "Close", QPoint(-108, 0)));
  ASSERT_TRUE(desk.wait_gone("^Download a playlist$"));

  const auto videos = [&] { return files_named(saved, std::regex(".*\\.mp4")); };
  const auto wanted = [&] {
    const auto found = videos();
    if (found.size() != 2)
      return false;
    std::set<std::string> sums;
    for (const auto &p : found)
      sums.insert(file_digest(p));
    return sums == std::set<std::string>{file_digest(files / "v1.mp4"), file_digest(files / "v2.mp4")};
  };
  ASSERT_TRUE(yorv::test::wait_until(wanted, desktop_wait, 200ms)) << desk.downloads();
  // The list holds the two checked videos, and the third was never added.
  ASSERT_TRUE(yorv::test::wait_until(
      [&] {
        const std::string list = desk.downloads();
        return list.find("/watch/v1") != std::string::npos && list.find("/watch/v2") != std::string::npos;
      },
      desktop_wait, 100ms))
      << desk.downloads();
  EXPECT_EQ(desk.downloads().find("/watch/v3"), std::string::npos) << desk.downloads();
}

const std::vector<std::string> desktop_tools = {"/usr/bin/Xvfb", "/usr/bin/openbox", "/usr/bin/xdotool",
                                                "/usr/bin/tesseract", "/usr/bin/python3"};

TEST(BatchProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network("InnerBatchPlaylistProgram.PatternOfFiveIntoTheChosenQueue",
                                               desktop_tools);
}

TEST(PlaylistProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network("InnerBatchPlaylistProgram.TwoOfThreeVideosOfAPlaylist",
                                               desktop_tools);
}

} // namespace
