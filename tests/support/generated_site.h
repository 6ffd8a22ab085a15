#pragma once
// The generated-site server of tests/support (generated_site_server.py): one port on the hosts 127.0.0.1 (A),
// 127.0.0.2 (B) and 127.0.0.3 (C) and a second port on 127.0.0.1 (A'), with the record of the requests it
// was sent.

#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "test_processes.h"

namespace yorv::test {

class GeneratedSite {
public:
  struct Request {
    std::string host; // the address it reached
    int port = 0;
    std::string path; // with the query
    std::optional<int> depth;
    std::optional<std::string> auth; // the Authorization header
    long start = 0, end = 0;         // sequence numbers of its arrival and of its answer's end
  };
  struct Stats {
    int in_flight = 0;
    int max_in_flight = 0;
    std::vector<Request> requests;
  };

  GeneratedSite()
      : proc_({"/usr/bin/python3", std::string(YORV_SOURCE_DIR) + "/tests/support/generated_site_server.py"},
              true) {
    std::istringstream line(proc_.read_line());
    line >> port_ >> alt_port_;
    if (port_ <= 0 || alt_port_ <= 0 || !wait_for_port(port_))
      throw std::runtime_error("the generated-site server did not start");
  }

  int port() const { return port_; }
  int alt_port() const { return alt_port_; }
  std::string a(const std::string &path) const { return origin("127.0.0.1", port_) + path; }
  std::string b(const std::string &path) const { return origin("127.0.0.2", port_) + path; }
  std::string c(const std::string &path) const { return origin("127.0.0.3", port_) + path; }
  std::string alt(const std::string &path) const { return origin("127.0.0.1", alt_port_) + path; }

  Stats stats() const {
    const auto j = nlohmann::json::parse(http_get(a("/_stats")));
    Stats s;
    s.in_flight = j.at("in_flight").get<int>();
    s.max_in_flight = j.at("max_in_flight").get<int>();
    for (const auto &r : j.at("requests")) {
      Request q;
      q.host = r.at("host").get<std::string>();
      q.port = r.at("port").get<int>();
      q.path = r.at("path").get<std::string>();
      if (!r.at("depth").is_null())
        q.depth = r.at("depth").get<int>();
      if (!r.at("auth").is_null())
        q.auth = r.at("auth").get<std::string>();
      q.start = r.at("start").get<long>();
      q.end = r.at("end").is_null() ? 0 : r.at("end").get<long>();
      s.requests.push_back(std::move(q));
    }
    return s;
  }
  void reset() const { http_get(a("/_reset")); }

private:
  static std::string origin(const char *host, int port) {
    return std::string("http://") + host + ":" + std::to_string(port);
  }
  ChildProcess proc_;
  int port_ = 0, alt_port_ = 0;
};

} // namespace yorv::test
