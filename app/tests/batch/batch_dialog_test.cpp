// The batch dialog's pure parts on tables (links of a pasted text, pattern expansion, preview) and its
// controller over the view object with a real engine: what opening fills, what Add puts into which queue,
// with which login and state, and what bad input leaves.
#include "batch_dialog.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "engine_in_folder.h"
#include "event_pump.h"
#include "i18n.h"
#include "queue_ops.h"
#include "runtime.h"
#include "settings.h"
#include "settings_ops.h"
#include "test_support.h"

using namespace yorv::app;
namespace eng = yorv::engine;
namespace fs = std::filesystem;

namespace {

using yorv::app::test::core_application;
using yorv::app::test::pump_until;
using Strings = std::vector<std::string>;

// Builds a BatchPattern from its parts so that a table row can state its call inline. The result
// holds either the addresses or the message that refuses the pattern. Left out, letters is false
// and width is 1, which means numbers without padding.
std::variant<Strings, std::string> expand(std::string address, std::string from, std::string to,
                                          bool letters = false, int width = 1) {
  return expand_batch_pattern({std::move(address), std::move(from), std::move(to), letters, width});
}

} // namespace

// Each row runs its expansion while the table is being built, so the loop only compares results.
// The width is a minimum number of digits: 3 at width 2 gives 03, while 10 at width 1 stays 10.
TEST(BatchPattern, Expansions) {
  const std::string p = "http://h/img*.jpg";
  struct Case {
    const char *what;
    std::variant<Strings, std::string> got;
    Strings want;
  } cases[] = {
      {"one padded", expand(p, "3", "3", false, 2), {"http://h/img03.jpg"}},
      {"wider numbers whole",
       expand(p, "8", "11", false, 1),
       {"http://h/img8.jpg", "http://h/img9.jpg", "http://h/img10.jpg", "http://h/img11.jpg"}},
      {"width 3", expand(p, "9", "10", false, 3), {"http://h/img009.jpg", "http://h/img010.jpg"}},
      {"width clamped to 10", expand(p, "1", "1", false, 40), {"http://h/img0000000001.jpg"}},
      {"width clamped to 1", expand(p, "5", "5", false, -3), {"http://h/img5.jpg"}},
      {"plus sign", expand(p, "+5", " 6 ", false, 1), {"http://h/img5.jpg", "http://h/img6.jpg"}},
      {"two stars", expand("https://h/*/f*.bin", "1", "2"), {"https://h/1/f1.bin", "https://h/2/f2.bin"}},
      {"trimmed address", expand("  https://h/*  ", "1", "1"), {"https://h/1"}},
      {"letters, rest ignored",
       expand(p, "abc", "c", true),
       {"http://h/imga.jpg", "http://h/imgb.jpg", "http://h/imgc.jpg"}},
      {"letters ignore the width", expand(p, "a", "a", true, 5), {"http://h/imga.jpg"}},
      {"upper to lower skips the six between",
       expand(p, "Y", "b", true),
       {"http://h/imgY.jpg", "http://h/imgZ.jpg", "http://h/imga.jpg", "http://h/imgb.jpg"}},
  };
  for (const auto &c : cases) {
    // The kind of result is checked before std::get, which throws when the variant holds the other
    // alternative. The streamed std::get of the message is only evaluated when the check has
    // failed, and then the message is what the variant holds.
    ASSERT_TRUE(std::holds_alternative<Strings>(c.got)) << c.what << ": " << std::get<std::string>(c.got);
    EXPECT_EQ(std::get<Strings>(c.got), c.want) << c.what;
  }
  // Upper A to lower z: 52 letters, none of "[\]^_`".
  const auto all = std::get<Strings>(expand("http://h/*", "A", "z", true));
  // In character codes A is 65 and z is 122, a run of 58; without the six signs between Z and a,
  // 52 are left.
  EXPECT_EQ(all.size(), 52u);
  for (const auto &a : all)
    EXPECT_EQ(a.find_first_of("[\\]^_`"), std::string::npos) << a;
  // 0 to 9999 is the most one pattern gives.
  const auto most = std::get<Strings>(expand(p, "0", "9999"));
  // Both ends count, so 0 to 9999 is 9999 - 0 + 1 = 10000 addresses. The size is asserted first
  // because front() and back() need a vector that is not empty.
  ASSERT_EQ(most.size(), 10000u);
  EXPECT_EQ(most.front(), "http://h/img0.jpg");
  EXPECT_EQ(most.back(), "http://h/img9999.jpg");
}

// Covers the refusals for numbers and for letters. A scheme in capitals is refused like a foreign
// one, and a lone sign or a trailing letter is no number. Letters compare by character code, so a
// to Z is backwards although A to z is fine.
TEST(BatchPattern, Messages) {
  // The language has to be set before the table, since the rows call expand as they are
  // initialised and the expected messages are the English ones.
  set_active_language("en");
  const std::string p = "http://h/img*.jpg";
  struct Case {
    std::variant<Strings, std::string> got;
    const char *message;
  } cases[] = {
      {expand("ftp://h/*", "1", "2"), "The address must start with http:// or https://"},
      {expand("HTTP://h/*", "1", "2"), "The address must start with http:// or https://"},
      {expand("", "1", "2"), "The address must start with http:// or https://"},
      {expand("http://h/img.jpg", "1", "2"), "Put a * in the address where the number goes"},
      {expand(p, "-1", "2"), "From must be a number"},
      {expand(p, "+", "2"), "From must be a number"},
      {expand(p, "a", "2"), "From must be a number"},
      {expand(p, "", "2"), "From must be a number"},
      {expand(p, "1", "2x"), "To must be a number"},
      {expand(p, "1", "99999999999999999999"), "To must be a number"},
      {expand(p, "10", "9"), "From must be smaller than To"},
      {expand(p, "0", "10000"), "That's more than 10000 files"},
      {expand(p, "5", "18446744073709551615"), "That's more than 10000 files"},
      {expand(p, "1", "c", true), "From must be a letter"},
      {expand(p, "", "c", true), "From must be a letter"},
      {expand(p, "a", "9", true), "To must be a letter"},
      {expand(p, "c", "a", true), "From must come before To"},
      {expand(p, "a", "Z", true), "From must come before To"},
  };
  // Two rows mark the edge of 64 bits: 18446744073709551615 is the largest value that fits, so it
  // is read as a number and fails on the count, while 99999999999999999999 does not fit and is
  // refused as no number. The range 0 to 10000 is one file over the limit, 10001.
  for (const auto &c : cases) {
    ASSERT_TRUE(std::holds_alternative<std::string>(c.got)) << c.message;
    EXPECT_EQ(std::get<std::string>(c.got), c.message);
  }
}

// Each line of the preview appears only when it has an address of its own: one address has no
// Second, two have no Last, and with four the third is left out. No addresses give an empty text
// rather than a count of zero.
TEST(BatchPreview, OneTwoAndMore) {
  set_active_language("en");
  struct Case {
    Strings addresses;
    std::string text;
  } cases[] = {
      {{}, ""},
      {{"http://h/1"}, "1 files\n\nFirst:  http://h/1"},
      {{"http://h/1", "http://h/2"}, "2 files\n\nFirst:  http://h/1\nSecond:  http://h/2"},
      {{"http://h/1", "http://h/2", "http://h/3"},
       "3 files\n\nFirst:  http://h/1\nSecond:  http://h/2\nLast:  http://h/3"},
      {{"http://h/1", "http://h/2", "http://h/3", "http://h/4"},
       "4 files\n\nFirst:  http://h/1\nSecond:  http://h/2\nLast:  http://h/4"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(batch_preview_text(c.addresses), c.text);
}

// Uses expand_batch_pattern as the reference for batch_pattern_run, which gives the count, the
// total size and the preview's addresses without the full list. A change to how one of them reads
// a pattern has to be made in the other too, or this comparison fails.
TEST(BatchPreview, TheRunMatchesTheAddressesWithoutBuildingThem) {
  set_active_language("en");
  // The row 95 to 1003 at width 3 crosses a change of length: 905 addresses with three digits (095
  // to 999) take 19 bytes each and 4 with four digits take 20, so 909 addresses hold 17275 bytes.
  // The last two rows are refused, one for having no star and one for a reversed range.
  const BatchPattern cases[] = {
      {"http://h/img*.jpg", "1", "1", false, 1},
      {"http://h/img*.jpg", "8", "11", false, 1},
      {"http://h/img*.jpg", "95", "1003", false, 3},
      {"https://h/*/f*.bin", "1", "120", false, 2},
      {"  https://h/*  ", "0", "9999", false, 1},
      {"http://h/img*.jpg", "Y", "b", true, 5},
      {"http://h/**", "a", "a", true, 1},
      {"http://h/x", "1", "2", false, 1},
      {"http://h/*", "9", "3", false, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.address + " " + c.from + ".." + c.to);
    const auto all = expand_batch_pattern(c);
    const auto run = batch_pattern_run(c);
    // An equal index means that both accepted the pattern or both refused it, which has to hold
    // before run is read with std::get below.
    ASSERT_EQ(all.index(), run.index());
    // A refused pattern has no addresses to measure, so only the two messages are compared.
    if (const auto *message = std::get_if<std::string>(&all)) {
      EXPECT_EQ(std::get<std::string>(run), *message);
      continue;
    }
    const auto &addresses = std::get<Strings>(all);
    const auto &r = std::get<BatchRun>(run);
    EXPECT_EQ(r.count, addresses.size());
    std::uint64_t bytes = 0;
    for (const auto &a : addresses)
      bytes += a.size();
    // The size is the sum of the addresses alone, with nothing counted for separators between
    // them.
    EXPECT_EQ(r.text_bytes, bytes);
    // The overload for a run and the one for a list have to give the same text.
    EXPECT_EQ(batch_preview_text(r), batch_preview_text(addresses));
  }
  // 10000 addresses of 10000 stars are told, not built.
  const auto huge =
      std::get<BatchRun>(batch_pattern_run({"http://h/" + std::string(10000, '*'), "0", "9999", false, 4}));
  EXPECT_EQ(huge.count, 10000u);
  EXPECT_EQ(huge.text_bytes, 10000u * (9 + 40000));
  EXPECT_EQ(
      huge.last, "http://h/" + [] {
        std::string s;
        for (int i = 0; i < 10000; ++i)
          s += "9999";
        return s;
      }());
}

// A link is a piece between white space, with brackets, quotes and commas around it taken off. A
// comma inside a link stays, so two links joined by one count as a single link. Repeats are kept
// in order, while a scheme in capitals or with nothing after it is dropped.
TEST(BatchLinks, FromMessyText) {
  struct Case {
    const char *text;
    Strings links;
  } cases[] = {
      {"http://a/1\nhttps://b/2\r\n\n  http://c/3  ", {"http://a/1", "https://b/2", "http://c/3"}},
      {"see <http://a/x.zip>, and \"https://b/y.zip\" or 'http://c/z'",
       {"http://a/x.zip", "https://b/y.zip", "http://c/z"}},
      {"ftp://a/f magnet:?xt=1 file:///etc/passwd word HTTP://a/caps http:// https://", {}},
      {"http://a/same http://a/same", {"http://a/same", "http://a/same"}},
      {"http://a/one,http://a/two", {"http://a/one,http://a/two"}},
      {"\thttp://a/%20kept?q=1#f\t", {"http://a/%20kept?q=1#f"}},
      {"", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(parse_pasted_links(c.text), c.links) << c.text;
}

namespace {

// Stands in for the rest of the program behind the controller's ports: tests set what the ports
// answer and read back what the controller asked for.
struct FakeProgram {
  // The main queue has the id 1; nullopt stands for there being no main window.
  std::optional<std::uint64_t> selected = 1;
  std::string clipboard;
  // The folder picker's answer, where an empty string means cancelled, and the folder it was asked
  // to start in.
  std::string chosen, chosen_from;
  // Every key written, in order. add_and_wait takes its growth as the sign that an Add has gone
  // through.
  std::vector<std::string> sidebar;
  int refreshes = 0;
};

// Joins a real engine and the plain view object to a controller, with no window. Tests write the
// view's fields, emit the signals that the dialog would, and read the outcome from the view, the
// engine and program.
class BatchDialogTest : public yorv::app::test::EngineInFolder {
protected:
  void SetUp() override {
    core_application();
    set_active_language("en");
    // An ASSERT that fails inside start_engine only returns from that function, so the wrapper is
    // needed to end SetUp as well.
    ASSERT_NO_FATAL_FAILURE(start_engine("batch-dialog"));
    auto second = eng::add_queue(engine, "Second", 2, std::nullopt);
    ASSERT_TRUE(second);
    second_queue = *second;
    // Comes last because the controller is handed the engine started above.
    controller = std::make_unique<BatchController>(view, engine, ports());
  }
  void TearDown() override {
    // The controller was built on the engine, so it goes before the base class tears its part
    // down.
    controller.reset();
    EngineInFolder::TearDown();
  }

  // The callbacks capture this and use program, so the controller holding them must not outlive
  // the fixture.
  BatchPorts ports() {
    BatchPorts p;
    p.selected_queue_id = [this] { return program.selected; };
    p.clipboard_text = [this] { return program.clipboard; };
    p.choose_folder = [this](const std::string &from) {
      program.chosen_from = from;
      return program.chosen;
    };
    p.write_sidebar_key = [this](const std::string &key) { program.sidebar.push_back(key); };
    p.request_refresh = [this] { ++program.refreshes; };
    return p;
  }

  // Presses Add and waits for the queue to be shown.
  void add_and_wait() {
    // Taken before the signal, so that a key written during the emit itself is noticed too.
    const std::size_t before = program.sidebar.size();
    emit view.add_clicked();
    ASSERT_TRUE(pump_until([&] { return program.sidebar.size() > before; }));
  }

  // Sorted by id so that tests can compare in the order of adding and take back() as the newest
  // download; this relies on ids that grow.
  std::vector<eng::DownloadView> downloads() {
    auto all = eng::list_download_views(*engine);
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
    return all;
  }

  std::uint64_t second_queue = 0;
  FakeProgram program;
  BatchDownloadDialog view;
  // Declared after view and program, so that it is destroyed before them even if TearDown has not
  // reset it.
  std::unique_ptr<BatchController> controller;
};

} // namespace

// Every field is first given a value that differs from what opening should leave, so a field that
// is not reset shows up. The pattern and its range are the ones that must survive.
TEST_F(BatchDialogTest, OpeningFillsTheListTabAndKeepsThePattern) {
  view.write_pattern_text("http://h/*");
  view.write_range_to("3");
  view.write_current_tab(1);
  view.write_save_folder("/somewhere");
  view.write_error_text("old");
  view.write_preview_text("old");
  view.write_start_now(false);
  program.selected = second_queue;
  controller->open("<http://a/1>, junk ftp://x/y 'https://b/2'");
  EXPECT_TRUE(view.shown());
  EXPECT_EQ(view.queue_names(), (QStringList{"Main download queue", "Second"}));
  // The index is the place in queue_names, not the queue's id.
  EXPECT_EQ(view.queue_index(), 1);
  EXPECT_EQ(view.links_text(), "http://a/1\nhttps://b/2");
  EXPECT_EQ(view.current_tab(), 0);
  EXPECT_EQ(view.save_folder(), "");
  EXPECT_EQ(view.error_text(), "");
  EXPECT_EQ(view.preview_text(), "");
  EXPECT_TRUE(view.start_now());
  EXPECT_EQ(view.pattern_text(), "http://h/*");
  EXPECT_EQ(view.range_to(), "3");

  // A queue the settings do not hold, or no main window, is the first entry.
  program.selected = 99;
  controller->open({});
  EXPECT_EQ(view.queue_index(), 0);
  EXPECT_EQ(view.links_text(), "");
  program.selected = std::nullopt;
  controller->open({});
  EXPECT_EQ(view.queue_index(), 0);
}

// Emits preview_requested by hand, as there is no QML here to do it. At width 2 the numbers 1 and
// 12 become 01 and 12. A refusal takes the place of the preview in the same field.
TEST_F(BatchDialogTest, PreviewFollowsThePattern) {
  view.write_pattern_text("http://h/f*.bin");
  view.write_range_from("1");
  view.write_range_to("12");
  view.write_wildcard_size(2);
  emit view.preview_requested();
  EXPECT_EQ(view.preview_text(), "12 files\n\nFirst:  http://h/f01.bin\nSecond:  http://h/f02.bin\nLast:  "
                                 "http://h/f12.bin");
  view.write_range_from("x");
  emit view.preview_requested();
  EXPECT_EQ(view.preview_text(), "From must be a number");
}

// The third row has a good link in the list box but shows the pattern tab, and is refused for its
// pattern: only the tab on show counts. One dialog is used for all rows, so each refusal also has
// to replace the message before it.
TEST_F(BatchDialogTest, BadInputAddsNothingAndKeepsWhatWasTyped) {
  controller->open({});
  struct Case {
    int tab;
    const char *links, *pattern, *from, *to;
    const char *message;
  } cases[] = {
      {0, "", "", "1", "2", "No valid http:// or https:// links"},
      {0, "ftp://a/b file:///c words", "", "1", "2", "No valid http:// or https:// links"},
      {1, "http://a/ok", "http://h/none", "1", "2", "Put a * in the address where the number goes"},
      {1, "", "http://h/*", "9", "3", "From must be smaller than To"},
      {1, "", "http://h/*", "1", "b", "To must be a number"},
      {1, "", "http://h/*", "1", "10001", "That's more than 10000 files"},
      {1, "", "mailto:x*", "1", "2", "The address must start with http:// or https://"},
  };
  for (const auto &c : cases) {
    view.write_current_tab(c.tab);
    view.write_links_text(c.links);
    view.write_pattern_text(c.pattern);
    view.write_range_from(c.from);
    view.write_range_to(c.to);
    emit view.add_clicked();
    // Lets queued work run, so that a download added by mistake would have a chance to appear
    // before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(view.error_text(), c.message);
    EXPECT_TRUE(view.shown());
    EXPECT_EQ(view.links_text(), c.links);
    EXPECT_EQ(view.pattern_text(), c.pattern);
    EXPECT_EQ(view.range_from(), c.from);
    EXPECT_EQ(view.range_to(), c.to);
  }
  EXPECT_TRUE(downloads().empty());
  EXPECT_TRUE(program.sidebar.empty());
}

// The same address pasted twice gives two downloads, in the order pasted. The spaces put around
// the folder are expected to be trimmed, and the login is filled in to show that the list tab
// leaves it out.
TEST_F(BatchDialogTest, ListTabAddsEveryLinkIntoTheChosenQueueWithoutALogin) {
  controller->open("http://127.0.0.1:9/a.bin http://127.0.0.1:9/a.bin <http://127.0.0.1:9/b.bin>,");
  view.write_queue_index(1);
  view.write_login_user("user");
  view.write_login_password("pw");
  view.write_save_folder(QString::fromStdString(" " + (dir / "out").string() + " "));
  view.write_start_now(false);
  add_and_wait();
  EXPECT_FALSE(view.shown());
  EXPECT_EQ(program.sidebar.back(), "queue:" + std::to_string(second_queue));
  EXPECT_GE(program.refreshes, 1);
  const auto all = downloads();
  ASSERT_EQ(all.size(), 3u);
  const Strings urls = {"http://127.0.0.1:9/a.bin", "http://127.0.0.1:9/a.bin", "http://127.0.0.1:9/b.bin"};
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].url, urls[i]);
    EXPECT_EQ(all[i].queue, second_queue);
    EXPECT_FALSE(all[i].headers.auth) << "a login only goes with the pattern tab";
    EXPECT_EQ(all[i].path.parent_path(), dir / "out");
    EXPECT_EQ(all[i].status, eng::DownloadStatus::Paused) << "the queue was not started";
  }
}

// Start now is not touched because opening turns it on. The range 1 to 20 at width 3 gives f001 to
// f020. The user name loses its outer spaces, but the password keeps them since they may be part
// of it.
TEST_F(BatchDialogTest, PatternTabAddsWithItsLoginAndStartsTheQueue) {
  controller->open({});
  view.write_current_tab(1);
  view.write_pattern_text("http://127.0.0.1:9/f*.bin");
  view.write_range_from("1");
  view.write_range_to("20");
  view.write_wildcard_size(3);
  view.write_login_user("  me ");
  view.write_login_password(" secret ");
  view.write_queue_index(1);
  add_and_wait();
  const auto all = downloads();
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all.front().url, "http://127.0.0.1:9/f001.bin");
  EXPECT_EQ(all.back().url, "http://127.0.0.1:9/f020.bin");
  for (const auto &d : all) {
    EXPECT_EQ(d.queue, second_queue);
    ASSERT_TRUE(d.headers.auth);
    EXPECT_EQ(d.headers.auth->first, "me");
    EXPECT_EQ(d.headers.auth->second, " secret ") << "the password as typed";
    // Only Paused is ruled out, because a started download may already have moved on to another
    // state.
    EXPECT_NE(d.status, eng::DownloadStatus::Paused) << "the queue was started";
  }
  EXPECT_EQ(program.sidebar.back(), "queue:" + std::to_string(second_queue));
}

// With two queues the valid places are 0 and 1, so 7 lies past the end and -3 before the start;
// both fall back to queue 1.
TEST_F(BatchDialogTest, QueueIndexOutsideTheListGivesTheMainQueue) {
  for (int index : {7, -3}) {
    controller->open("http://127.0.0.1:9/x" + std::to_string(index));
    view.write_queue_index(index);
    view.write_start_now(false);
    add_and_wait();
    EXPECT_EQ(downloads().back().queue, 1u) << index;
    EXPECT_EQ(program.sidebar.back(), "queue:1");
  }
  // An empty login on the pattern tab is no login.
  controller->open({});
  // A user name of spaces is empty once trimmed, and a password alone does not make a login.
  view.write_current_tab(1);
  view.write_pattern_text("http://127.0.0.1:9/p*");
  view.write_range_from("1");
  view.write_range_to("1");
  view.write_login_user("   ");
  view.write_login_password("pw");
  add_and_wait();
  EXPECT_FALSE(downloads().back().headers.auth);
}

// The clipboard is trimmed and put on a new line, with a line break added only where the text does
// not already end in one. Words that are not links stay in the box, as pasting does not filter.
TEST_F(BatchDialogTest, PasteAppendsTheClipboardAndTheFolderPickerFillsTheField) {
  struct Case {
    const char *before, *clipboard, *after;
  } cases[] = {
      {"", "  http://a/1  ", "http://a/1"},
      {"http://a/1", "\nword http://a/2\n", "http://a/1\nword http://a/2"},
      {"http://a/1\n", "http://a/2", "http://a/1\nhttp://a/2"},
      {"kept", "", "kept"},
  };
  for (const auto &c : cases) {
    view.write_links_text(c.before);
    program.clipboard = c.clipboard;
    emit view.paste_clicked();
    EXPECT_EQ(view.links_text(), c.after) << c.before;
  }
  // The download folder is set to a known place to show where the picker starts: there, and not at
  // the text "before" in the field.
  auto s = eng::engine_settings(*engine);
  s.download_dir = dir / "downloads";
  ASSERT_TRUE(eng::engine_set_settings(engine, s));
  view.write_save_folder("before");
  program.chosen = "";
  emit view.choose_folder_clicked();
  EXPECT_EQ(view.save_folder(), "before") << "a cancelled picker changes nothing";
  EXPECT_EQ(program.chosen_from, (dir / "downloads").string());
  program.chosen = "/chosen/folder";
  emit view.choose_folder_clicked();
  EXPECT_EQ(view.save_folder(), "/chosen/folder");
  // Cancel only hides the dialog and leaves its fields alone; the save folder is cleared by the
  // next opening.
  emit view.cancel_clicked();
  EXPECT_FALSE(view.shown());
  EXPECT_EQ(view.save_folder(), "/chosen/folder");
}
