#pragma once
// The site crawler: explores a web site from a start page in waves of page fetches, level by level, and
// reports the links to files whose type the crawl's patterns accept.
//
// Use: SiteCrawl::start(runtime, client, config, sink) begins at once and returns the handle; the sink's
// on_files gets the new files of each page as it is read, on_end comes last, once; both run on the
// runtime's threads, one call at a time. progress() may be read from any thread at any time; stop() ends
// the crawl within a second (its running fetches are abandoned) and may be called from any thread, also
// after the end. Dropping the handle stops the crawl too; the sink may still be called until its on_end, so
// it must hold what it uses.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "cancel.h"
#include "download_record.h"
#include "http_client.h"
#include "runtime.h"

namespace yorv::engine {

struct GrabConfig {
  std::string start_url;             // http:// or https://, trimmed; remembered as given
  std::vector<std::string> patterns; // file-type patterns; none: every file that is not a web page
  RequestHeaders headers;            // its login goes only to the start page's scheme, host and port
  std::string user_agent;            // used when `headers` names none
  uint64_t max_pages = 2000;         // pages ever queued, the start page included (0 acts as 1)
  uint64_t concurrency = 10;         // pages fetched at once (0 acts as 1, more than 10 as 10)
  uint32_t levels = 0;               // link levels below the start page
  bool other_sites = false;          // follow page links to other hosts, one hop deep
  bool no_parent = false;            // on the start host, follow only pages below the start folder
  uint64_t max_files = 100000;       // distinct files; reaching it ends the crawl
  // A page fetch that has not ended after this time counts as explored without content, so that a server
  // trickling bytes cannot hold a wave.
  std::chrono::milliseconds page_time_limit{60000};
  HttpTimeouts timeouts{};
};

// One file found: its absolute address, the link text (possibly empty), the page it was found on.
struct FoundFile {
  std::string url;
  std::string text;
  std::string page;
  bool operator==(const FoundFile &) const = default;
};

enum class CrawlEnd {
  Finished,  // no page left to explore
  Stopped,   // stop() or the handle dropped
  FileLimit, // `max_files` files found
  BadStart,  // the start address does not parse: nothing was fetched
};

struct CrawlProgress {
  std::string current;   // the page whose fetch was started last
  uint64_t explored = 0; // pages whose fetch has ended, with or without content
  uint64_t total = 0;    // pages queued, the start page included
  uint64_t files = 0;    // distinct files found
  bool done = false;     // on_end has returned
  std::optional<CrawlEnd> end;
};

struct CrawlSink {
  std::function<void(std::vector<FoundFile>)> on_files; // the new files of one page, in link order
  std::function<void(CrawlEnd)> on_end;
};

class SiteCrawl {
public:
  // The runtime must outlive the crawl's end.
  static std::shared_ptr<SiteCrawl> start(Runtime &runtime, SharedHttpClient client, GrabConfig config,
                                          CrawlSink sink = {});
  ~SiteCrawl();
  SiteCrawl(const SiteCrawl &) = delete;
  SiteCrawl &operator=(const SiteCrawl &) = delete;

  void stop();
  CrawlProgress progress() const;
  bool done() const;

  struct Shared;

private:
  explicit SiteCrawl(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
  std::shared_ptr<Shared> shared_;
};

using SiteCrawlHandle = std::shared_ptr<SiteCrawl>;

} // namespace yorv::engine
