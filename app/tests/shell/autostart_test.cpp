/*
 * Tests the code that turns the desktop's autostart entry on and off, together with the lookup of
 * the installed marker. The fixture points HOME and XDG_CONFIG_HOME into a fresh temporary
 * directory, so each test starts without an entry and writes its own there. The tests build on
 * each other in scope: first where the entry lies, then how the program path is escaped, then
 * switching on and off, and at the end a real launch through gio that shows the escaping survives
 * being read back.
 */
#include "autostart.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "private_network.h"

// POSIX leaves the declaration of environ to the program; it hands the fixture's changed variables
// on to the spawned gio.
extern char **environ;

using namespace yorv::app;

namespace {

// A missing file reads as an empty string, which the wait loop for the "ran" file relies on.
std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AutostartTest : public ::testing::Test {
protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so this has to be a writable array, not
    // a pointer to a literal.
    char tmpl[] = "/tmp/autostart-test-XXXXXX";
    dir = ::mkdtemp(tmpl);
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
};

TEST_F(AutostartTest, EntryPathFollowsXdg) {
  EXPECT_EQ(autostart_entry_path(), dir / "config" / "autostart" / "OxelDownload.desktop");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(autostart_entry_path(), dir / "home" / ".config" / "autostart" / "OxelDownload.desktop");
}

TEST_F(AutostartTest, ExecQuoting) {
  // Two layers of escaping add up. A quote in the path becomes \" for the Exec quoting, then the
  // entry file's string rules double the backslash, giving \\"; one backslash in the path ends up
  // as four. A percent sign is doubled and the path moves behind /usr/bin/env, so the first word
  // holds no percent sign. Control characters and an empty path give no line.
  struct Case {
    std::string path;
    std::optional<std::string> exec;
  } cases[] = {
      {"/usr/bin/OxelDownload", R"("/usr/bin/OxelDownload" --background)"},
      {"/opt/My Apps/OxelDownload", R"("/opt/My Apps/OxelDownload" --background)"},
      {"/opt/a\"b/x", R"("/opt/a\\"b/x" --background)"},
      {"/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`" --background)"},
      {"/opt/a\\b", R"("/opt/a\\\\b" --background)"},
      {"/opt/100%/x", R"(/usr/bin/env "/opt/100%%/x" --background)"},
      {"/opt/%u %f/x", R"(/usr/bin/env "/opt/%%u %%f/x" --background)"},
      {"/opt/new\nline", std::nullopt},
      {"/opt/tab\tx", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(autostart_exec_line(c.path), c.exec) << c.path;
}

TEST_F(AutostartTest, OnOffAndTwice) {
  EXPECT_FALSE(autostart_enabled());
  EXPECT_FALSE(set_autostart_for(false, {})); // nothing to remove
  ASSERT_TRUE(set_autostart_for(true, "/opt/first/OxelDownload"));
  ASSERT_TRUE(set_autostart(true)); // the running executable replaces the first entry
  EXPECT_TRUE(autostart_enabled());
  const std::string text = read_file(autostart_entry_path());
  const std::string exe = *current_executable_path();
  EXPECT_NE(text.find("[Desktop Entry]\nType=Application\nName=Yorv Download\n"), std::string::npos) << text;
  // Expects the path unescaped, so it holds only while the test binary's own path has no character
  // that needs escaping.
  EXPECT_NE(text.find("\nExec=\"" + exe + "\" --background\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("/opt/first"), std::string::npos);
  // Two writes must leave a single file: neither a second entry nor a leftover temporary one.
  std::size_t files = 0;
  for ([[maybe_unused]] const auto &e :
       std::filesystem::directory_iterator(autostart_entry_path().parent_path()))
    ++files;
  EXPECT_EQ(files, 1u);
  EXPECT_TRUE(set_autostart(false));
  EXPECT_FALSE(autostart_enabled());
  // False here means there was no entry left to remove.
  EXPECT_FALSE(set_autostart(false));
  EXPECT_FALSE(set_autostart_for(true, "/bad\npath"));
  EXPECT_FALSE(autostart_enabled());
}

TEST_F(AutostartTest, InstalledMarker) {
  EXPECT_FALSE(installed_marker_exists(dir));
  // An empty file is enough: its presence counts, not its content.
  std::ofstream(dir / "Installed") << "";
  EXPECT_TRUE(installed_marker_exists(dir));
}

// The entry as the desktop reads it: GLib's launcher loads it and runs the program with "--background",
// whatever characters the program's folder holds.
TEST_F(AutostartTest, GlibStartsTheProgramOfTheEntry) {
  if (::access("/usr/bin/gio", X_OK) != 0)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("needs /usr/bin/gio");
  // "50%%x" checks that signs already doubled are doubled again: two become four in the entry and
  // two again at launch.
  for (const std::string folder :
       {"plain", "100%", "50%%x", "%u %f", "a b", "q\"uote", "$HOME `x`", "back\\slash"}) {
    SCOPED_TRACE(folder);
    const auto where = dir / "apps" / folder;
    std::filesystem::create_directories(where);
    const auto program = where / "OxelDownload";
    // printf repeats its format for each argument, so "ran" holds the program path and every
    // argument, each closed by "|". The file lands beside the script, so each folder has its own
    // result.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$(dirname \"$0\")/ran\"\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    ASSERT_TRUE(set_autostart_for(true, program.string()));
    // argv points into these strings, so they must stay unchanged until the spawn is done.
    std::vector<std::string> args = {"/usr/bin/gio", "launch", autostart_entry_path().string()};
    std::vector<char *> argv;
    for (auto &a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, (dir / "gio.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Has to follow the open: descriptor 2 becomes a copy of the log just opened as descriptor 1.
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_file(dir / "gio.log");
    // The launcher starts the program without waiting for it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_file(where / "ran").empty() && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(read_file(where / "ran"), program.string() + "|--background|")
        << read_file(autostart_entry_path());
  }
}

} // namespace
