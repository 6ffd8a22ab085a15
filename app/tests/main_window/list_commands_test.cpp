/*
 * Tests list export and import against a real engine that lives in a temporary directory. The
 * fixture builds the runtime and engine before a test and takes them down in reverse order
 * afterwards. Two tests call the export and import functions directly, while the last one starts
 * them as background jobs and pumps Qt events to receive their callbacks. Named pipes hold those
 * jobs at a known point, so the test can tell that the calling thread was not blocked.
 */
#include "list_commands.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include "list_files.h"
#include "add_ops.h"
#include "runtime.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

class ListCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/list-commands-test-XXXXXX";
    dir = ::mkdtemp(tmpl);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
    std::filesystem::create_directories(dir / "data");
    runtime = std::make_shared<eng::Runtime>();
    auto e = eng::engine_new(runtime, dir / "data");
    // A failure here skips the test body, but gtest still calls TearDown, which is why that checks
    // engine for null.
    ASSERT_TRUE(e) << e.error().message();
    engine = *e;
  }
  void TearDown() override {
    if (engine)
      eng::engine_stop(engine);
    // Drop the fixture's engine handle after the stop and before the runtime shuts down; the
    // directory goes last, when the engine no longer works in it.
    engine.reset();
    runtime->shutdown();
    std::filesystem::remove_all(dir);
  }

  void add(std::string url, std::optional<std::string> referer = {}, std::optional<std::string> page = {},
           std::optional<std::string> audio = {}) {
    eng::NewDownloadRequest r;
    r.url = std::move(url);
    r.headers.referer = std::move(referer);
    r.source_page = std::move(page);
    r.audio_url = std::move(audio);
    // Added without starting, so the example addresses are not fetched.
    r.start = false;
    eng::add_downloads(engine, std::move(r));
  }

  std::filesystem::path dir;
  eng::RuntimeHandle runtime;
  eng::EngineHandle engine;
};

TEST_F(ListCommandsTest, FormatsAndDialogs) {
  EXPECT_EQ(list_format_from("ef2"), ListFormat::Block);
  // The extension match is case-sensitive, and whatever is not exactly "ef2" here falls back to
  // the plain format.
  EXPECT_EQ(list_format_from("EF2"), ListFormat::Plain);
  EXPECT_EQ(list_format_from("txt"), ListFormat::Plain);
  EXPECT_EQ(list_dialog_info(ListFormat::Block).default_name, "oxel-download-list.ef2");
  EXPECT_EQ(list_dialog_info(ListFormat::Block).filter_name, "Download list");
  EXPECT_EQ(list_dialog_info(ListFormat::Plain).default_name, "oxel-download-links.txt");
  EXPECT_EQ(list_dialog_info(ListFormat::Plain).extension, "txt");
}

TEST_F(ListCommandsTest, ExportBothFormats) {
  add("http://h.example/a.zip", "http://h.example/page");
  add("http://cdn.example/v.mp4", {}, "http://site.example/watch", "http://cdn.example/a.m4a");
  add("http://h.example/c.iso");
  const std::string plain = export_list_content(*engine, ListFormat::Plain);
  // Plain text has one address per line, joined by CRLF with none after the last. The referer is
  // dropped, and the entry with separate audio is written as its source page.
  EXPECT_EQ(plain, "http://h.example/a.zip\r\nhttp://site.example/watch\r\nhttp://h.example/c.iso");

  // Reading the block format back through the importer shows that it keeps the referer, which
  // plain text loses.
  const auto entries = eng::import_list_text(export_list_content(*engine, ListFormat::Block));
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].url, "http://h.example/a.zip");
  EXPECT_EQ(entries[0].referer, "http://h.example/page");
  EXPECT_EQ(entries[1].url, "http://site.example/watch"); // a DASH download exports its page
  EXPECT_EQ(entries[2].url, "http://h.example/c.iso");

  const auto out = dir / "list.ef2";
  // nullopt means the list was saved; a failure returns the message for the user.
  EXPECT_EQ(export_list_to_file(*engine, ListFormat::Block, out), std::nullopt);
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  // The mask removes the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const auto failure = export_list_to_file(*engine, ListFormat::Plain, dir / "missing" / "x.txt");
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->starts_with("Could not save the list: ")) << *failure;
}

TEST_F(ListCommandsTest, ImportAddsNewAddressesPausedOnce) {
  add("http://h.example/known.zip");
  const auto file = dir / "in.txt";
  // The temporary stream closes at the end of this statement, so the data is on disk before the
  // import. The four lines mix CRLF and LF and hold one known address, one new address given twice
  // and one with invalid UTF-8, hence two added.
  std::ofstream(file, std::ios::binary) << "http://h.example/known.zip\r\nhttp://h.example/new1.zip\n"
                                        << "http://h.example/bad\xFF\xFE.zip\nhttp://h.example/new1.zip\n";
  const auto first = import_list_from_file(engine, file);
  EXPECT_TRUE(first.entries_read);
  EXPECT_EQ(first.added, 2u);
  EXPECT_EQ(first.message,
            "2 download(s) were added to the main download queue.\nStart them with Start Queue, or "
            "one by one with Resume.");
  const auto views = eng::list_download_views(*engine);
  ASSERT_EQ(views.size(), 3u);
  EXPECT_EQ(views[1].url, "http://h.example/new1.zip");
  EXPECT_EQ(views[1].status, eng::DownloadStatus::Paused);
  // The bytes FF and FE are each replaced by U+FFFD, which is EF BF BD in UTF-8, so the stored
  // address is valid text.
  EXPECT_EQ(views[2].url, "http://h.example/bad\xEF\xBF\xBD\xEF\xBF\xBD.zip");

  const auto again = import_list_from_file(engine, file);
  // The repaired address counts as known as well, although the file still holds the raw bytes.
  EXPECT_EQ(again.added, 0u);
  EXPECT_TRUE(again.message.starts_with("0 download(s) were added"));

  std::ofstream(dir / "empty.txt") << "just words\n";
  const auto empty = import_list_from_file(engine, dir / "empty.txt");
  EXPECT_FALSE(empty.entries_read);
  EXPECT_EQ(empty.message, "No download addresses were found in this file.");
  const auto missing = import_list_from_file(engine, dir / "missing.txt");
  EXPECT_FALSE(missing.entries_read);
  EXPECT_TRUE(missing.message.starts_with("Could not read the file: ")) << missing.message;
  EXPECT_EQ(eng::list_download_views(*engine).size(), 3u);
}

// QCoreApplication keeps a reference to argc and uses argv for its whole life, so both are static
// like the object itself. The first call creates it, and that thread becomes the one its events
// run on.
QCoreApplication &qt_app() {
  static int argc = 1;
  static char name[] = "list_commands_test";
  static char *argv[] = {name, nullptr};
  static QCoreApplication a(argc, argv);
  return a;
}

// Gives up after 10 seconds so that a lost callback fails the test instead of hanging it. The
// condition is evaluated once more at the end, so a result from the last round still counts.
bool process_events_until(const std::function<bool()> &done) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < 10000)
    qt_app().processEvents(QEventLoop::AllEvents, 20);
  return done();
}

TEST_F(ListCommandsTest, FileWorkRunsOffTheUiThread) {
  QCoreApplication &a = qt_app();
  // A pipe that nobody writes yet: reading it blocks until the test writes, which it does only
  // after the command has returned control to the UI thread.
  const auto fifo = dir / "slow.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::string> shown;
  std::vector<QThread *> threads;
  int refreshed = 0;
  // The callbacks capture locals by reference, so they must have run before this test returns.
  start_import_job(
      engine, fifo, [&] { ++refreshed; },
      [&](const std::string &m) {
        shown.push_back(m);
        threads.push_back(QThread::currentThread());
      });
  // No events have been processed yet, so a message here would mean the callback was called
  // directly.
  EXPECT_TRUE(shown.empty());
  {
    // Opening a pipe for writing blocks until a reader has it open, so this waits for the import
    // job. Closing it afterwards gives the job its end of file.
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const std::string text = "http://h.example/piped.zip\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
  ASSERT_TRUE(process_events_until([&] { return !shown.empty(); }));
  EXPECT_TRUE(shown[0].starts_with("1 download(s) were added")) << shown[0];
  EXPECT_EQ(refreshed, 1);
  // The message must arrive on the thread that owns the application object, not on the one that
  // read the file.
  EXPECT_EQ(threads[0], a.thread());
  EXPECT_TRUE(eng::find_download_by_url(*engine, "http://h.example/piped.zip"));

  // An export into a pipe the same way; its failure message comes on the UI thread too.
  const auto out = dir / "out.txt";
  ASSERT_EQ(::mkfifo(out.c_str(), 0600), 0);
  start_export_job(engine, ListFormat::Plain, out, [&](const std::string &m) { shown.push_back(m); });
  std::string got;
  {
    const int fd = ::open(out.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[4096];
    // read returns 0 once the job closes its end of the pipe, which ends the loop.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
      got.append(buf, static_cast<std::size_t>(n));
    ::close(fd);
  }
  EXPECT_EQ(got, "http://h.example/piped.zip");
  start_export_job(engine, ListFormat::Plain, dir / "missing" / "x.txt",
                   [&](const std::string &m) { shown.push_back(m); });
  // The import message plus this failure make two: the successful export before it is expected to
  // report nothing.
  ASSERT_TRUE(process_events_until([&] { return shown.size() == 2; }));
  EXPECT_TRUE(shown[1].starts_with("Could not save the list: ")) << shown[1];
  // Let the jobs' posted results run before the engine goes.
  a.processEvents();
}

} // namespace
