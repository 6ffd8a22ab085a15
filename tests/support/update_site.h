/*
 * Sets up a throwaway HTTPS site whose constructor makes the certificates, starts the server and
 * returns once its port answers. Tests then place files under the served root, fetch them through
 * client(), and read back which paths were asked for. That log comes from the server itself
 * through the private get(), which uses libcurl directly instead of the client being tested.
 */
#pragma once
// A local update site for the self-update's tests: a test CA and a certificate for "updates.test" (and its
// sub-domains) made with the openssl tool, the fault server serving a folder over HTTPS on 127.0.0.1, an
// HTTP client that reaches it under that name, and a stand-in installer that records its arguments.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <curl/curl.h>
#include <openssl/evp.h>

#include "http_client.h"
#include "test_processes.h"
#include "test_support.h"

namespace yorv::test {

// Writes the high half of each byte first, so the byte 0x3f becomes "3f".
inline std::string sha256_hex(const std::string &bytes) {
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(bytes.data(), bytes.size(), d, &n, EVP_sha256(), nullptr);
  static const char *hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < n; ++i) {
    out.push_back(hex[d[i] >> 4]);
    out.push_back(hex[d[i] & 15]);
  }
  return out;
}

// Waits for the tool to end, because the next call reads the files this one wrote.
inline void run_openssl(const std::vector<std::string> &args) {
  std::vector<std::string> argv = {"/usr/bin/openssl"};
  argv.insert(argv.end(), args.begin(), args.end());
  ChildProcess p(argv);
  p.wait();
}

class UpdateSite {
public:
  // Has to stay among the names in the certificate's subjectAltName, or TLS host checking fails.
  static constexpr const char *host = "updates.test";

  // `port` 0 takes a free one.
  explicit UpdateSite(int port = 0) : dir_("yorv-update-site") {
    root_ = dir_.path / "root";
    std::filesystem::create_directories(root_ / "yorv-download");
    std::filesystem::create_directories(root_ / "files");
    const auto d = dir_.path;
    run_openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-days",
                 "2", "-subj", "/CN=Yorv Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                 "keyUsage=critical,keyCertSign", "-keyout", (d / "ca.key").string(), "-out", ca().string()});
    // The site gets its own key and a signing request; the CA made above turns that request into
    // site.pem two steps later.
    run_openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj",
                 "/CN=updates.test", "-keyout", (d / "site.key").string(), "-out",
                 (d / "site.csr").string()});
    // The unnamed stream closes at the end of this statement, so the names are on disk before
    // openssl reads them as -extfile.
    std::ofstream(d / "site.ext") << "subjectAltName=DNS:updates.test,DNS:*.updates.test\n";
    run_openssl({"x509", "-req", "-in", (d / "site.csr").string(), "-CA", ca().string(), "-CAkey",
                 (d / "ca.key").string(), "-CAcreateserial", "-days", "2", "-extfile",
                 (d / "site.ext").string(), "-out", (d / "site.pem").string()});
    std::vector<std::string> args = {
        "/usr/bin/python3", std::string(YORV_SOURCE_DIR) + "/tests/support/http_fault_server.py",
        "--root",           root_.string(),
        "--tls-cert",       (d / "site.pem").string(),
        "--tls-key",        (d / "site.key").string()};
    if (port)
      args.insert(args.end(), {"--port", std::to_string(port)});
    server_ = std::make_unique<ChildProcess>(args, true);
    // The server prints its port as its first line. No line, or one that isn't a number, gives 0
    // and ends in the throw below.
    port_ = std::atoi(server_->read_line().c_str());
    if (port_ <= 0 || !wait_for_port(port_))
      throw std::runtime_error("update site did not start");
  }

  std::filesystem::path ca() const { return dir_.path / "ca.pem"; }
  int port() const { return port_; }
  const std::filesystem::path &root() const { return root_; }

  // The client of the checks: the site's names lead to this server, the test CA is trusted.
  engine::SharedHttpClient client() const {
    engine::HttpClientOptions options;
    options.ca_file = ca().string();
    options.connect_to = {std::string(host) + ":443:127.0.0.1:" + std::to_string(port_),
                          "cdn.updates.test:443:127.0.0.1:" + std::to_string(port_)};
    return *engine::build_http_client(engine::ProxyConfig{"", "", "", "", 0, 0}, options);
  }

  // Replaces the earlier manifest, so a test can change what the site offers while the server
  // runs.
  void set_manifest(const std::string &text) const { write(root_ / "yorv-download" / "version.json", text); }
  void put_file(const std::string &name, const std::string &bytes) const {
    write(root_ / "files" / name, bytes);
  }

  // The paths asked for since the last reset.
  std::vector<std::string> requests() const {
    // Picks the paths out of the raw JSON text without parsing it, so the key must match the
    // server's spacing exactly. From "path": "/files/a.run" it takes everything up to the closing
    // quote, /files/a.run.
    const std::string stats = get("/_stats");
    std::vector<std::string> out;
    const std::string key = "\"path\": \"";
    for (auto at = stats.find(key); at != std::string::npos; at = stats.find(key, at + 1)) {
      const auto start = at + key.size();
      out.push_back(stats.substr(start, stats.find('"', start) - start));
    }
    return out;
  }
  void reset() const { get("/_reset"); }

private:
  static void write(const std::filesystem::path &p, const std::string &bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  // libcurl may call this several times for one body, so it appends. Returning a number other than
  // size * n would make libcurl abort the transfer.
  static size_t collect(char *data, size_t size, size_t n, void *to) {
    static_cast<std::string *>(to)->append(data, size * n);
    return size * n;
  }
  std::string get(const std::string &path) const {
    std::string body;
    CURL *c = curl_easy_init();
    // libcurl keeps a pointer to this list rather than a copy, so it is freed after the handle is
    // cleaned up.
    curl_slist *to =
        curl_slist_append(nullptr, (std::string(host) + ":443:127.0.0.1:" + std::to_string(port_)).c_str());
    const std::string url = std::string("https://") + host + path;
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_CONNECT_TO, to);
    curl_easy_setopt(c, CURLOPT_CAINFO, ca().c_str());
    // An empty proxy string makes libcurl ignore proxy environment variables too, which keeps the
    // request on this machine.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(c);
    curl_easy_cleanup(c);
    curl_slist_free_all(to);
    return body;
  }

  // Declared before server_, so it is destroyed after it: the server process object goes first,
  // then the folder it serves from.
  TempDir dir_;
  std::filesystem::path root_;
  std::unique_ptr<ChildProcess> server_;
  int port_ = 0;
};

// A stand-in installer: a script that appends its arguments, one line per start, to `record`.
inline std::string recording_installer(const std::filesystem::path &record) {
  // "$*" joins the arguments with spaces, so a start with --quiet and /tmp/x adds the line
  // "--quiet /tmp/x". The path stands in single quotes, so it may hold spaces but no single quote.
  return "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + record.string() + "'\n";
}

} // namespace yorv::test
