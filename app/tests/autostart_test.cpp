#include "autostart.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace yorv::app;

namespace {

std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AutostartTest : public ::testing::Test {
protected:
  void SetUp() override {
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
  struct Case {
    std::string path;
    std::optional<std::string> exec;
  } cases[] = {
      {"/usr/bin/OxelDownload", R"("/usr/bin/OxelDownload" --background)"},
      {"/opt/My Apps/OxelDownload", R"("/opt/My Apps/OxelDownload" --background)"},
      {"/opt/a\"b/x", R"("/opt/a\\"b/x" --background)"},
      {"/opt/$HOME/`x`", R"("/opt/\\$HOME/\\`x\\`" --background)"},
      {"/opt/a\\b", R"("/opt/a\\\\b" --background)"},
      {"/opt/100%/x", R"("/opt/100%%/x" --background)"},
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
  EXPECT_NE(text.find("\nExec=\"" + exe + "\" --background\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("/opt/first"), std::string::npos);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto &e :
       std::filesystem::directory_iterator(autostart_entry_path().parent_path()))
    ++files;
  EXPECT_EQ(files, 1u);
  EXPECT_TRUE(set_autostart(false));
  EXPECT_FALSE(autostart_enabled());
  EXPECT_FALSE(set_autostart(false));
  EXPECT_FALSE(set_autostart_for(true, "/bad\npath"));
  EXPECT_FALSE(autostart_enabled());
}

TEST_F(AutostartTest, InstalledMarker) {
  EXPECT_FALSE(installed_marker_exists(dir));
  std::ofstream(dir / "Installed") << "";
  EXPECT_TRUE(installed_marker_exists(dir));
}

} // namespace
