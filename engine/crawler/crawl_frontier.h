#pragma once
// What a crawl keeps from wave to wave: the pages still to fetch (first in, first out, so every page of one
// depth comes before deeper ones), the pages and files seen, and the rules that decide which links of a
// page are files to report and which are pages to follow. No locking: the crawl task alone uses it.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "site_crawl.h"
#include "web_url.h"

namespace yorv::engine {

struct PageEntry {
  std::string url;
  uint32_t depth = 0;      // 0 for the start page
  bool other_site = false; // on another host than the start page
};

class CrawlFrontier {
public:
  // Queues the start page; nothing is queued when its address does not parse.
  explicit CrawlFrontier(const GrabConfig &config);

  bool started() const { return started_; }
  bool empty() const { return frontier_.empty(); }
  // Up to `n` entries from the front, all of the front entry's depth: a wave never mixes depths, so no page
  // is asked for before every page above it has been answered.
  std::vector<PageEntry> take(size_t n);

  // Handles the links of `page` in order; the files new to the crawl are appended to `found`. Once
  // `max_files` files are known, the rest of the page is left.
  void handle_links(const PageEntry &page, const std::vector<std::pair<std::string, std::string>> &links,
                    std::vector<FoundFile> &found);

  // Whether the login may go with a request to `url`: the start page's scheme, host and port.
  bool login_allowed(std::string_view url) const;

  uint64_t total() const { return seen_pages_.size(); }
  uint64_t files() const { return seen_files_.size(); }
  bool file_limit_reached() const { return seen_files_.size() >= max_files_; }

private:
  std::vector<std::string> patterns_;
  uint64_t max_pages_;
  uint64_t max_files_;
  uint32_t levels_;
  bool other_sites_;
  bool no_parent_;
  bool started_ = false;
  WebUrl start_;
  std::string start_folder_;
  std::deque<PageEntry> frontier_;
  std::unordered_set<std::string> seen_pages_;
  std::unordered_set<std::string> seen_files_;
};

} // namespace yorv::engine
