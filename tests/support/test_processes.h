#pragma once
// Test support: free ports, child processes (test servers, nginx, proxies) started with an
// argument list and stopped by their own pid, and a blocking GET for reading a server's statistics.

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <curl/curl.h>

#include "test_support.h"

extern char **environ;

namespace yorv::test {

// This test program's own path, for starting it again: read once, before main, since after an
// unshare(CLONE_NEWNS) inside a chroot the kernel gives /proc/self/exe as a path outside the chroot.
inline const std::string own_program_path = [] {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).string();
}();

inline const std::string &own_program() {
  return own_program_path;
}

inline int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

inline bool port_open(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

inline bool wait_for_port(int port, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
  return wait_until([&] { return port_open(port); }, limit, std::chrono::milliseconds(20));
}

// A child process, stopped (SIGTERM, then SIGKILL) by its pid when this object goes.
class ChildProcess {
public:
  // Output not captured goes to /dev/null when `quiet`.
  ChildProcess(const std::vector<std::string> &argv, bool capture_stdout = false,
               const std::vector<std::string> &extra_env = {}, bool quiet = true) {
    int out[2] = {-1, -1};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (capture_stdout) {
      if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
      posix_spawn_file_actions_adddup2(&fa, out[1], 1);
      posix_spawn_file_actions_addclose(&fa, out[0]);
      posix_spawn_file_actions_addclose(&fa, out[1]);
    } else if (quiet) {
      posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    }
    if (quiet)
      posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args;
    for (const auto &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    // The entries of `extra_env` take the place of the same names in this process's environment.
    const auto named = [](const std::string &entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> env_store;
    for (char **e = environ; *e; ++e) {
      const std::string entry = *e, name = named(entry);
      if (std::none_of(extra_env.begin(), extra_env.end(),
                       [&](const std::string &extra) { return named(extra) == name; }))
        env_store.push_back(entry);
    }
    for (const auto &e : extra_env)
      env_store.push_back(e);
    std::vector<char *> env;
    for (auto &e : env_store)
      env.push_back(e.data());
    env.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0].c_str(), &fa, nullptr, args.data(), env.data()) != 0)
      throw std::runtime_error("could not start " + argv[0]);
    posix_spawn_file_actions_destroy(&fa);
    if (capture_stdout) {
      ::close(out[1]);
      out_fd_ = out[0];
    }
  }
  ~ChildProcess() { stop(); }
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // The first line the child writes to its standard output.
  std::string read_line(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    std::string line;
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      pollfd p{out_fd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0)
        continue;
      char c;
      if (::read(out_fd_, &c, 1) != 1)
        break;
      if (c == '\n')
        return line;
      line.push_back(c);
    }
    return line;
  }

  void stop() {
    if (pid_ <= 0)
      return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    if (out_fd_ >= 0) {
      ::close(out_fd_);
      out_fd_ = -1;
    }
  }
  // Waits for the child to end by itself.
  void wait() {
    if (pid_ > 0) {
      ::waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
};

// A self-signed certificate for 127.0.0.1 and localhost, made with the openssl tool.
struct TestCertificate {
  std::filesystem::path cert, key;
  explicit TestCertificate(const std::filesystem::path &dir) : cert(dir / "cert.pem"), key(dir / "key.pem") {
    ChildProcess p({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1",
                    "-keyout", key.string(), "-out", cert.string()});
    p.wait();
  }
};

// The fault server of tests/support, serving the files of `root` (over HTTPS when a certificate is given),
// with more of its options when given.
class FaultServer {
public:
  static std::vector<std::string> args(const std::filesystem::path &root, const TestCertificate *tls,
                                       const std::vector<std::string> &options = {}) {
    std::vector<std::string> a = {"/usr/bin/python3",
                                  std::string(YORV_SOURCE_DIR) + "/tests/support/http_fault_server.py",
                                  "--root", root.string()};
    if (tls)
      a.insert(a.end(), {"--tls-cert", tls->cert.string(), "--tls-key", tls->key.string()});
    a.insert(a.end(), options.begin(), options.end());
    return a;
  }
  explicit FaultServer(const std::filesystem::path &root, const TestCertificate *tls = nullptr,
                       const std::vector<std::string> &options = {})
      : proc_(args(root, tls, options), true), scheme_(tls ? "https" : "http") {
    port_ = std::atoi(proc_.read_line().c_str());
    if (port_ <= 0 || !wait_for_port(port_))
      throw std::runtime_error("fault server did not start");
  }
  int port() const { return port_; }
  std::string url(const std::string &path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }

private:
  ChildProcess proc_;
  std::string scheme_;
  int port_ = 0;
};

// nginx serving `root` on a free port, with an optional per-connection rate ("16m").
class Nginx {
public:
  explicit Nginx(const std::filesystem::path &root, const std::string &limit_rate = "")
      : dir_("yorv-nginx"), port_(free_port()) {
    std::filesystem::create_directories(dir_.path / "logs");
    std::ofstream conf(dir_.path / "nginx.conf");
    conf << "daemon off;\nmaster_process off;\nworker_processes 1;\npid "
         << (dir_.path / "nginx.pid").string() << ";\nerror_log " << (dir_.path / "logs/error.log").string()
         << ";\nevents { worker_connections 1024; }\nhttp {\n access_log off;\n sendfile on;\n"
         << " client_body_temp_path " << dir_.path.string() << ";\n proxy_temp_path " << dir_.path.string()
         << ";\n fastcgi_temp_path " << dir_.path.string() << ";\n uwsgi_temp_path " << dir_.path.string()
         << ";\n scgi_temp_path " << dir_.path.string() << ";\n keepalive_requests 100000;\n"
         << " server {\n  listen 127.0.0.1:" << port_ << ";\n  root " << root.string() << ";\n"
         << (limit_rate.empty() ? "" : "  limit_rate " + limit_rate + ";\n") << " }\n}\n";
    conf.close();
    proc_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/sbin/nginx", "-p", dir_.path.string(), "-c", (dir_.path / "nginx.conf").string()});
    if (!wait_for_port(port_))
      throw std::runtime_error("nginx did not start");
  }
  int port() const { return port_; }
  std::string url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

private:
  TempDir dir_;
  int port_;
  std::unique_ptr<ChildProcess> proc_;
};

// A blocking GET without any proxy; the body, or an empty text on failure.
inline std::string http_get(const std::string &url) {
  CURL *c = curl_easy_init();
  std::string body;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROXY, "");
  curl_easy_setopt(
      c, CURLOPT_WRITEFUNCTION, +[](char *p, size_t s, size_t n, void *ud) {
        static_cast<std::string *>(ud)->append(p, s * n);
        return s * n;
      });
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
  curl_easy_perform(c);
  curl_easy_cleanup(c);
  return body;
}

// Posts a JSON body to the program's local API at `path` on 127.0.0.1; the whole reply, or an empty text.
inline std::string post_to_api(int port, const std::string &path, const std::string &body) {
  const std::string request =
      "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
      "\r\nX-Tovimar: 1\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
      "\r\nConnection: close\r\n\r\n" + body;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string reply;
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    char buf[1024];
    ssize_t n;
    while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
      reply.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return reply;
}

// Hands a JSON body to the program's local API at /add on 127.0.0.1; the whole reply, or an empty text.
inline std::string post_to_api_add(int port, const std::string &body) {
  return post_to_api(port, "/add", body);
}

// Deterministic bytes that differ at every offset of a range (so a misplaced write shows).
inline std::string pattern_bytes(size_t n, unsigned seed = 1) {
  std::string s(n, '\0');
  std::mt19937 gen(seed);
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>(gen() & 0xFF);
  return s;
}

} // namespace yorv::test
