#pragma once

// Runs tests of the current test program again on a desktop of their own, where Qt's accessibility bridge
// (AT-SPI) is active as it is for a screen reader: a private Xvfb, the xcb platform, a private D-Bus
// session, its accessibility bus started (Qt only watches for one, it does not ask for it) and temporary
// HOME and XDG folders.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <QAccessible>
#include <QCoreApplication>
#include <QTest>

#include "private_network.h"
#include "x_display.h"

namespace yorv::app::test {

// Set in the inner run.
inline constexpr const char *accessibility_bridge_env = "YORV_ACCESSIBILITY_BRIDGE";

inline bool under_accessibility_bridge() {
  return std::getenv(accessibility_bridge_env) != nullptr;
}

struct BridgeRun {
  std::string skip; // why it could not run, when it did not
  bool passed = false;
  std::string log;
};

// Runs the tests `test_filter` names; passed when they ran, all passed, and at least one did.
inline BridgeRun run_under_accessibility_bridge(const std::string &test_filter) {
  BridgeRun out;
  for (const char *tool : {"/usr/bin/dbus-run-session", "/usr/bin/dbus-send", "/usr/bin/Xvfb",
                           "/usr/libexec/at-spi-bus-launcher"})
    if (::access(tool, X_OK) != 0) {
      out.skip = std::string("needs ") + tool;
      return out;
    }
  yorv::test::XvfbDisplay display;
  if (display.name().empty()) {
    out.log = "Xvfb did not start";
    return out;
  }
  char tmpl[] = "/tmp/yorv-a11y-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string self = yorv::test::own_program();
  std::string script;
#if defined(__SANITIZE_ADDRESS__)
  // Whole stacks, so that the leak check can tell Qt's own leak under the bridge (see leaks.supp) from ours.
  script = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0\" ";
#endif
  script +=
      "HOME='" + dir + "' XDG_CONFIG_HOME='" + dir + "/config' XDG_CACHE_HOME='" + dir +
      "/cache' XDG_DATA_HOME='" + dir + "/data' XDG_RUNTIME_DIR='" + dir + "' DISPLAY='" + display.name() +
      "' QT_QPA_PLATFORM=xcb YORV_TEST_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 " +
      accessibility_bridge_env +
      "=1 exec /usr/bin/dbus-run-session -- /bin/sh -c \"/usr/bin/dbus-send --session --print-reply "
      "--dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress && exec '" +
      self + "' --gtest_filter='" + test_filter + "'\" >'" + dir + "/inner.log' 2>&1";
  const int rc = yorv::test::run_to_end({"/bin/sh", "-c", script});
  std::ifstream in(dir + "/inner.log");
  out.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  out.passed = rc == 0 && out.log.find("[  PASSED  ]") != std::string::npos &&
               out.log.find("[  PASSED  ] 0 tests") == std::string::npos;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  display.stop();
  return out;
}

// In the inner run: true once the bridge is active (it turns so a short while after the first question).
inline bool wait_for_accessibility_bridge() {
  QAccessible::isActive();
  return QTest::qWaitFor([] { return QAccessible::isActive(); }, 60000);
}

} // namespace yorv::app::test
