#pragma once
// Test support without servers or child processes: waiting for a condition, temporary folders, whole-file
// reads and writes, a temporary home, and environment variables set for a scope.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

namespace yorv::test {

// Polls `f` until it holds or `limit` has passed; the last answer of `f`.
template <class F>
bool wait_until(F f, std::chrono::milliseconds limit = std::chrono::milliseconds(5000),
                std::chrono::milliseconds poll = std::chrono::milliseconds(2)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    if (f())
      return true;
    std::this_thread::sleep_for(poll);
  }
  return f();
}

// A new empty folder "<tag>-XXXXXX" in the system's temporary folder.
inline std::filesystem::path make_temp_dir(const std::string &tag = "yorv") {
  std::string templ = (std::filesystem::temp_directory_path() / (tag + "-XXXXXX")).string();
  if (!mkdtemp(templ.data()))
    throw std::runtime_error("mkdtemp failed");
  return templ;
}

// A temporary folder removed with all it holds when this object goes.
struct TempDir {
  std::filesystem::path path;
  explicit TempDir(const std::string &tag = "yorv") : path(make_temp_dir(tag)) {}
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
};

// The bytes of a file, or an empty text when it cannot be read.
inline std::string read_file(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::string out;
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0)
    out.append(buf, static_cast<std::size_t>(in.gcount()));
  return out;
}

// Writes `data` as the whole file, making its folder first.
inline void write_file(const std::filesystem::path &p, const std::string &data) {
  std::error_code ec;
  if (p.has_parent_path())
    std::filesystem::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary);
  out << data;
}

// Environment variables set (or, with no value, unset) until this object goes; then each gets back the
// value it had before its first change.
class EnvGuard {
public:
  EnvGuard() = default;
  EnvGuard(const EnvGuard &) = delete;
  EnvGuard &operator=(const EnvGuard &) = delete;
  ~EnvGuard() {
    for (auto &[k, v] : saved_)
      v ? ::setenv(k.c_str(), v->c_str(), 1) : ::unsetenv(k.c_str());
  }
  // Remembers the value now, to be put back at the end, without changing it.
  void save(const std::string &k) {
    if (!saved_.count(k)) {
      const char *old = std::getenv(k.c_str());
      saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
    }
  }
  void set(const std::string &k, const std::optional<std::string> &v) {
    save(k);
    if (v)
      ::setenv(k.c_str(), v->c_str(), 1);
    else
      ::unsetenv(k.c_str());
  }

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Points HOME and the XDG config, data and cache folders into `dir` (home, config, share, cache) for the
// rest of the process, so that nothing it writes for the user lands in the real home.
inline void use_home_in(const std::filesystem::path &dir) {
  ::setenv("HOME", (dir / "home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
}

// Unsets the proxy variables, so that requests go straight to 127.0.0.1.
inline void unset_proxy_variables() {
  for (const char *v :
       {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    ::unsetenv(v);
}

} // namespace yorv::test
