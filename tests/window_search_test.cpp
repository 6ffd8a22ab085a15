// The window searches of the program tests on a real X server: a window of another client that goes while
// a search walks the tree never makes a window that is there look gone, nor an error text look like a window.

#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "private_network.h"
#include "test_processes.h"
#include "x_display.h"

namespace {

using namespace std::chrono_literals;

// A window titled "Kept" that stays, and beside it windows made and destroyed all the time, as Qt makes and
// drops short-lived ones; says "ready" once the kept one is mapped.
const std::string churn = R"(
import ctypes
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XCreateSimpleWindow.restype = ctypes.c_ulong
x.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 3 + [ctypes.c_ulong] * 2
x.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
x.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XDestroyWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
root = x.XDefaultRootWindow(d)
kept = x.XCreateSimpleWindow(d, root, 0, 0, 100, 100, 0, 0, 0)
x.XStoreName(d, kept, b"Kept")
x.XMapWindow(d, kept)
x.XSync(d, 0)
print("ready", flush=True)
while True:
    made = [x.XCreateSimpleWindow(d, root, 200, 200, 10, 10, 0, 0, 0) for _ in range(20)]
    for w in made:
        x.XMapWindow(d, w)
    x.XSync(d, 0)
    for w in made:
        x.XDestroyWindow(d, w)
    x.XSync(d, 0)
)";

TEST(WindowSearch, WindowsGoingMidSearchHideNoOther) {
  for (const char *tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool", "/usr/bin/python3"})
    if (::access(tool, X_OK) != 0)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("needs " << tool);
  yorv::test::XvfbDisplay display("800x600x24");
  ASSERT_FALSE(display.name().empty());
  const std::vector<std::string> env = {"DISPLAY=" + display.name()};
  yorv::test::ChildProcess windows({"/usr/bin/python3", "-c", churn}, true, env);
  ASSERT_EQ(windows.read_line(60s), "ready");
  // A bare xdotool search ends at the first window gone under it; about every other one here does.
  for (int i = 0; i < 40; ++i) {
    SCOPED_TRACE(i);
    const auto kept = yorv::test::search_windows({"--onlyvisible", "--name", "^Kept$"}, env);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(yorv::test::visible_window_id("^Kept$", env), kept.front());
    EXPECT_TRUE(yorv::test::search_windows({"--onlyvisible", "--name", "^Gone$"}, env).empty());
  }
}

} // namespace
