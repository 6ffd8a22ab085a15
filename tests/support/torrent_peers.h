#pragma once
// Real BitTorrent parts for tests inside a private network namespace: content written by the test, .torrent
// files from mktorrent, an opentracker on 127.0.0.1, and seeders (python3-libtorrent, aria2c).

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sha256.h"
#include "test_processes.h"

namespace yorv::test {

// Pseudo-random bytes from a seed, so that no two files share pieces.
inline void write_random_file(const std::filesystem::path &path, uint64_t size, uint32_t seed) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::mt19937_64 gen(seed);
  std::vector<uint64_t> block(1 << 13);
  uint64_t left = size;
  while (left > 0) {
    for (auto &w : block)
      w = gen();
    const uint64_t n = std::min<uint64_t>(left, block.size() * 8);
    out.write(reinterpret_cast<const char *>(block.data()), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// Relative path -> (size, SHA-256) of every regular file under `root` (or of `root` itself, as "").
inline std::map<std::string, std::pair<uint64_t, std::string>>
tree_digests(const std::filesystem::path &root) {
  std::map<std::string, std::pair<uint64_t, std::string>> out;
  std::error_code ec;
  if (std::filesystem::is_regular_file(root, ec)) {
    out[""] = {std::filesystem::file_size(root), yorv::engine::sha256_file(root).value_or("unreadable")};
    return out;
  }
  if (!std::filesystem::is_directory(root, ec))
    return out;
  for (const auto &e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file())
      out[std::filesystem::relative(e.path(), root).string()] = {
          e.file_size(), yorv::engine::sha256_file(e.path()).value_or("unreadable")};
  return out;
}

// Makes `target`'s .torrent at `out` with mktorrent (pieces of 2^piece_exp bytes).
inline bool make_torrent(const std::filesystem::path &target, const std::filesystem::path &out,
                         const std::string &announce, int piece_exp = 16) {
  ChildProcess p({"/usr/bin/mktorrent", "-a", announce, "-l", std::to_string(piece_exp), "-o", out.string(),
                  target.string()});
  p.wait();
  std::error_code ec;
  return std::filesystem::exists(out, ec);
}

inline std::string torrent_seeder_script() {
  return std::string(YORV_SOURCE_DIR) + "/tests/support/torrent_seeder.py";
}

// The v1 info-hash of a .torrent file, in hex.
inline std::string torrent_infohash(const std::filesystem::path &torrent) {
  ChildProcess p({"/usr/bin/python3", torrent_seeder_script(), "--infohash", torrent.string()}, true);
  return p.read_line();
}

// opentracker on 127.0.0.1 (TCP and UDP on one port). Debian's build serves listed torrents only: start() it
// with the torrents made for its announce address.
class Tracker {
public:
  explicit Tracker(const std::filesystem::path &dir) : dir_(dir), port_(free_port()) {
    std::filesystem::create_directories(dir);
  }
  std::string announce() const { return "http://127.0.0.1:" + std::to_string(port_) + "/announce"; }
  bool start(const std::vector<std::filesystem::path> &torrents) {
    {
      std::ofstream list(dir_ / "whitelist");
      for (const auto &t : torrents)
        list << torrent_infohash(t) << "\n";
    }
    std::filesystem::permissions(
        dir_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                  std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                  std::filesystem::perms::others_exec);
    std::filesystem::permissions(
        dir_ / "whitelist", std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    // The list path is read inside the tracker's chroot (its folder).
    proc_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/opentracker", "-i", "127.0.0.1", "-p", std::to_string(port_), "-P",
                                 std::to_string(port_), "-d", dir_.string(), "-w", "/whitelist"});
    return wait_for_port(port_);
  }

private:
  std::filesystem::path dir_;
  int port_;
  std::unique_ptr<ChildProcess> proc_;
};

// A python3-libtorrent seeder; see torrent_seeder.py.
class Seeder {
public:
  Seeder(const std::filesystem::path &torrent, const std::filesystem::path &parent, uint64_t rate = 0,
         std::vector<std::string> connect = {}, bool utp = false) {
    std::vector<std::string> argv = {"/usr/bin/python3", torrent_seeder_script(), torrent.string(),
                                     parent.string()};
    if (rate) {
      argv.push_back("--rate");
      argv.push_back(std::to_string(rate));
    }
    for (auto &c : connect) {
      argv.push_back("--connect");
      argv.push_back(c);
    }
    if (utp)
      argv.push_back("--utp"); // dials the peers over uTP only
    proc_ = std::make_unique<ChildProcess>(argv, true, std::vector<std::string>{}, false);
    std::istringstream line(proc_->read_line(std::chrono::milliseconds(60000)));
    std::string word;
    line >> word >> port_ >> infohash_;
    ready_ = word == "ready" && port_ > 0;
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  const std::string &infohash() const { return infohash_; }

private:
  std::unique_ptr<ChildProcess> proc_;
  bool ready_ = false;
  int port_ = 0;
  std::string infohash_;
};

// aria2c seeding a torrent whose content lies in `parent`.
class Aria2Seeder {
public:
  Aria2Seeder(const std::filesystem::path &torrent, const std::filesystem::path &parent)
      : port_(free_port()) {
    proc_ = std::make_unique<ChildProcess>(std::vector<std::string>{
        "/usr/bin/aria2c", "--seed-ratio=0.0", "--check-integrity=true", "--enable-dht=false",
        "--enable-dht6=false", "--bt-enable-lpd=false", "--enable-peer-exchange=false", "--disable-ipv6=true",
        "--file-allocation=none", "--listen-port=" + std::to_string(port_), "--dir=" + parent.string(),
        "--summary-interval=0", "--console-log-level=error", "--bt-detach-seed-only=true",
        "--log=" + (parent.parent_path() / "aria2.log").string(), "--log-level=info", torrent.string()});
    ready_ = wait_for_port(port_, std::chrono::milliseconds(30000));
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }

private:
  int port_;
  bool ready_ = false;
  std::unique_ptr<ChildProcess> proc_;
};

// Local addresses of the TCP sockets of this process that listen for connections.
inline std::set<std::string> own_tcp_listeners() {
  std::set<std::string> mine;
  for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(e.path(), ec).string();
    if (target.rfind("socket:[", 0) == 0)
      mine.insert(target.substr(8, target.size() - 9));
  }
  std::set<std::string> out;
  for (const char *table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::string sl, local, remote, state, queues, timer, retr, uid, tout, inode;
      f >> sl >> local >> remote >> state >> queues >> timer >> retr >> uid >> tout >> inode;
      if (state == "0A" && mine.count(inode))
        out.insert(local);
    }
  }
  return out;
}

} // namespace yorv::test
