/*
 * Tests which targets may be handed to the desktop, how notification sounds are played, how the
 * download list is sorted, and what child processes inherit. Shell scripts written into a
 * temporary directory act as sound players and record their process id, argument or open
 * descriptors in a file. The tests poll those files, because a child writes in its own time. The
 * sorting tests need neither processes nor files and check the order on small lists.
 */
#include "opener.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <QApplication>
#include <QThread>

using namespace yorv::app;

namespace {

// One application serves every test of this program, since Qt allows a single instance at a time.
QApplication &app() {
  static int argc = 1;
  static char name[] = "opener_test";
  static char *argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  return a;
}

// The directory is new on each call, and the caller has to remove it.
std::filesystem::path temp_dir() {
  char tmpl[] = "/tmp/opener-test-XXXXXX";
  return ::mkdtemp(tmpl);
}

std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Opener, OnlyWebAddressesAndExistingPaths) {
  const auto dir = temp_dir();
  std::ofstream(dir / "f.txt") << "x";
  // Only http and https addresses with a host and absolute paths that exist pass. An existing path
  // becomes a file URL, yet a target already written as file: is refused. The scheme comes back in
  // lower case.
  struct Case {
    std::string target;
    std::optional<std::string> url;
  } cases[] = {
      {"https://example.com/a?b=1", "https://example.com/a?b=1"},
      {"HTTP://example.com/", "http://example.com/"},
      {(dir / "f.txt").string(), "file://" + (dir / "f.txt").string()},
      {dir.string(), "file://" + dir.string()},
      {(dir / "missing").string(), std::nullopt},
      {"file:///etc/passwd", std::nullopt},
      {"javascript:alert(1)", std::nullopt},
      {"smb://host/share", std::nullopt},
      {"mailto:a@example.com", std::nullopt},
      {"relative/path", std::nullopt},
      {"http://", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) {
    const auto got = system_open_target(c.target);
    // Compares presence first, so the texts are compared only when both exist.
    EXPECT_EQ(got.has_value(), c.url.has_value()) << c.target;
    if (got && c.url) {
      EXPECT_EQ(got->toString().toStdString(), *c.url);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(Opener, SoundsPlayAndCutEachOffAndStaySilentOtherwise) {
  QApplication &a = app();
  const auto dir = temp_dir();
  const auto log = dir / "player.log";
  const auto player = dir / "player";
  // $$ is the script's process id, and exec lets sleep take over that same process, so the logged
  // id belongs to what the next sound has to cut off.
  std::ofstream(player) << "#!/bin/sh\necho \"$$ $1\" >> '" << log.string() << "'\nexec sleep 5\n";
  std::filesystem::permissions(player, std::filesystem::perms::owner_all);
  std::ofstream(dir / "one.oga") << "x";
  std::ofstream(dir / "two.oga") << "x";

  SoundPlayer none({(dir / "no-player").string()});
  EXPECT_FALSE(none.play((dir / "one.oga").string()));

  // The first candidate doesn't exist, so the player has to move on to the second.
  SoundPlayer p({(dir / "no-player").string(), player.string()});
  EXPECT_FALSE(p.play("   "));
  EXPECT_FALSE(p.play((dir / "missing.oga").string()));
  EXPECT_TRUE(p.play("  " + (dir / "one.oga").string() + " "));
  auto lines = [&] {
    std::vector<std::string> out;
    std::istringstream in(read_file(log));
    for (std::string l; std::getline(in, l);)
      out.push_back(l);
    return out;
  };
  // Waits for the first log line before playing again; otherwise the first script could be ended
  // before it has written its id.
  for (int i = 0; i < 200 && lines().size() < 1; ++i)
    QThread::msleep(10);
  EXPECT_TRUE(p.play((dir / "two.oga").string()));
  for (int i = 0; i < 200 && lines().size() < 2; ++i)
    QThread::msleep(10);
  const auto l = lines();
  ASSERT_EQ(l.size(), 2u);
  EXPECT_NE(l[0].find("one.oga"), std::string::npos);
  EXPECT_NE(l[1].find("two.oga"), std::string::npos);
  // stoi stops at the first character that is no digit, so "4321 /tmp/one.oga" gives 4321.
  const pid_t first = std::stoi(l[0]);
  const pid_t second = std::stoi(l[1]);
  bool first_gone = false;
  // Signal 0 only asks whether the process exists, and an ended child still exists until it is
  // reaped, so events are processed between tries. The wait of about 3 seconds is shorter than the
  // script's 5-second sleep, so the first player should not simply have run out.
  for (int i = 0; i < 300 && !first_gone; ++i) {
    a.processEvents();
    first_gone = ::kill(first, 0) != 0;
    QThread::msleep(10);
  }
  EXPECT_TRUE(first_gone);
  // The sound started last must still be playing.
  EXPECT_EQ(::kill(second, 0), 0);
  // One pair of double quotes around the path goes; the player is given the bare path.
  EXPECT_FALSE(p.play("\"\"" + (dir / "two.oga").string() + "\"\""));
  // A lone quote is not a pair, so it stays part of the path and no such file exists.
  EXPECT_FALSE(p.play("\"" + (dir / "two.oga").string()));
  EXPECT_TRUE(p.play(" \"" + (dir / "two.oga").string() + "\" "));
  for (int i = 0; i < 200 && lines().size() < 3; ++i)
    QThread::msleep(10);
  ASSERT_EQ(lines().size(), 3u);
  // Cuts off the process id and its blank, leaving the argument as the player got it.
  EXPECT_EQ(lines()[2].substr(lines()[2].find(' ') + 1), (dir / "two.oga").string());
  std::filesystem::remove_all(dir);
}

TEST(Opener, ListOrder) {
  std::vector<std::string> names = {"cherry", "Banana", "apple"};
  std::sort(names.begin(), names.end(), [](auto &a, auto &b) { return compare_text_nocase(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"apple", "Banana", "cherry"}));
  // Texts equal but for case must give false both ways, as std::sort needs a strict order.
  EXPECT_FALSE(compare_text_nocase("Same", "same"));
  EXPECT_TRUE(compare_text_nocase("ab", "abc"));
  EXPECT_FALSE(compare_text_nocase("ÉCOLE", "f")); // "é" (0xC3 0xA9) sorts after "f" byte by byte
  // Case folding reaches beyond ASCII: "ÉCOLE" becomes "école", a prefix of "école2", and the
  // shorter text comes first.
  EXPECT_TRUE(compare_text_nocase("ÉCOLE", "école2"));
}

TEST(Opener, RowOrder) {
  struct Row {
    std::uint64_t id;
    std::string page;
  };
  std::vector<Row> rows = {{5, "http://b"}, {2, ""}, {3, "HTTP://A"}, {1, "http://b"}, {4, ""}};
  std::sort(rows.begin(), rows.end(),
            [](const Row &a, const Row &b) { return row_text_before(a.page, a.id, b.page, b.id); });
  std::vector<std::uint64_t> ids;
  for (const auto &r : rows)
    ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::uint64_t>{2, 4, 3, 1, 5}));

  EXPECT_EQ(folder_part("/home/u/file.zip"), "/home/u");
  // A file directly under the root keeps "/" as its folder, while a bare name has none.
  EXPECT_EQ(folder_part("/file.zip"), "/");
  EXPECT_EQ(folder_part("file.zip"), std::nullopt);
  // A missing folder sorts before any other, even with the larger id.
  EXPECT_TRUE(row_folder_before(std::nullopt, 9, std::string("/a"), 1));
  EXPECT_FALSE(row_folder_before(std::string("/a"), 1, std::nullopt, 9));
  EXPECT_TRUE(row_folder_before(std::string("/A/z"), 9, std::string("/a"), 1));   // case counts: 'A' < 'a'
  // Byte by byte "-" (0x2D) would come before "/" (0x2F) and reverse this; by component "a" is a
  // prefix of "a-b" and comes first.
  EXPECT_TRUE(row_folder_before(std::string("/a/b"), 9, std::string("/a-b"), 1)); // by component
  EXPECT_TRUE(row_folder_before(std::string("/a"), 1, std::string("/a"), 2));
  EXPECT_FALSE(row_folder_before(std::string("/a"), 2, std::string("/a"), 1));
}

TEST(Opener, ViewComparators) {
  auto view = [](std::uint64_t id, std::string path, std::optional<std::string> page,
                 std::optional<std::string> referer, std::optional<std::string> description) {
    yorv::engine::DownloadView v;
    v.id = id;
    v.path = path;
    v.page = page;
    v.headers.referer = referer;
    v.description = description;
    return v;
  };
  std::vector<yorv::engine::DownloadView> rows = {
      view(1, "/b/x.zip", std::nullopt, "http://ref.example/Z", "beta"),
      view(2, "/A/x.zip", "http://page.example/a", std::nullopt, std::nullopt),
      view(3, "x.zip", std::nullopt, std::nullopt, "Alpha"),
  };
  auto order = [&](auto cmp) {
    // Sorts a copy, so each comparator starts from the same order 1, 2, 3.
    auto copy = rows;
    std::sort(copy.begin(), copy.end(), cmp);
    std::vector<std::uint64_t> ids;
    for (const auto &r : copy)
      ids.push_back(r.id);
    return ids;
  };
  EXPECT_EQ(order(view_before_by_folder), (std::vector<std::uint64_t>{3, 2, 1}));
  EXPECT_EQ(order(view_before_by_page), (std::vector<std::uint64_t>{3, 2, 1}));
  EXPECT_EQ(order(view_before_by_description), (std::vector<std::uint64_t>{2, 3, 1}));
  // No view has an error set, so all tie and the ids decide.
  EXPECT_EQ(order(view_before_by_error), (std::vector<std::uint64_t>{1, 2, 3}));
}

// Children get their standard streams and nothing else of this process.
TEST(Opener, ChildrenInheritNoDescriptors) {
  QApplication &a = app();
  const auto dir = temp_dir();
  const auto marker = dir / "inherit-marker";
  // Without close-on-exec the descriptor would pass to every child unless the launching code
  // prevents it, and the listing would then show the marker's name.
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT, 0600); // deliberately not close-on-exec
  ASSERT_GE(fd, 0);
  const auto launched = dir / "launched.txt";
  // With -c the shell takes the argument after the command as $0, so the output path needs no
  // quoting inside the command.
  ASSERT_TRUE(launch_detached("/bin/sh", {"-c", "ls -l /proc/$$/fd > \"$0\"", launched.string()}));

  const auto player = dir / "player";
  const auto played = dir / "played.txt";
  std::ofstream(player) << "#!/bin/sh\nls -l /proc/$$/fd > '" << played.string() << "'\n";
  std::filesystem::permissions(player, std::filesystem::perms::owner_all);
  std::ofstream(dir / "one.oga") << "x";
  SoundPlayer p({player.string()});
  ASSERT_TRUE(p.play((dir / "one.oga").string()));

  for (const auto &out : {launched, played}) {
    SCOPED_TRACE(out.string());
    std::string listing;
    // Waits up to about 5 seconds per file for a first full line, as the file exists, still empty,
    // before ls writes to it.
    for (int i = 0; i < 500 && listing.find("\n") == std::string::npos; ++i) {
      a.processEvents();
      QThread::msleep(10);
      listing = read_file(out);
    }
    EXPECT_NE(listing.find(" 1 -> "), std::string::npos) << listing; // the listing itself is there
    EXPECT_EQ(listing.find("inherit-marker"), std::string::npos) << listing;
  }
  ::close(fd);
  std::filesystem::remove_all(dir);
}

} // namespace
