#pragma once
// The links found in one web page, made absolute against the page's address: only http and https addresses,
// without fragments, each address once (with the text it was first found with).

#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace yorv::engine {

class LinkBase;

// "&amp;", "&#38;", "&quot;", "&#39;", "&lt;", "&gt;" and "&nbsp;" replaced by what they stand for, one
// entity after the other over the whole text: "&amp;lt;" becomes "<".
std::string decode_html_entities(std::string_view text);

struct PageLinkCollector {
  std::string page; // the page's absolute address, set before the first link
  std::unordered_set<std::string> seen;
  std::vector<std::pair<std::string, std::string>> links; // (address, text), in the order found
  std::shared_ptr<const LinkBase> parsed_page;            // `page` parsed once, by the first link
  bool page_parsed = false;
};

void resolve_page_link(PageLinkCollector &collector, std::string_view address, std::string text);

// The links of a page's text: anchors first, in document order, with their texts (markup removed, entities
// decoded, white space collapsed); then every quoted src, href, data-src, data-href and poster value, with an
// empty text. `base` is the page's address after redirects; one that does not parse gives no links.
std::vector<std::pair<std::string, std::string>> extract_page_links(std::string_view page_text,
                                                                    std::string_view base);

} // namespace yorv::engine
