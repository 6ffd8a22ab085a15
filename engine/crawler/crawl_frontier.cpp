/*
 * Sorts the links of fetched pages into files to report and pages to queue, within the crawl's
 * limits. The constructor queues the start page and keeps its parsed address, against which later
 * links are judged. take() gives out a wave, and handle_links() wants a page's links together with
 * the entry it was taken as, since that entry's depth and site flag decide what may follow. The
 * seen sets drop duplicates and also count towards the limits.
 */
#include "crawl_frontier.h"

#include <algorithm>

#include "grab_match.h"

namespace yorv::engine {

CrawlFrontier::CrawlFrontier(const GrabConfig &config)
    : patterns_(config.patterns), max_pages_(std::max<uint64_t>(config.max_pages, 1)),
      max_files_(std::max<uint64_t>(config.max_files, 1)), levels_(config.levels),
      other_sites_(config.other_sites), no_parent_(config.no_parent) {
  auto start = parse_web_url(config.start_url);
  if (!start || (start->scheme != "http" && start->scheme != "https"))
    return;
  started_ = true;
  start_ = std::move(*start);
  // Links are compared as the page reader writes them: the start folder is that of the parsed path, so
  // every spelling of a step up has been taken already.
  start_.fragment.reset();
  const std::string path = start_.path_text();
  // The cut keeps the slash: "/a/b.html" gives "/a/", so "/a/c" is inside the folder and "/ab" is
  // not.
  start_folder_ = path.substr(0, path.rfind('/') + 1);
  frontier_.push_back(PageEntry{config.start_url, 0, false});
  seen_pages_.insert(config.start_url);
}

std::vector<PageEntry> CrawlFrontier::take(size_t n) {
  std::vector<PageEntry> out;
  while (out.size() < n && !frontier_.empty() && (out.empty() || frontier_.front().depth == out[0].depth)) {
    out.push_back(std::move(frontier_.front()));
    frontier_.pop_front();
  }
  return out;
}

void CrawlFrontier::handle_links(const PageEntry &page,
                                 const std::vector<std::pair<std::string, std::string>> &links,
                                 std::vector<FoundFile> &found) {
  for (const auto &[address, text] : links) {
    if (file_limit_reached())
      return;
    const auto url = parse_web_url(address);
    if (!url)
      continue;
    const std::string ext = link_extension(*url);
    // A page extension that a pattern names is a file as well: with the pattern "php", "x.php" is
    // reported and not queued.
    if (!is_page_extension(ext) || (!patterns_.empty() && grab_filter_matches(patterns_, ext))) {
      // A file: never followed as a page.
      if (grab_filter_matches(patterns_, ext) && seen_files_.insert(address).second)
        found.push_back(FoundFile{address, text, page.url});
      continue;
    }
    const bool other_site = url->host != start_.host;
    if (other_site) {
      // One step off the site at most: a page on another host may lead back to the start host, but
      // not to a further link off it.
      if (!other_sites_ || page.other_site)
        continue;
    } else if (no_parent_ && !url->path_text().starts_with(start_folder_)) {
      continue;
    }
    const uint32_t depth = page.depth + 1;
    if (depth > levels_ || seen_pages_.size() >= max_pages_)
      continue;
    // Marked as seen after the checks above, so total() counts queued pages and not refused links.
    if (!seen_pages_.insert(address).second)
      continue;
    frontier_.push_back(PageEntry{address, depth, other_site});
  }
}

bool CrawlFrontier::login_allowed(std::string_view url) const {
  const auto u = parse_web_url(url);
  return started_ && u && u->scheme == start_.scheme && u->host == start_.host && u->port == start_.port;
}

} // namespace yorv::engine
