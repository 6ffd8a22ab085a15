#pragma once
// Runs one test of the current test program again inside a private network namespace (`unshare -n`, with lo
// up) whose HOME and XDG folders lie in a temporary folder, so that nothing it starts reaches another
// machine.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "test_processes.h"

namespace yorv::test {

// Set in the namespace, to the temporary folder.
inline constexpr const char *private_network_env = "YORV_PRIVATE_NETWORK_DIR";
// Set to 1 by CI: a test that needs a private network or mount namespace, root, or a tool the install script
// provides, and finds none, fails instead of skipping, since a skip counts as a pass.
inline constexpr const char *private_network_required_env = "YORV_REQUIRE_PRIVATE_NETWORK";

inline bool private_network_required() {
  const char *value = std::getenv(private_network_required_env);
  return value && std::string_view(value) == "1";
}

// Ends the test that cannot have its private network or mount namespace for `why` (streamed): skipped, or
// failed where CI requires the namespaces.
#define YORV_SKIP_WITHOUT_PRIVATE_NETWORK(why)                                                               \
  do {                                                                                                       \
    if (::yorv::test::private_network_required())                                                            \
      FAIL() << why << " (" << ::yorv::test::private_network_required_env << " is 1)";                       \
    GTEST_SKIP() << why;                                                                                     \
  } while (0)

// Runs a program to its end; its exit status, or -1.
inline int run_to_end(const std::vector<std::string> &argv) {
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> env_store = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
  for (char **e = environ; *e; ++e)
    if (std::string(*e).rfind("PATH=", 0) != 0)
      env_store.emplace_back(*e);
  std::vector<char *> env;
  for (auto &e : env_store)
    env.push_back(e.data());
  env.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), env.data()) != 0)
    return -1;
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
    return -1;
  return WEXITSTATUS(status);
}

struct PrivateNetworkRun {
  std::string skip; // why it could not run, when it did not
  bool passed = false;
  std::string log;
};

// Whether this process runs inside such a namespace.
inline bool in_private_network() {
  return std::getenv(private_network_env) != nullptr;
}

// Why `unshare` with `flags` cannot be had here (it needs root); empty when it can.
inline std::string no_unshare(const std::vector<std::string> &flags) {
  if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
    return "needs unshare as root for a private network namespace";
  std::vector<std::string> argv = {"/usr/bin/unshare"};
  std::string shown = "unshare";
  for (const auto &f : flags) {
    argv.push_back(f);
    shown += " " + f;
  }
  argv.push_back("/bin/true");
  if (run_to_end(argv) != 0)
    return shown + " is not allowed here";
  return {};
}

inline PrivateNetworkRun run_in_private_network(const std::string &test_filter) {
  PrivateNetworkRun out;
  out.skip = no_unshare({"-n"});
  if (!out.skip.empty())
    return out;
  char tmpl[] = "/tmp/yorv-netns-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl);
  const std::string self = yorv::test::own_program();
  const std::string script =
      "ip link set lo up && HOME='" + dir + "' XDG_CONFIG_HOME='" + dir + "/config' XDG_CACHE_HOME='" + dir +
      "/cache' XDG_DATA_HOME='" + dir + "/data' XDG_RUNTIME_DIR='" + dir + "' " + private_network_env + "='" +
      dir + "' exec '" + self + "' --gtest_filter='" + test_filter + "' >'" + dir + "/inner.log' 2>&1";
  const int rc = run_to_end({"/usr/bin/unshare", "-n", "/bin/sh", "-c", script});
  std::ifstream in(dir + "/inner.log");
  out.log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  out.passed = rc == 0 && out.log.find("[  PASSED  ] 1 test.") != std::string::npos;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return out;
}

// The whole of a test case that runs the one test `test_filter` names inside such a namespace: skipped inside
// one, and where the namespace or one of the `tools` cannot be had; failed, with the inner log, when the test
// did not pass.
inline void expect_passes_in_private_network(const std::string &test_filter,
                                             const std::vector<std::string> &tools = {}) {
  if (in_private_network())
    GTEST_SKIP();
  for (const auto &tool : tools)
    if (::access(tool.c_str(), X_OK) != 0)
      YORV_SKIP_WITHOUT_PRIVATE_NETWORK("needs " << tool);
  const auto run = run_in_private_network(test_filter);
  if (!run.skip.empty())
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK(run.skip);
  EXPECT_TRUE(run.passed) << run.log;
}

} // namespace yorv::test
