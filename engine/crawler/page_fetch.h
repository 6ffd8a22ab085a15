#pragma once
// One page of a crawl fetched over the shared HTTP client: a GET whose answer is read only with a 2xx status
// and a content type that names HTML or XML (or none), at most a little over 4 MiB of it, within an overall
// time limit.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "crawl_frontier.h"
#include "http_client.h"

namespace yorv::engine {

// Reading stops after the chunk that takes a page past this many bytes.
inline constexpr std::size_t page_read_limit = std::size_t(4) << 20;

struct PageContent {
  std::string final_url; // after redirects
  std::string body;      // the bytes as read
};

struct PageResult {
  PageEntry entry;
  std::optional<PageContent> content; // none when nothing usable was fetched
};

// True when a Content-Type value lets the body be read as a page.
bool page_content_type(std::string_view value);

// Starts the fetch; `done` gets its result once, on the HTTP client's thread. `headers` are sent as given.
HttpCall start_page_fetch(const SharedHttpClient &client, const GrabConfig &config,
                          const RequestHeaders &headers, PageEntry entry,
                          std::function<void(PageResult)> done);

} // namespace yorv::engine
