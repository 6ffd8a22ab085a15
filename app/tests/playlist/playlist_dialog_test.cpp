// The playlist dialog's rules on tables (lengths, qualities, queue names, number widths, file names from
// hostile titles) and its controller over the view object with a real engine and a stand-in listing: the
// listing off the UI thread, a late older answer dropped, checking rows, and what Download adds.
#include "playlist_dialog.h"

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include <gtest/gtest.h>

#include "engine_in_folder.h"
#include "event_pump.h"
#include "filename.h"
#include "i18n.h"
#include "queue_ops.h"
#include "runtime.h"
#include "settings.h"
#include "settings_ops.h"
#include "state_ops.h"
#include "test_support.h"
#include "work_files.h"

using namespace yorv::app;
namespace eng = yorv::engine;
namespace fs = std::filesystem;

using yorv::app::test::core_application;
using yorv::app::test::pump_until;

TEST(PlaylistRules, LengthsQualitiesWidths) {
  // Zero seconds gives an empty text, not "0:00". Hours show from 3600 on and do not wrap at a
  // day: 108061 seconds is 30 hours, 1 minute and 1 second.
  struct Length {
    std::uint64_t seconds;
    const char *text;
  } lengths[] = {{0, ""},
                 {5, "0:05"},
                 {65, "1:05"},
                 {3599, "59:59"},
                 {3600, "1:00:00"},
                 {3725, "1:02:05"},
                 {36000 * 3 + 61, "30:01:01"}};
  for (const auto &c : lengths)
    EXPECT_EQ(playlist_length_text(c.seconds), c.text) << c.seconds;

  // An index outside the list falls to the nearest end: -4 acts as 0 (best) and 9 as 5 (audio).
  // Audio is the one choice that changes the extension.
  struct Quality {
    int index;
    const char *pick, *ext;
  } qualities[] = {{-4, "best", "mp4"}, {0, "best", "mp4"}, {1, "1080", "mp4"},  {2, "720", "mp4"},
                   {3, "480", "mp4"},   {4, "360", "mp4"},  {5, "audio", "m4a"}, {9, "audio", "m4a"}};
  for (const auto &c : qualities) {
    EXPECT_EQ(playlist_quality(c.index).pick, c.pick) << c.index;
    EXPECT_EQ(playlist_quality(c.index).extension, c.ext) << c.index;
  }

  // The width is the digit count of the number of checked videos, but at least 2: 9 gives 2, 99
  // gives 2, 100 gives 3.
  struct Width {
    std::size_t checked;
    int width;
  } widths[] = {{1, 2}, {9, 2}, {10, 2}, {99, 2}, {100, 3}, {1000, 4}};
  for (const auto &c : widths)
    EXPECT_EQ(playlist_number_width(c.checked), c.width) << c.checked;
}

TEST(PlaylistRules, QueueNames) {
  // Seventy letters of two bytes each. Cut to 60 letters they take 120 bytes, so a limit counted
  // in bytes would fail here.
  const std::string arabic60 = [] {
    std::string s;
    for (int i = 0; i < 70; ++i)
      s += "ب"; // two bytes each
    return s;
  }();
  // Blank titles become "Playlist" and outer spaces go. The limit is 60 whole characters: 59
  // letters and two emoji keep one emoji, although each emoji takes four bytes in UTF-8.
  struct Case {
    std::string title, name;
  } cases[] = {
      {"", "Playlist"},
      {"   ", "Playlist"},
      {"  My list  ", "My list"},
      {std::string(61, 'x'), std::string(60, 'x')},
      {arabic60, arabic60.substr(0, 120)},
      {std::string(59, 'x') + "😀😀", std::string(59, 'x') + "😀"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(playlist_queue_name(c.title), c.name) << c.title;
}

TEST(PlaylistRules, HostileTitlesEndAsFilesInsideTheFolder) {
  const fs::path folder = "/videos/list";
  // U+202E makes the text after it display from right to left, so this name would look as if it
  // ended in "exe.png".
  const std::string bidi = "evil\u202Egnp.exe";
  struct Case {
    std::string title;
    bool numbered;
  } cases[] = {{"..", false},
               {"..", true},
               {".", false},
               {"a/b", false},
               {"../../etc/x", true},
               {std::string(300, 'n'), true},
               {std::string(300, 'n'), false},
               {bidi, false},
               {"", false},
               {"", true},
               {"trailing... ", false},
               {"tab\tand\nline", true}};
  for (const auto &c : cases) {
    // Number "7" at width 3 has to come out as "007 - " when numbering is on.
    const std::string name = playlist_file_name(c.title, "7", c.numbered, 3, "mp4");
    SCOPED_TRACE(c.title + " -> " + name);
    EXPECT_TRUE(eng::name_stays_in_folder(name));
    // A ".." or a slash left in the name would give another parent once the path is normalised.
    EXPECT_EQ((folder / name).lexically_normal().parent_path(), folder);
    // Common file systems allow 255 bytes for a name. The 300-letter titles must be cut so that
    // the number and the extension still fit.
    EXPECT_LE(name.size(), 255u);
    EXPECT_TRUE(name.ends_with(".mp4"));
    EXPECT_EQ(name.find("\u202E"), std::string::npos);
    EXPECT_EQ(name.find('/'), std::string::npos);
    // Spaces at the end of a title have to go before the extension is added, as with "trailing...
    // ".
    EXPECT_FALSE(name.ends_with(" .mp4"));
    if (c.numbered) {
      EXPECT_TRUE(name.starts_with("007 - "));
    }
  }
  // The width is a minimum: "3" is padded to "03", while "123" keeps its three digits at width 2.
  EXPECT_EQ(playlist_file_name("Song", "3", true, 2, "m4a"), "03 - Song.m4a");
  EXPECT_EQ(playlist_file_name("Song", "3", false, 2, "mp4"), "Song.mp4");
  EXPECT_EQ(playlist_file_name("Song", "123", true, 2, "mp4"), "123 - Song.mp4");

  // The folder from the playlist's title stays inside the Video folder.
  for (const std::string &title :
       std::vector<std::string>{"..", ".", "a/b", "../..", std::string(300, 'p'), std::string(), bidi}) {
    const fs::path f = playlist_folder(folder, title);
    SCOPED_TRACE(title + " -> " + f.string());
    // A title of ".." used as it stands would normalise to a path above the Video folder and fail
    // here.
    EXPECT_EQ(f.lexically_normal().parent_path(), folder);
    EXPECT_LE(f.filename().string().size(), 255u);
  }
}

namespace {

// A stand-in listing: each address waits until the test lets it answer.
struct Lister {
  std::mutex mutex;
  std::condition_variable cv;
  // An address needs its entry here before it is released: list() reads it with at(), which throws
  // for a missing key.
  std::map<std::string, eng::Result<eng::PlaylistListing>> answers;
  std::vector<std::string> asked;
  std::set<std::string> released;

  // Runs on the listing's thread. It notes the address, then blocks until that address is
  // released. The wait gives up the mutex, so several listings can be held at once while the test
  // still calls release() and asked_count().
  eng::Result<eng::PlaylistListing> list(const std::string &address) {
    std::unique_lock lock(mutex);
    asked.push_back(address);
    cv.notify_all();
    cv.wait(lock, [&] { return released.count(address) > 0; });
    return answers.at(address);
  }
  // The address stays released, so a call that comes before list() has begun to wait is not lost.
  // It wakes all waiters, since they share one condition variable and each checks for its own
  // address.
  void release(const std::string &address) {
    std::lock_guard lock(mutex);
    released.insert(address);
    cv.notify_all();
  }
  // Polled by the tests to learn that a listing has really reached list() on its thread.
  std::size_t asked_count() {
    std::lock_guard lock(mutex);
    return asked.size();
  }
};

// Video i lasts i * 65 seconds, so the second one has 130 and shows as "2:10". The prefix goes
// into addresses and titles, which lets a test tell the rows of two listings apart.
eng::PlaylistListing listing(const std::string &title, int count, const std::string &prefix = "v") {
  eng::PlaylistListing l;
  l.title = title;
  for (int i = 1; i <= count; ++i)
    l.videos.push_back({"https://127.0.0.1:9/watch?v=" + prefix + std::to_string(i),
                        prefix + " title " + std::to_string(i), static_cast<std::uint64_t>(i * 65)});
  return l;
}

// Joins a real engine and view to a controller whose ports are lambdas over the fixture's members.
// A test writes the view's properties and emits its signals as the QML would, then reads what the
// controller wrote back. Listings answer from another thread through the event loop, so a test has
// to pump before it looks at their result.
class PlaylistDialogTest : public yorv::app::test::EngineInFolder {
protected:
  void SetUp() override {
    core_application();
    set_active_language("en");
    ASSERT_NO_FATAL_FAILURE(start_engine("playlist-dialog"));
    ASSERT_NO_FATAL_FAILURE(save_into(dir / "downloads"));
    PlaylistPorts p;
    // The lambda reaches the lister through the fixture, so a listing that is still blocked needs
    // the fixture alive; TearDown releases them for that reason.
    p.list = [this](const std::string &a) { return lister->list(a); };
    p.clipboard_text = [this] { return clipboard; };
    p.choose_folder = [this] { return chosen; };
    p.write_sidebar_key = [this](const std::string &k) { sidebar.push_back(k); };
    p.request_refresh = [this] { ++refreshes; };
    controller = std::make_unique<PlaylistController>(view, engine, std::move(p));
  }
  void TearDown() override {
    // Every listing thread answers before the test's objects go.
    for (const auto &[address, answer] : lister->answers)
      lister->release(address);
    // The condition is never true, so this simply runs the event loop for 50 ms and lets late
    // answers arrive while the controller still exists.
    pump_until([] { return false; }, std::chrono::milliseconds(50));
    // The controller was given the view and the engine, so it goes before the base class takes the
    // engine down.
    controller.reset();
    EngineInFolder::TearDown();
  }

  // Lists `address` to the end.
  void list_now(const std::string &address, eng::Result<eng::PlaylistListing> answer) {
    // The answer is stored before the signal, because the listing's thread looks it up as soon as
    // it is released.
    lister->answers.insert_or_assign(address, std::move(answer));
    view.write_address(QString::fromStdString(address));
    emit view.get_videos();
    // This may run before the thread has asked; the lister remembers the release.
    lister->release(address);
    // Loading ends for failures and empty lists too, so this helper serves those cases as well.
    // Callers wrap it in ASSERT_NO_FATAL_FAILURE, since an ASSERT here would not stop them.
    ASSERT_TRUE(pump_until([&] { return !view.loading(); }));
  }

  // Sorted by id, so that the tests can compare the downloads in the order they were added.
  std::vector<eng::DownloadView> downloads() {
    auto all = eng::list_download_views(*engine);
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return all;
  }

  std::shared_ptr<Lister> lister = std::make_shared<Lister>();
  std::string clipboard, chosen;
  std::vector<std::string> sidebar;
  int refreshes = 0;
  // Declared before the controller, so that it is destroyed after it.
  PlaylistDialog view;
  std::unique_ptr<PlaylistController> controller;
};

} // namespace

TEST_F(PlaylistDialogTest, OpeningTakesAPlaylistAddressFromTheClipboard) {
  EXPECT_EQ(view.checked_text(), "0 of 0 videos checked");
  // The cases run in order on one view, and the address carries over. A playlist or channel
  // address is taken, with outer spaces removed; a single video or an empty clipboard leaves the
  // address from the case before.
  struct Case {
    const char *clipboard, *address;
  } cases[] = {
      {"  https://h/playlist?list=PL1  ", "https://h/playlist?list=PL1"},
      {"https://h/watch?v=single", "https://h/playlist?list=PL1"},
      {"https://h/@channel", "https://h/@channel"},
      {"", "https://h/@channel"},
  };
  for (const auto &c : cases) {
    clipboard = c.clipboard;
    view.write_error_text("old");
    controller->open();
    EXPECT_TRUE(view.shown());
    EXPECT_EQ(view.address(), c.address);
    EXPECT_EQ(view.error_text(), "");
    // Closed again so that the next open() is a fresh one and reads the clipboard.
    emit view.close_dialog();
  }
  // A shown dialog is only raised.
  controller->open();
  view.write_error_text("kept");
  // A fresh open would take this address, so the unchanged one below shows that the clipboard was
  // not read.
  clipboard = "https://h/playlist?list=other";
  controller->open();
  EXPECT_EQ(view.error_text(), "kept");
  EXPECT_EQ(view.address(), "https://h/@channel");
}

TEST_F(PlaylistDialogTest, ListingRowsAndFailures) {
  for (const char *bad : {"", "   ", "ftp://h/list", "HTTPS://h/playlist?list=1"}) {
    view.write_address(bad);
    emit view.get_videos();
    EXPECT_EQ(view.error_text(), "Paste the playlist address (https://…/playlist?list=…)");
    EXPECT_FALSE(view.loading());
    EXPECT_EQ(view.status_text(), "");
  }
  // A refused address never gets as far as the listing port.
  EXPECT_EQ(lister->asked_count(), 0u);

  // Off the UI thread: the dialog says it is listing until the answer comes through the event loop.
  lister->answers.insert_or_assign("https://h/p1", listing("First list", 3));
  view.write_address(" https://h/p1 ");
  emit view.get_videos();
  EXPECT_EQ(view.error_text(), "");
  EXPECT_TRUE(view.loading());
  EXPECT_EQ(view.status_text(), "Getting the list of videos… (a few seconds)");
  // The lister holds the answer back until the release below, so the loading state above cannot
  // end early.
  ASSERT_TRUE(pump_until([&] { return lister->asked_count() == 1; }));
  EXPECT_EQ(lister->asked.back(), "https://h/p1");
  lister->release("https://h/p1");
  ASSERT_TRUE(pump_until([&] { return !view.loading(); }));
  EXPECT_EQ(view.status_text(), "3 videos");
  EXPECT_EQ(view.playlist_title(), "First list");
  EXPECT_EQ(view.checked_text(), "3 of 3 videos checked");
  const fs::path video_base = eng::category_save_dir(eng::engine_settings(*engine), "Video");
  // The proposed folder is the Video category's folder with the playlist's title under it.
  EXPECT_EQ(view.save_folder().toStdString(), (video_base / "First list").string());
  const auto &rows = view.videos().rows();
  ASSERT_EQ(rows.size(), 3u);
  // The row type is shared with other grabbed links: here text holds the place in the playlist,
  // counted from 1, and ext holds the length.
  EXPECT_EQ(rows[1].text, "2");
  EXPECT_EQ(rows[1].ext, "2:10");
  EXPECT_EQ(rows[1].kind, "video");
  EXPECT_EQ(rows[1].name, "v title 2");
  EXPECT_EQ(rows[1].url, "https://127.0.0.1:9/watch?v=v2");
  EXPECT_TRUE(rows[1].checked);

  // A failure or an empty list keeps the rows; only the status changes.
  ASSERT_NO_FATAL_FAILURE(list_now("https://h/broken", eng::fail("the tool said no")));
  EXPECT_EQ(view.status_text(), "Could not get the list: the tool said no");
  // An empty list is a successful answer, so it has its own message, and its title "Empty" is not
  // taken over.
  ASSERT_NO_FATAL_FAILURE(list_now("https://h/empty", listing("Empty", 0)));
  EXPECT_EQ(view.status_text(), "No videos were found at this address.");
  EXPECT_EQ(view.videos().rows().size(), 3u);
  EXPECT_EQ(view.playlist_title(), "First list");
}

TEST_F(PlaylistDialogTest, ALateOlderListingIsDropped) {
  lister->answers.insert_or_assign("https://h/old", listing("Old", 5, "old"));
  lister->answers.insert_or_assign("https://h/new", listing("New", 2, "new"));
  view.write_address("https://h/old");
  emit view.get_videos();
  // Each listing is seen to have started before the next step, so that both are waiting at the
  // same time.
  ASSERT_TRUE(pump_until([&] { return lister->asked_count() == 1; }));
  view.write_address("https://h/new");
  // A new request is accepted while one is still loading, and from here on only its answer counts.
  emit view.get_videos();
  ASSERT_TRUE(pump_until([&] { return lister->asked_count() == 2; }));
  lister->release("https://h/new");
  // The newer answer ends the loading although the older listing is still blocked.
  ASSERT_TRUE(pump_until([&] { return !view.loading(); }));
  EXPECT_EQ(view.playlist_title(), "New");
  // The older answer comes last and changes nothing.
  lister->release("https://h/old");
  // A dropped answer gives no signal to wait for, so the loop runs for a fixed 300 ms to let it
  // arrive.
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(view.playlist_title(), "New");
  // The old list has five videos, so two rows show that it was not taken over.
  ASSERT_EQ(view.videos().rows().size(), 2u);
  EXPECT_EQ(view.videos().rows()[0].url, "https://127.0.0.1:9/watch?v=new1");
  EXPECT_EQ(view.status_text(), "2 videos");
  EXPECT_FALSE(view.loading());
}

TEST_F(PlaylistDialogTest, CheckingChangesOnlyTheRowsThatChange) {
  ASSERT_NO_FATAL_FAILURE(list_now("https://h/p", listing("L", 3)));
  int changed = 0, reset = 0;
  // Counts the signals, one for each changed row; rows that keep their state must not add to it.
  QObject::connect(&view.videos(), &QAbstractItemModel::dataChanged, [&] { ++changed; });
  QObject::connect(&view.videos(), &QAbstractItemModel::modelReset, [&] { ++reset; });
  emit view.toggle_video(1);
  EXPECT_EQ(view.checked_text(), "2 of 3 videos checked");
  EXPECT_EQ(changed, 1);
  // The rows are 0 to 2, so 3 is just past the end and -1 before the start; both are ignored.
  emit view.toggle_video(3);
  emit view.toggle_video(-1);
  EXPECT_EQ(view.checked_text(), "2 of 3 videos checked");
  emit view.set_all_checked(false);
  EXPECT_EQ(view.checked_text(), "0 of 3 videos checked");
  EXPECT_EQ(changed, 3) << "rows 0 and 2 changed; row 1 was off already";
  emit view.set_all_checked(true);
  EXPECT_EQ(view.checked_text(), "3 of 3 videos checked");
  // A reset would make an attached list view build its rows anew, so checking has to go through
  // dataChanged alone.
  EXPECT_EQ(reset, 0);
}

TEST_F(PlaylistDialogTest, DownloadAddsTheCheckedVideosIntoANewQueue) {
  // Hostile titles from outside.
  eng::PlaylistListing l;
  // The title tries to climb a folder and is also longer than the 60 characters of a queue name.
  l.title = "../" + std::string(80, 'T');
  l.videos = {{"https://127.0.0.1:9/w1", "..", 10},
              {"https://127.0.0.1:9/w2", "skip me", 10},
              {"https://127.0.0.1:9/w3", "a/b", 10},
              {"https://127.0.0.1:9/w4", std::string(300, 'x'), 10},
              {"https://127.0.0.1:9/w5", "\u202Ecod.exe", 10},
              {"https://127.0.0.1:9/w6", "", 10}};
  ASSERT_NO_FATAL_FAILURE(list_now("https://h/p", l));
  const fs::path folder = fs::path(view.save_folder().toStdString());
  EXPECT_EQ(folder.lexically_normal().parent_path(),
            eng::category_save_dir(eng::engine_settings(*engine), "Video"));

  // Nothing checked, or no folder: a message and nothing added.
  emit view.set_all_checked(false);
  emit view.download_checked();
  EXPECT_EQ(view.error_text(), "Check the videos you want first");
  emit view.set_all_checked(true);
  // Unchecks "skip me", the second video, which leaves five to download.
  emit view.toggle_video(1);
  // A folder of spaces alone counts as no folder.
  view.write_save_folder("   ");
  emit view.download_checked();
  EXPECT_EQ(view.error_text(), "Choose where to save the videos");
  EXPECT_TRUE(downloads().empty());
  // The one queue was there before; a refused Download must not leave an empty new one behind.
  EXPECT_EQ(eng::engine_settings(*engine).queues.size(), 1u);

  view.write_save_folder(QString::fromStdString(folder.string()));
  // Index 5 is audio, hence the ".m4a" names below.
  view.write_quality_index(5);
  // More than the limit on purpose: 12 is brought down to 8.
  view.write_parallel_files(12);
  view.write_start_now(false);
  // Shows the dialog first, so that the check after Download proves that it closes itself.
  controller->open();
  emit view.download_checked();
  EXPECT_FALSE(view.shown());
  const auto queues = eng::engine_settings(*engine).queues;
  ASSERT_EQ(queues.size(), 2u);
  EXPECT_EQ(queues[1].name, playlist_queue_name(l.title));
  EXPECT_EQ(queues[1].name.size(), 60u);
  EXPECT_EQ(queues[1].max_parallel, 8u);
  // The sidebar is told to move to the new queue by a key made from its id.
  EXPECT_EQ(sidebar.back(), "queue:" + std::to_string(queues[1].id));
  // The folder is there although the downloads are paused and have written nothing.
  EXPECT_TRUE(fs::is_directory(folder));
  const auto all = downloads();
  ASSERT_EQ(all.size(), 5u);
  const std::vector<std::string> urls = {"https://127.0.0.1:9/w1", "https://127.0.0.1:9/w3",
                                         "https://127.0.0.1:9/w4", "https://127.0.0.1:9/w5",
                                         "https://127.0.0.1:9/w6"};
  // The numbers are places in the playlist, not among the checked videos, so 02 is left out and
  // the rest keep theirs.
  const std::vector<std::string> numbers = {"01 - ", "03 - ", "04 - ", "05 - ", "06 - "};
  for (std::size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(all[i].path.string());
    EXPECT_EQ(all[i].url, urls[i]);
    EXPECT_EQ(all[i].queue, queues[1].id);
    EXPECT_EQ(all[i].path.parent_path(), folder);
    EXPECT_TRUE(all[i].file_name.starts_with(numbers[i]));
    EXPECT_TRUE(all[i].file_name.ends_with(".m4a"));
    EXPECT_LE(all[i].file_name.size(), 255u);
    EXPECT_EQ(all[i].status, eng::DownloadStatus::Paused);
  }

  // Parallel 0 gives 1, an empty title "Playlist", and Start now starts the queue.
  ASSERT_NO_FATAL_FAILURE(list_now("https://h/p2", listing("", 2)));
  // Less than the limit on purpose: 0 is brought up to 1.
  view.write_parallel_files(0);
  view.write_start_now(true);
  view.write_number_files(false);
  view.write_quality_index(0);
  emit view.download_checked();
  const auto more = eng::engine_settings(*engine).queues;
  ASSERT_EQ(more.size(), 3u);
  EXPECT_EQ(more[2].name, "Playlist");
  EXPECT_EQ(more[2].max_parallel, 1u);
  // The highest id belongs to the second video of the new list, and its name has no number because
  // numbering is off.
  const auto last = downloads().back();
  EXPECT_EQ(last.file_name, "v title 2.mp4");
  // Only "not paused" is certain here: a started download may already be in one of several states.
  EXPECT_NE(last.status, eng::DownloadStatus::Paused);

  // The started downloads end before the engine stops, so that no run is left in the runtime.
  eng::stop_queue(engine, more[2].id);
  eng::pause_all(*engine);
  EXPECT_TRUE(pump_until(
      [&] {
        // Connecting, downloading and assembling count as still running; the wait ends when no
        // download is in one of them, or fails after 20 seconds.
        for (const auto &d : downloads())
          if (d.status == eng::DownloadStatus::Connecting || d.status == eng::DownloadStatus::Downloading ||
              d.status == eng::DownloadStatus::Assembling)
            return false;
        return true;
      },
      std::chrono::seconds(20)));
}
