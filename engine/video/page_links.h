#pragma once
// The links found in one web page, made absolute against the page's address: only http and https addresses,
// without fragments, each address once (with the text it was first found with).

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace yorv::engine {

// "&amp;", "&#38;", "&quot;", "&#39;", "&lt;", "&gt;" and "&nbsp;" replaced by what they stand for.
std::string decode_html_entities(std::string_view text);

struct PageLinkCollector {
  std::string page; // the page's absolute address
  std::set<std::string> seen;
  std::vector<std::pair<std::string, std::string>> links; // (address, text), in the order found
};

void resolve_page_link(PageLinkCollector &collector, std::string_view address, std::string text);

} // namespace yorv::engine
