// The Options form without a window: what opening shows for a settings record, what OK writes back (the
// clamps and clean-ups of each field, the keys it never touches), the checks of OK and their order, and the
// server-limit and site-login list commands.
#include "options_form.h"

#include <functional>

#include <unistd.h>

#include <gtest/gtest.h>

#include "i18n.h"

using namespace yorv::app;
namespace eng = yorv::engine;

namespace {

// A record with a value other than the default in every key the form shows, each within what the form
// can show.
eng::Settings unusual_settings() {
  // A key left at its default here would weaken the round trip: a fill or apply that dropped it
  // would hand back the same default and the records would still match. A key newly shown by the
  // form needs its own unusual value here.
  eng::Settings s;
  s.language = "ar";
  s.theme = 2;
  s.close_to_tray = false;
  s.clipboard_monitor = false;
  s.auto_start_clipboard = true;
  s.double_click = 1;
  s.show_tips = false;
  s.browser_port = 12345;
  s.skip_key = "shift";
  s.force_key = "ctrl";
  // Single blanks between the words, because OK splits this field and joins it again with one
  // blank. The mixed case has to survive that.
  s.capture_exts = "ZIP iso Mp4";
  // The double blank is deliberate: OK trims the ends of this field and leaves its inside alone,
  // unlike the capture extensions.
  s.skip_sites = "*.example.org  example.net";
  s.skip_addresses = {"http://a.example/*", "https://b.example/x"};
  s.panel_enabled = false;
  s.panel_skip_sites = "video.example";
  s.panel_min_video_kb = 700;
  s.panel_min_audio_kb = 90;
  s.download_dir = "/data/downloads";
  s.category_folders = false;
  s.temp_dir = std::filesystem::path("/data/parts");
  s.show_start_dialog = false;
  s.start_while_info = false;
  s.show_complete_dialog = false;
  s.progress_mode = 2;
  // Has to agree with the mode above. OK derives this switch as mode < 2, so true next to mode 2
  // would come back as false and break the equality.
  s.show_progress_window = false;
  s.duplicate_action = 3;
  s.set_file_date = true;
  s.virus_scan = true;
  s.virus_program = "/usr/bin/clamscan";
  s.virus_args = "--no-summary [File]";
  s.user_agent = "Agent/1.0";
  s.connection_type = 1;
  s.connections = 7;
  s.max_active = 4;
  s.retries = 3;
  s.quota_on = true;
  s.quota_mb = 5000;
  s.quota_hours = 48;
  s.proxy_mode = 2;
  s.proxy_host = "proxy.example";
  s.proxy_port = 3128;
  s.proxy_user = "me";
  // Blanks at both ends show that the password is not trimmed, while the other proxy texts are.
  s.proxy_password = " secret with blanks ";
  s.proxy_bypass = "localhost *.lan";
  // The two lists do not travel in the form. They pass through the edit state, which the list
  // commands change and OK stores.
  s.server_limits = {{"files.example", 3}};
  s.logins = {{"example.com/private", "ann", "pw"}};
  s.sounds_on = true;
  s.sound_complete = "/s/a.wav";
  s.sound_failed = "/s/b.wav";
  s.sound_queue_start = "/s/c.wav";
  s.sound_queue_done = "/s/d.wav";
  s.speed_limit_on = true;
  // Must not be 0: an unset limit is shown as 500, so 0 would not test a plain round trip.
  s.speed_limit_kb = 250;
  s.limiter_on_startup = true;
  return s;
}

// Runs OK with the lists of `copy` as the edit state, so that a test of single fields gets both
// lists back unchanged. `copy` also supplies the keys the form does not show and the stored values
// some fields fall back to.
eng::Settings apply(const OptionsForm &form, const eng::Settings &copy = {}) {
  return apply_options_form(form, OptionsEditState{copy.server_limits, copy.logins}, copy);
}

} // namespace

TEST(OptionsForm, FillThenApplyGivesTheSameSettings) {
  set_active_language("en");
  const eng::Settings s = unusual_settings();
  const OptionsForm form = fill_options_form(s, true, 0);
  // Form and copy hold the same values here, so this catches a field that is changed on the way. A
  // field that OK forgets to write would still pass, as the copy already has it; the second half
  // of the test is there for that.
  EXPECT_EQ(apply_options_form(form, fill_options_edit_state(s), s), s);

  // Onto another copy: every shown key comes from the form, every other key from the copy.
  eng::Settings other;
  // These five keys are not shown by the form. Each gets a value that differs from the one in `s`,
  // so that overwriting it shows up in the comparison.
  other.queues.push_back(eng::queue_def_new(2, "Night", 2, std::nullopt));
  other.category_dirs["Video"] = "/v";
  other.columns = {"name"};
  other.tip_index = 5;
  other.autostart_set = true;
  // The expected record is `s` with the five unshown keys taken from `other`. A new key that the
  // form does not show belongs both in this list and in the one above.
  eng::Settings want = s;
  want.queues = other.queues;
  want.category_dirs = other.category_dirs;
  want.columns = other.columns;
  want.tip_index = other.tip_index;
  want.autostart_set = other.autostart_set;
  // The edit state comes from `s`, while `other` has none of its list entries. The limits and
  // logins in the result can therefore have come from the edit state alone.
  EXPECT_EQ(apply_options_form(form, fill_options_edit_state(s), other), want);
}

TEST(OptionsForm, FillShowsKeysWithinTheControlsRanges) {
  set_active_language("en");
  struct Case {
    const char *what;
    // `stored` plants one value in a default record and `shown` reads back the one control it
    // should affect.
    std::function<void(eng::Settings &)> stored;
    std::function<int(const OptionsForm &)> shown;
    int want;
  };
  // Out-of-range numbers do not share one rule. Connections 40 goes to the nearest end, 32, but
  // theme 7 falls back to 0 and not to 3. An unknown key name shows as index 3, the entry that OK
  // writes as "none". A speed limit of 0 means unset and shows as 500, while one above the range
  // is cut to 1000000.
  const Case cases[] = {
      {"theme outside 0..3 is Light", [](auto &s) { s.theme = 7; }, [](auto &f) { return f.theme; }, 0},
      {"theme 3", [](auto &s) { s.theme = 3; }, [](auto &f) { return f.theme; }, 3},
      {"Arabic", [](auto &s) { s.language = "ar"; }, [](auto &f) { return f.language_index; }, 1},
      {"English", [](auto &s) { s.language = "en"; }, [](auto &f) { return f.language_index; }, 0},
      {"double click 5", [](auto &s) { s.double_click = 5; }, [](auto &f) { return f.double_click; }, 1},
      {"key alt", [](auto &s) { s.skip_key = "alt"; }, [](auto &f) { return f.skip_key_index; }, 0},
      {"key ctrl", [](auto &s) { s.skip_key = "ctrl"; }, [](auto &f) { return f.skip_key_index; }, 1},
      {"key shift", [](auto &s) { s.force_key = "shift"; }, [](auto &f) { return f.force_key_index; }, 2},
      {"unknown key", [](auto &s) { s.force_key = "meta"; }, [](auto &f) { return f.force_key_index; }, 3},
      {"video KB", [](auto &s) { s.panel_min_video_kb = 900000; },
       [](auto &f) { return f.panel_min_video_kb; }, 100000},
      {"audio KB", [](auto &s) { s.panel_min_audio_kb = 900000; },
       [](auto &f) { return f.panel_min_audio_kb; }, 100000},
      {"progress mode", [](auto &s) { s.progress_mode = 9; }, [](auto &f) { return f.progress_mode; }, 2},
      {"duplicates", [](auto &s) { s.duplicate_action = 9; }, [](auto &f) { return f.duplicate_action; }, 3},
      {"connection type", [](auto &s) { s.connection_type = 9; }, [](auto &f) { return f.connection_type; },
       2},
      {"connections 0", [](auto &s) { s.connections = 0; }, [](auto &f) { return f.connections; }, 1},
      {"connections 40", [](auto &s) { s.connections = 40; }, [](auto &f) { return f.connections; }, 32},
      {"max active", [](auto &s) { s.max_active = 500; }, [](auto &f) { return f.max_active; }, 100},
      {"retries 500", [](auto &s) { s.retries = 500; }, [](auto &f) { return f.retries; }, 100},
      {"quota 0 MB", [](auto &s) { s.quota_mb = 0; }, [](auto &f) { return f.quota_mb; }, 1},
      {"quota huge", [](auto &s) { s.quota_mb = 1ull << 40; }, [](auto &f) { return f.quota_mb; }, 10000000},
      {"quota 0 hours", [](auto &s) { s.quota_hours = 0; }, [](auto &f) { return f.quota_hours; }, 1},
      {"quota hours", [](auto &s) { s.quota_hours = 1000; }, [](auto &f) { return f.quota_hours; }, 720},
      {"proxy mode", [](auto &s) { s.proxy_mode = 9; }, [](auto &f) { return f.proxy_mode; }, 2},
      {"proxy port 0", [](auto &s) { s.proxy_port = 0; }, [](auto &f) { return f.proxy_port; }, 1},
      // Never set: the Limiter's own 500.
      {"limit 0", [](auto &s) { s.speed_limit_kb = 0; }, [](auto &f) { return f.speed_limit_kb; }, 500},
      {"limit huge", [](auto &s) { s.speed_limit_kb = 1ull << 40; }, [](auto &f) { return f.speed_limit_kb; },
       1000000},
  };
  for (const auto &c : cases) {
    // A new record for each case, so that a value planted by one row cannot affect the next.
    eng::Settings s;
    c.stored(s);
    EXPECT_EQ(c.shown(fill_options_form(s, false, 0)), c.want) << c.what;
  }
  eng::Settings s;
  s.skip_addresses = {"a", "b"};
  // No temp folder is shown as empty text. OK turns blank text back into no folder, so the two
  // states survive opening and closing the form.
  s.temp_dir.reset();
  const OptionsForm f = fill_options_form(s, false, 0);
  EXPECT_EQ(f.skip_addresses, "a\nb");
  EXPECT_EQ(f.temp_dir, "");
  // -1 means that no row is chosen. The remove commands ignore it, so a removal straight after
  // opening changes nothing.
  EXPECT_EQ(f.server_limit_selected, -1);
  EXPECT_EQ(f.login_selected, -1);
}

// OK keeps the older progress-window switch in step with the mode, so that a settings file read as one of an
// older version (whose mode is taken from that switch) gives the same choice back.
TEST(OptionsForm, OkKeepsTheProgressWindowSwitchInStep) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // files.
  const auto dir = std::filesystem::temp_directory_path() / ("options-form-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (int mode = 0; mode < 3; ++mode) {
    for (bool stored_switch : {false, true}) {
      SCOPED_TRACE("mode " + std::to_string(mode) + (stored_switch ? ", switch on" : ", switch off"));
      eng::Settings copy;
      copy.download_dir = "/d";
      copy.show_progress_window = stored_switch;
      // The stored record starts out consistent: switch on with mode 0, switch off with mode 2.
      // The mode picked below then either agrees with it or contradicts it.
      copy.progress_mode = stored_switch ? 0 : 2;
      OptionsForm f = fill_options_form(copy, false, 0);
      f.progress_mode = mode;
      eng::Settings s = apply(f, copy);
      // The picked mode decides alone, whatever the stored switch was. With the switch stored off
      // and mode 1 picked, OK writes it on; with it stored on and mode 2 picked, OK writes it off.
      EXPECT_EQ(s.show_progress_window, mode < 2);
      // Read back as a file of version 3: the mode comes from the switch ("Minimized" reads as "Normally").
      s.version = 3;
      const auto file = dir / "old.json";
      ASSERT_TRUE(eng::save_settings(s, file));
      const eng::Settings back = eng::load_settings(file);
      // Both sides are reduced to "is it 2", because a switch with two states cannot tell mode 0
      // from mode 1. Comparing the modes directly would fail for mode 1.
      EXPECT_EQ(back.progress_mode == 2, mode == 2);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(OptionsForm, ApplyClampsAndCleansEveryField) {
  struct Case {
    const char *what;
    // `typed` edits one field of a freshly filled form, as a user would, and `stored` judges the
    // record that OK makes of it.
    std::function<void(OptionsForm &)> typed;
    std::function<bool(const eng::Settings &)> stored;
  };
  // The stored ranges are not the shown ones: retries 500 and video KB 200000 are kept here,
  // though opening would show each as 100 and 100000. The speed limit depends on the stored value.
  // The copy has 0, shown as 500, so 500 with the limiter off still means unset and stays 0.
  // Turning the limiter on stores the 500, and 501 is stored as typed. In the capture words a tab,
  // a line break and the wide blank U+3000 separate like a space.
  const Case cases[] = {
      {"port 80", [](auto &f) { f.browser_port = 80; }, [](auto &s) { return s.browser_port == 1024; }},
      {"port 70000", [](auto &f) { f.browser_port = 70000; },
       [](auto &s) { return s.browser_port == 65535; }},
      {"proxy port 0", [](auto &f) { f.proxy_port = 0; }, [](auto &s) { return s.proxy_port == 1; }},
      {"proxy port 70000", [](auto &f) { f.proxy_port = 70000; },
       [](auto &s) { return s.proxy_port == 65535; }},
      {"theme 9", [](auto &f) { f.theme = 9; }, [](auto &s) { return s.theme == 3; }},
      {"theme -1", [](auto &f) { f.theme = -1; }, [](auto &s) { return s.theme == 0; }},
      {"language 1", [](auto &f) { f.language_index = 1; }, [](auto &s) { return s.language == "ar"; }},
      {"language 5", [](auto &f) { f.language_index = 5; }, [](auto &s) { return s.language == "en"; }},
      {"double click 3", [](auto &f) { f.double_click = 3; }, [](auto &s) { return s.double_click == 1; }},
      {"double click -2", [](auto &f) { f.double_click = -2; }, [](auto &s) { return s.double_click == 0; }},
      {"skip key none", [](auto &f) { f.skip_key_index = 3; }, [](auto &s) { return s.skip_key == "none"; }},
      {"force key alt", [](auto &f) { f.force_key_index = 0; }, [](auto &s) { return s.force_key == "alt"; }},
      {"connections 0", [](auto &f) { f.connections = 0; }, [](auto &s) { return s.connections == 1; }},
      {"connections 40", [](auto &f) { f.connections = 40; }, [](auto &s) { return s.connections == 32; }},
      {"max active 500", [](auto &f) { f.max_active = 500; }, [](auto &s) { return s.max_active == 100; }},
      {"retries 500 kept", [](auto &f) { f.retries = 500; }, [](auto &s) { return s.retries == 500; }},
      {"retries -1", [](auto &f) { f.retries = -1; }, [](auto &s) { return s.retries == 0; }},
      {"quota 0 MB", [](auto &f) { f.quota_mb = 0; }, [](auto &s) { return s.quota_mb == 1; }},
      {"quota 0 hours", [](auto &f) { f.quota_hours = 0; }, [](auto &s) { return s.quota_hours == 1; }},
      {"progress mode 5", [](auto &f) { f.progress_mode = 5; }, [](auto &s) { return s.progress_mode == 2; }},
      {"duplicates 5", [](auto &f) { f.duplicate_action = 5; },
       [](auto &s) { return s.duplicate_action == 3; }},
      {"connection type 5", [](auto &f) { f.connection_type = 5; },
       [](auto &s) { return s.connection_type == 2; }},
      {"video KB -5", [](auto &f) { f.panel_min_video_kb = -5; },
       [](auto &s) { return s.panel_min_video_kb == 0; }},
      {"video KB big kept", [](auto &f) { f.panel_min_video_kb = 200000; },
       [](auto &s) { return s.panel_min_video_kb == 200000; }},
      {"limit 0", [](auto &f) { f.speed_limit_kb = 0; }, [](auto &s) { return s.speed_limit_kb == 1; }},
      {"limit never set and unchanged stays unset", [](auto &) {},
       [](auto &s) { return s.speed_limit_kb == 0; }},
      {"limit 500 typed over the unset one stays unset", [](auto &f) { f.speed_limit_kb = 500; },
       [](auto &s) { return s.speed_limit_kb == 0; }},
      {"limiter turned on over the unset limit keeps the shown one", [](auto &f) { f.speed_limit_on = true; },
       [](auto &s) { return s.speed_limit_on && s.speed_limit_kb == 500; }},
      {"limit changed", [](auto &f) { f.speed_limit_kb = 501; },
       [](auto &s) { return s.speed_limit_kb == 501; }},
      {"limit over the top", [](auto &f) { f.speed_limit_kb = 2000000; },
       [](auto &s) { return s.speed_limit_kb == 1000000; }},
      {"capture words", [](auto &f) { f.capture_exts = "  ZIP \t iso\n\n Mp4\u3000RAR "; },
       [](auto &s) { return s.capture_exts == "ZIP iso Mp4 RAR"; }},
      {"skip sites trimmed", [](auto &f) { f.skip_sites = "  a.example  b.example \n"; },
       [](auto &s) { return s.skip_sites == "a.example  b.example"; }},
      {"addresses", [](auto &f) { f.skip_addresses = " http://a/* \n\n   \nhttp://b/\r\n"; },
       [](auto &s) {
         // The text splits at the line feeds into five pieces, of which three are blank and
         // dropped. Trimming also takes the carriage return off the second address, so text with
         // Windows line ends gives the same list.
         return s.skip_addresses == std::vector<std::string>{"http://a/*", "http://b/"};
       }},
      {"panel sites trimmed", [](auto &f) { f.panel_skip_sites = " v.example "; },
       [](auto &s) { return s.panel_skip_sites == "v.example"; }},
      {"folder trimmed", [](auto &f) { f.download_dir = "  /d/x  "; },
       [](auto &s) { return s.download_dir == "/d/x"; }},
      {"temp blank is none", [](auto &f) { f.temp_dir = "   "; }, [](auto &s) { return !s.temp_dir; }},
      {"temp folder", [](auto &f) { f.temp_dir = " /t "; },
       [](auto &s) { return s.temp_dir == std::filesystem::path("/t"); }},
      {"scanner trimmed", [](auto &f) { f.virus_program = " /bin/scan "; },
       [](auto &s) { return s.virus_program == "/bin/scan"; }},
      {"scanner args trimmed", [](auto &f) { f.virus_args = " [File] "; },
       [](auto &s) { return s.virus_args == "[File]"; }},
      {"agent trimmed", [](auto &f) { f.user_agent = " A/2 "; },
       [](auto &s) { return s.user_agent == "A/2"; }},
      {"blank agent keeps the stored one", [](auto &f) { f.user_agent = "   "; },
       [](auto &s) { return s.user_agent == "Stored/1"; }},
      {"proxy host trimmed", [](auto &f) { f.proxy_host = " p.example "; },
       [](auto &s) { return s.proxy_host == "p.example"; }},
      {"proxy user trimmed", [](auto &f) { f.proxy_user = " u "; },
       [](auto &s) { return s.proxy_user == "u"; }},
      {"password as typed", [](auto &f) { f.proxy_password = " p w "; },
       [](auto &s) { return s.proxy_password == " p w "; }},
      {"bypass trimmed", [](auto &f) { f.proxy_bypass = " localhost "; },
       [](auto &s) { return s.proxy_bypass == "localhost"; }},
      {"sound trimmed", [](auto &f) { f.sound_queue_done = " /s/x.wav "; },
       [](auto &s) { return s.sound_queue_done == "/s/x.wav"; }},
      {"sound emptied", [](auto &f) { f.sound_failed = ""; }, [](auto &s) { return s.sound_failed.empty(); }},
  };
  eng::Settings copy;
  // A recognisable agent, so that the blank-agent case proves the value came from the stored
  // record and not from a built-in default.
  copy.user_agent = "Stored/1";
  for (const auto &c : cases) {
    OptionsForm f = fill_options_form(copy, false, 0);
    c.typed(f);
    // OK gets the same record the form was filled from. The unset speed limit and the blank agent
    // both depend on that: with another copy, the fallback values would not be the ones behind the
    // form.
    EXPECT_TRUE(c.stored(apply(f, copy))) << c.what;
  }
}

TEST(OptionsForm, ChecksOfOkInOrder) {
  // The refusals are compared as English text, so the language has to be set before the checks
  // run.
  set_active_language("en");
  struct Case {
    const char *what;
    std::string folder;
    int proxy_mode;
    std::string proxy_host;
    // Empty when OK may go on, otherwise the message the user sees.
    std::optional<std::string> refused;
  };
  const std::string folder = "Choose a download folder (Save To)";
  const std::string proxy = "Type the proxy address (Proxy / Server)";
  // Only the first failing check is reported: with folder and proxy host both blank, the answer is
  // the folder message. Blank text counts as empty for both. The host is demanded in mode 2 alone,
  // so modes 0 and 1 pass without one.
  const Case cases[] = {
      {"empty folder", "", 0, "", folder},
      {"blank folder", " \t ", 0, "", folder},
      {"the folder is checked first", " ", 2, " ", folder},
      {"manual proxy without host", "/d", 2, "  ", proxy},
      {"system proxy without host", "/d", 1, "", std::nullopt},
      {"no proxy without host", "/d", 0, "", std::nullopt},
      {"manual proxy with host", "/d", 2, "p.example", std::nullopt},
  };
  for (const auto &c : cases) {
    OptionsForm f = fill_options_form(eng::Settings{}, false, 0);
    // The three checked fields are set in every case, so the outcome does not hang on the defaults
    // of the record.
    f.download_dir = c.folder;
    f.proxy_mode = c.proxy_mode;
    f.proxy_host = c.proxy_host;
    EXPECT_EQ(validate_options_form(f), c.refused) << c.what;
  }
}

TEST(OptionsForm, QuotaNote) {
  set_active_language("en");
  const std::string off = "When the limit is reached the downloads stop, and go on by themselves later.";
  // With the quota off the count is ignored: 5000 bytes leave no trace in the note.
  EXPECT_EQ(quota_note_text(false, 5000), off);
  // Units step by 1024. 1023 stays in bytes without decimals, and 1536 / 1024 gives 1.50 KB. TB is
  // the last unit, so 3 * 2^50 bytes become 3072.00 TB instead of moving up once more.
  EXPECT_EQ(quota_note_text(true, 0), "Downloaded in the current period: 0 B");
  EXPECT_EQ(quota_note_text(true, 1023), "Downloaded in the current period: 1023 B");
  EXPECT_EQ(quota_note_text(true, 1536), "Downloaded in the current period: 1.50 KB");
  EXPECT_EQ(quota_note_text(true, 5ull << 30), "Downloaded in the current period: 5.00 GB");
  EXPECT_EQ(quota_note_text(true, 3ull << 50), "Downloaded in the current period: 3072.00 TB");
  // A default record has the quota off, so filling the form picks the general note even though 99
  // bytes are passed.
  EXPECT_EQ(fill_options_form(eng::Settings{}, false, 99).quota_note, off);
}

TEST(OptionsForm, ServerLimitList) {
  set_active_language("en");
  struct Case {
    const char *what;
    std::string typed;
    int connections;
    std::vector<eng::ServerLimit> want;
    bool refused;
  };
  // Mixed case on purpose: it shows that hosts are matched without regard to case and that an
  // update keeps the spelling already in the list.
  const std::vector<eng::ServerLimit> start = {{"Files.Example", 3}};
  const Case cases[] = {
      {"scheme and path go",
       "  https://dl.example/a/b?c ",
       5,
       {{"Files.Example", 3}, {"dl.example", 5}},
       false},
      {"every leading scheme goes",
       "http://https://HTTP://Mirror.example/x",
       2,
       {{"Files.Example", 3}, {"Mirror.example", 2}},
       false},
      {"same host in other case updates", "FILES.example", 9, {{"Files.Example", 9}}, false},
      {"connections clamped up", "a.example", 0, {{"Files.Example", 3}, {"a.example", 1}}, false},
      {"connections clamped down", "a.example", 99, {{"Files.Example", 3}, {"a.example", 32}}, false},
      {"blank refused", "   ", 4, start, true},
      {"scheme only refused", "https://", 4, start, true},
      {"path only refused", "/files", 4, start, true},
  };
  for (const auto &c : cases) {
    OptionsEditState edit{start, {}};
    OptionsForm f;
    f.server_limit_host = c.typed;
    f.server_limit_connections = c.connections;
    EXPECT_EQ(options_add_server_limit(f, edit), !c.refused) << c.what;
    // For a refused entry the expected list is `start`, so this also checks that a refusal leaves
    // the list alone.
    EXPECT_EQ(edit.server_limits, c.want) << c.what;
    if (c.refused) {
      EXPECT_EQ(f.message, "Type the server, e.g. example.com") << c.what;
      // A refusal keeps the text as typed, blanks included, so that the user can correct it. A
      // successful add empties the field for the next entry.
      EXPECT_EQ(f.server_limit_host, c.typed) << c.what;
    } else {
      EXPECT_EQ(f.message, "") << c.what;
      EXPECT_EQ(f.server_limit_host, "") << c.what;
    }
  }

  struct Removal {
    int selected;
    std::size_t left;
  };
  // Two rows exist, so indexes 0 and 1 remove one. Index 2 is the first past the end and must be
  // ignored, like -1 and 7. The selection goes back to -1 either way, because an old index could
  // point at another row after a removal.
  for (const auto &r : {Removal{0, 1}, Removal{1, 1}, Removal{2, 2}, Removal{-1, 2}, Removal{7, 2}}) {
    OptionsEditState edit{{{"a", 1}, {"b", 2}}, {}};
    OptionsForm f;
    f.server_limit_selected = r.selected;
    options_remove_server_limit(f, edit);
    EXPECT_EQ(edit.server_limits.size(), r.left) << r.selected;
    EXPECT_EQ(f.server_limit_selected, -1);
  }
  // The sizes above do not tell which row went. This checks that the chosen one is gone and the
  // other is left.
  OptionsEditState edit{{{"a", 1}, {"b", 2}}, {}};
  OptionsForm f;
  f.server_limit_selected = 0;
  options_remove_server_limit(f, edit);
  EXPECT_EQ(edit.server_limits, (std::vector<eng::ServerLimit>{{"b", 2}}));
}

TEST(OptionsForm, SiteLoginList) {
  set_active_language("en");
  struct Case {
    const char *what;
    std::string site, user, password;
    std::vector<eng::SiteLogin> want;
    bool refused;
  };
  const std::vector<eng::SiteLogin> start = {{"Example.com/Private", "ann", "old"}};
  // Site and user are trimmed, but the password is stored as typed, so " pw " keeps its blanks,
  // and it may be empty. Sites match without regard to case, path included. An update replaces
  // user and password and leaves the site text as it was. Unlike a server limit, a site keeps its
  // path, so logins can differ by folder.
  const Case cases[] = {
      {"new login",
       " other.example ",
       " bob ",
       " pw ",
       {{"Example.com/Private", "ann", "old"}, {"other.example", "bob", " pw "}},
       false},
      {"update keeps the site as written",
       "EXAMPLE.COM/private",
       "carl",
       "new",
       {{"Example.com/Private", "carl", "new"}},
       false},
      {"empty password allowed",
       "x.example",
       "u",
       "",
       {{"Example.com/Private", "ann", "old"}, {"x.example", "u", ""}},
       false},
      {"blank site refused", "  ", "u", "p", start, true},
      {"blank user refused", "x.example", " ", "p", start, true},
  };
  for (const auto &c : cases) {
    // The first member is the server limits, which play no part here; the logins under test are
    // the second.
    OptionsEditState edit{{}, start};
    OptionsForm f;
    f.login_site = c.site;
    f.login_user = c.user;
    f.login_password = c.password;
    EXPECT_EQ(options_add_site_login(f, edit), !c.refused) << c.what;
    EXPECT_EQ(edit.logins, c.want) << c.what;
    if (c.refused) {
      EXPECT_EQ(f.message, "Type the site and the user name") << c.what;
    } else {
      // The joined text is empty only if all four parts are. One check thus covers the three
      // cleared fields and the absent message.
      EXPECT_EQ(f.login_site + f.login_user + f.login_password + f.message, "") << c.what;
    }
  }

  const OptionsEditState two{{}, {{"a.example", "ann", "pa"}, {"b.example", "bob", "pb"}}};
  struct Pick {
    int row;
    std::string site;
    int selected;
  };
  // Row -1 chooses the first login. Row 2 is past the end of the two and must change nothing: the
  // preset "typed" and 5 are still there afterwards, which values set by the command would have
  // replaced.
  for (const auto &p : {Pick{-1, "a.example", 0}, Pick{1, "b.example", 1}, Pick{2, "typed", 5}}) {
    OptionsForm f;
    f.login_site = "typed";
    f.login_selected = 5;
    options_select_site_login(f, two, p.row);
    EXPECT_EQ(f.login_site, p.site) << p.row;
    EXPECT_EQ(f.login_selected, p.selected) << p.row;
  }
  OptionsForm f;
  // With no logins, even row 0 is past the end, and the site field stays empty.
  options_select_site_login(f, OptionsEditState{}, 0);
  EXPECT_EQ(f.login_site, "");

  OptionsEditState edit = two;
  // Index 9 has no row, so both logins must stay. The index is then set anew before the real
  // removal.
  f.login_selected = 9;
  options_remove_site_login(f, edit);
  EXPECT_EQ(edit.logins.size(), 2u);
  f.login_selected = 1;
  options_remove_site_login(f, edit);
  // Comparing the whole list shows that row 1 went and that the remaining login kept its user and
  // password.
  EXPECT_EQ(edit.logins, (std::vector<eng::SiteLogin>{{"a.example", "ann", "pa"}}));
  EXPECT_EQ(f.login_selected, -1);
}
