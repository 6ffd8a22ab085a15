/*
 * Tests the choice of clipboard texts that count as download links and the monitor that offers
 * each new one. The monitor gets three callbacks: whether it is enabled, how to read the
 * clipboard, and where to send a link. Most monitor tests back the first two with local variables
 * and call poll() by hand, so every step is repeatable without waiting. The last test leaves both
 * null and runs the timer against Qt's own clipboard.
 */
#include "clipboard_monitor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QThread>

using namespace yorv::app;

namespace {

// QApplication keeps references to argc and argv, so they are static like the object itself. The
// platform variable must be set before the construction that reads it.
QApplication &app() {
  static int argc = 1;
  static char name[] = "clipboard_monitor_test";
  static char *argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication a(argc, argv);
  return a;
}

TEST(ClipboardMonitor, KnownExtensions) {
  for (const char *e : {"zip", "7z", "msix", "m3u8", "torrent", "psd", "jfif", "cr2"})
    EXPECT_TRUE(is_known_download_ext(e)) << e;
  // The match is exact and in lower case: "ZIP" fails, and so does "zipx", which merely starts
  // with a known extension.
  for (const char *e : {"ZIP", "Mp4", "html", "php", "", "zipx"})
    EXPECT_FALSE(is_known_download_ext(e)) << e;
}

TEST(ClipboardMonitor, NormalizePastedLink) {
  // Outer blanks are trimmed, but a blank inside a web link rejects it, also the wide space U+3000
  // (bytes E3 80 80). That literal is split because the "b" after \x80 would be read as another
  // hex digit. A known extension may also be a whole path segment, as in /get/zip/123. ".TORRENT"
  // and "MAGNET:" pass in upper case while ".ZIP" does not. The long link has 18 + 4100 + 4 = 4122
  // characters and is refused.
  struct Case {
    std::string in;
    std::optional<std::string> out;
  } cases[] = {
      {"https://h.example/file.zip", "https://h.example/file.zip"},
      {"  https://h.example/a/b.mp4?x=1  \n", "https://h.example/a/b.mp4?x=1"},
      {"http://h.example/file.ZIP", std::nullopt},
      {"http://h.example/page.html", std::nullopt},
      {"http://h.example/", std::nullopt},
      {"http://h.example/get/zip/123", "http://h.example/get/zip/123"},
      {"MAGNET:?xt=urn:btih:abc", "MAGNET:?xt=urn:btih:abc"},
      {"magnet:?xt=urn:btih:abc&dn=a b", "magnet:?xt=urn:btih:abc&dn=a b"},
      {"/home/u/My File.torrent", "/home/u/My File.torrent"},
      {"http://h.example/x.TORRENT", "http://h.example/x.TORRENT"},
      {"ftp://h.example/file.zip", std::nullopt},
      {"file:///etc/x.zip", std::nullopt},
      {"http://h.example/a b.zip", std::nullopt},
      {"http://h.example/a\xE3\x80\x80"
       "b.zip",
       std::nullopt},
      {"hello world", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"https://h.example/" + std::string(4100, 'a') + ".zip", std::nullopt},
      {"www.example.com/file.zip", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(normalize_pasted_link(c.in), c.out) << c.in.substr(0, 80);
}

TEST(ClipboardMonitor, PollsNewLinksOnly) {
  app();
  std::optional<std::string> clip = "http://h.example/old.zip";
  bool enabled = true;
  std::vector<std::string> links;
  // The lambdas capture by reference, so a later change to clip or enabled is what the next poll()
  // sees.
  ClipboardMonitor m(
      {[&] { return enabled; }, [&] { return clip; }, [&](const std::string &l) { links.push_back(l); }});
  m.poll(); // the text found at start counts as seen
  EXPECT_TRUE(links.empty());
  clip = "http://h.example/new.zip";
  m.poll();
  m.poll(); // the same text again is skipped
  clip = "just words";
  m.poll();
  clip = std::nullopt; // unreadable clipboard
  m.poll();
  enabled = false;
  clip = "http://h.example/while-off.zip";
  m.poll();
  enabled = true;
  // Offered on the first poll after turning on, because it differs from the text that was there
  // while the watch was off.
  clip = "magnet:?xt=urn:btih:abc";
  m.poll();
  EXPECT_EQ(links, (std::vector<std::string>{"http://h.example/new.zip", "magnet:?xt=urn:btih:abc"}));
}

// The first link copied after the start or after the watch is turned on is offered, also when the clipboard
// held nothing readable until then; what it held when the watch was turned on is not.
TEST(ClipboardMonitor, TheFirstLinkCopiedAfterTheWatchIsOnIsOffered) {
  app();
  struct Step {
    bool enabled;
    std::optional<std::string> clip;
  };
  // The last two cases together require poll() to note the text even while disabled: a link
  // already seen while off stays silent, yet a different one found on the first enabled look is
  // offered.
  const struct {
    const char *name;
    std::vector<Step> steps;
    std::vector<std::string> offered;
  } cases[] = {
      {"an empty clipboard at start",
       {{true, std::nullopt}, {true, "http://h.example/a.zip"}},
       {"http://h.example/a.zip"}},
      {"a text at start", {{true, "words"}, {true, "http://h.example/a.zip"}}, {"http://h.example/a.zip"}},
      {"turned on, then a link",
       {{false, std::nullopt},
        {false, "http://h.example/old.zip"},
        {true, "http://h.example/old.zip"},
        {true, "http://h.example/a.zip"}},
       {"http://h.example/a.zip"}},
      {"a link copied before the first look after the turn-on",
       {{false, "http://h.example/old.zip"},
        {true, "http://h.example/a.zip"},
        {true, "http://h.example/b.zip"}},
       {"http://h.example/a.zip", "http://h.example/b.zip"}},
      {"a link copied while off",
       {{true, "words"}, {false, "http://h.example/off.zip"}, {true, "http://h.example/off.zip"}},
       {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts disabled and empty for each case; the first step sets both before the first poll().
    bool enabled = false;
    std::optional<std::string> clip;
    std::vector<std::string> links;
    ClipboardMonitor m(
        {[&] { return enabled; }, [&] { return clip; }, [&](const std::string &l) { links.push_back(l); }});
    for (const Step &step : c.steps) {
      enabled = step.enabled;
      clip = step.clip;
      m.poll();
    }
    EXPECT_EQ(links, c.offered);
  }
}

TEST(ClipboardMonitor, ReadsTheSystemClipboardOnItsTimer) {
  QApplication &a = app();
  // Gives the monitor a text to find at start, so the link that follows counts as new.
  QGuiApplication::clipboard()->setText("nothing yet");
  std::vector<std::string> links;
  ClipboardMonitor m({nullptr, nullptr, [&](const std::string &l) { links.push_back(l); }},
                     std::chrono::milliseconds(20));
  m.start();
  // Fires after about five of the monitor's 20 ms ticks, well past its first look.
  QTimer::singleShot(100, [] { QGuiApplication::clipboard()->setText("https://h.example/c.iso"); });
  // Both timers fire only while events are processed. The loop ends at the first link or after
  // about a second.
  for (int i = 0; i < 100 && links.empty(); ++i) {
    a.processEvents();
    QThread::msleep(10);
  }
  m.stop();
  EXPECT_EQ(links, (std::vector<std::string>{"https://h.example/c.iso"}));
}

} // namespace
