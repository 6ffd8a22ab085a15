#pragma once
// What programs on this machine (or in this network namespace) read from their TCP connections.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace yorv::test {

// What this namespace's programs have read from their connections to the given ports: per connection the
// bytes received less those still queued unread, as the kernel counts them (shown by ss). `seen` keeps, per
// connection, the most it had read, so that a closed connection still counts.
inline uint64_t read_from_ports(const std::set<int> &ports, std::map<std::string, uint64_t> &seen) {
  if (FILE *out = ::popen("ss -tinH state established 2>/dev/null", "r")) {
    std::string key;
    uint64_t queued = 0;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, out)) {
      const std::string line(buf);
      std::istringstream words(line);
      if (!line.empty() && !std::isspace(static_cast<unsigned char>(line[0]))) {
        std::string local, peer;
        uint64_t send_q = 0;
        words >> queued >> send_q >> local >> peer;
        const size_t colon = peer.rfind(':');
        const bool wanted = colon != std::string::npos && ports.count(std::atoi(peer.c_str() + colon + 1));
        key = wanted ? local + " " + peer : "";
        continue;
      }
      if (key.empty())
        continue;
      for (std::string w; words >> w;)
        if (w.rfind("bytes_received:", 0) == 0) {
          const uint64_t got = std::stoull(w.substr(15));
          auto &most = seen[key];
          most = std::max(most, got > queued ? got - queued : 0);
        }
      key.clear();
    }
    ::pclose(out);
  }
  uint64_t sum = 0;
  for (const auto &[_, got] : seen)
    sum += got;
  return sum;
}

} // namespace yorv::test
