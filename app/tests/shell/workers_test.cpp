/*
 * Tests the jobs that run off the UI thread and the messages they end in: hashing a file, updating
 * yt-dlp and posting the result of any job. The first two tests call the plain functions directly,
 * and the last starts three workers and runs the event loop until their results have been
 * delivered on the UI thread.
 */
#include "workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "i18n.h"
#include "sha256.h"

using namespace yorv::app;
using yorv::engine::Error;

namespace {

// The static argc and argv live as long as the QApplication that refers to them, and the platform
// is chosen before it is built.
QApplication &app() {
  static int argc = 1;
  static char name[] = "workers_test";
  static char *argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  return a;
}

std::filesystem::path temp_dir() {
  char tmpl[] = "/tmp/workers-test-XXXXXX";
  return ::mkdtemp(tmpl);
}

TEST(Workers, Sha256Files) {
  const auto dir = temp_dir();
  std::ofstream(dir / "empty");
  std::ofstream(dir / "abc") << "abc";
  {
    // Three chunks and a bit, to cross the 1 MiB reads.
    std::ofstream big(dir / "big", std::ios::binary);
    // 3145735 bytes: three full reads of 1 MiB and a last one of 7 bytes. The enclosing block
    // closes the stream, so everything is on disk before the file is hashed.
    big << std::string(3 * 1024 * 1024 + 7, 'a');
  }
  struct Case {
    std::string name;
    std::string hex;
  } cases[] = {
      {"empty", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(sha256_file(dir / c.name).value_or("fail"), c.hex) << c.name;
  EXPECT_EQ(sha256_file(dir / "big").value_or("").size(), 64u);
  EXPECT_FALSE(sha256_file(dir / "missing"));
  EXPECT_FALSE(sha256_file(dir)); // a folder cannot be read as a file

  const auto ok = sha256_check(dir / "abc", "abc");
  EXPECT_EQ(ok.message,
            "SHA-256 of abc:\n\nba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n\n"
            "(copied to the clipboard)");
  EXPECT_EQ(ok.hex.size(), 64u);
  // On failure the message gives the system's reason and hex stays empty, so the two results can
  // be told apart without reading the text.
  const auto gone = sha256_check(dir / "missing", "missing");
  EXPECT_EQ(gone.message, "Could not read the file: No such file or directory");
  EXPECT_TRUE(gone.hex.empty());
  std::filesystem::remove_all(dir);
}

TEST(Workers, UpdateMessages) {
  EXPECT_EQ(ytdlp_update_message(std::string("yt-dlp is up to date (2023.03.04)")),
            "Yorv Download 1.1.4\n\nThe video downloader (yt-dlp) is up to date.\n\nyt-dlp is up to date "
            "(2023.03.04)");
  // wrap puts the newer, wider text in front, and message_chain joins the parts with a colon from
  // the outermost to the cause.
  Error e = Error("network down").wrap("could not fetch the release");
  EXPECT_EQ(yorv::engine::message_chain(e), "could not fetch the release: network down");
  EXPECT_EQ(ytdlp_update_message(tl::unexpected(e)),
            "Could not update yt-dlp:\n\ncould not fetch the release: network down");
}

TEST(Workers, ResultsArriveOnTheUiThread) {
  QApplication &a = app();
  const auto dir = temp_dir();
  std::ofstream(dir / "abc") << "abc";
  // Filled without a lock, which works only because the callbacks all run on the UI thread; the
  // thread recorded with each message checks exactly that.
  std::vector<std::string> shown;
  std::vector<QThread *> threads;
  auto show = [&](const std::string &m) {
    shown.push_back(m);
    threads.push_back(QThread::currentThread());
  };
  std::string digits;
  start_sha256_check_worker(dir / "abc", "abc", [&](const ChecksumOutcome &outcome) {
    digits = outcome.hex;
    show(outcome.message);
  });
  start_ytdlp_update_worker([] { return yorv::engine::Result<std::string>(std::string("done")); }, show);
  run_job_and_post<std::vector<std::string>>(
      [] {
        return std::vector<std::string>{"a", "b"};
      },
      [&](std::vector<std::string> v) { show(std::to_string(v.size())); });
  QElapsedTimer clock;
  clock.start();
  // The results are posted as events, so they arrive only while events are processed. The 5 s
  // limit turns a lost result into a failure instead of an endless loop.
  while (shown.size() < 3 && clock.elapsed() < 5000)
    a.processEvents(QEventLoop::AllEvents, 20);
  ASSERT_EQ(shown.size(), 3u);
  // The workers finish in no fixed order, so the text is searched for rather than expected at a
  // certain place.
  EXPECT_NE(std::find(shown.begin(), shown.end(), "2"), shown.end());
  for (auto *t : threads)
    EXPECT_EQ(t, a.thread());
  EXPECT_EQ(digits, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  std::filesystem::remove_all(dir);
}

} // namespace
