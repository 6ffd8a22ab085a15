// The whole program on Xvfb, whose OpenGL is Mesa's llvmpipe: Qt Quick draws its windows with the basic
// render loop, and with the threaded one when the user asks for it. Read from what Qt Quick itself reports
// (QSG_INFO). Runs inside a private network namespace with a temporary home.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "private_network.h"
#include "program_setup.h"
#include "test_processes.h"
#include "test_support.h"
#include "x_display.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string program = std::string(YORV_BINARY_DIR) + "/app/OxelDownload";

using yorv::test::read_file;

int occurrences(const std::string &text, const std::string &part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
    ++n;
  return n;
}

TEST(InnerRenderLoopProgram, BasicLoopOnTheSoftwareRasterizerUnlessTheUserChoseOne) {
  if (!yorv::test::in_private_network())
    GTEST_SKIP() << "runs inside its own network namespace";
  struct Case {
    const char *name;
    std::vector<std::string> env;
    const char *loop; // as Qt Quick reports it
  };
  const Case cases[] = {
      {"no loop asked for", {}, "qt.scenegraph.general: basic render loop"},
      {"the threaded loop asked for",
       {"QSG_RENDER_LOOP=threaded"},
       "qt.scenegraph.general: threaded render loop"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path root = yorv::test::make_temp_dir("render-loop-program");
    const fs::path saved = root / "saved", data = root / "data/Oxel/OxelDownload/data";
    fs::create_directories(saved);
    fs::create_directories(data);
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    const int api_port = yorv::test::free_port();
    std::ofstream(data / "settings.json") << yorv::app::test::quiet_settings(saved, api_port);

    yorv::test::XvfbDisplay xvfb("1280x800x24");
    ASSERT_NE(xvfb.name(), "");
    std::vector<std::string> env = yorv::app::test::program_env(root, xvfb.name());
    env.push_back("QSG_INFO=1");
    env.insert(env.end(), c.env.begin(), c.env.end());
    const fs::path log = root / "app.log";
    {
      yorv::test::ChildProcess app({"/bin/sh", "-c", "exec '" + program + "' >'" + log.string() + "' 2>&1"},
                                   false, env);
      // Qt Quick names its loop when the first window is made and the renderer once it first draws.
      ASSERT_TRUE(yorv::test::wait_until(
          [&] { return read_file(log).find("qt.rhi.general: OpenGL VENDOR") != std::string::npos; }, 60s,
          100ms))
          << read_file(log);
      // Ended once it is wholly up (its browser API answers), as the other program tests end it, not in the
      // middle of its start.
      ASSERT_TRUE(yorv::test::wait_for_port(api_port, 60s)) << read_file(log);
    }
    const std::string said = read_file(log);
    ASSERT_TRUE(said.find("RENDERER: llvmpipe") != std::string::npos ||
                said.find("RENDERER: softpipe") != std::string::npos)
        << "Xvfb's OpenGL is not Mesa's software rasterizer:\n"
        << said;
    EXPECT_NE(said.find(c.loop), std::string::npos) << "not \"" << c.loop << "\" in:\n" << said;
    EXPECT_EQ(occurrences(said, "render loop"), 1) << said;
    fs::remove_all(root);
  }
}

TEST(RenderLoopProgram, RunInPrivateNetwork) {
  yorv::test::expect_passes_in_private_network("InnerRenderLoopProgram.*", {"/usr/bin/Xvfb"});
}

} // namespace
