/*
 * Turns the addresses found in a page into absolute http or https links and gathers them without
 * repeats. Each raw address is decoded, cleaned, resolved by libcurl's URL parser against the
 * page's address, and then normalised before the collector's set decides whether it is new.
 * Addresses that do not qualify are dropped silently.
 */
#include "page_links.h"

#include <memory>

#include <curl/curl.h>

#include "text_util.h"
#include "utf8_text.h"

namespace yorv::engine {
namespace {

struct UrlDeleter {
  void operator()(CURLU *u) const { curl_url_cleanup(u); }
};

std::string part(CURLU *u, CURLUPart which) {
  char *raw = nullptr;
  if (curl_url_get(u, which, &raw, 0) != CURLUE_OK || !raw)
    return {};
  // The string belongs to libcurl, so it is copied before curl_free.
  std::string out(raw);
  curl_free(raw);
  return out;
}

} // namespace

std::string decode_html_entities(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> refs[] = {
      {"&amp;", "&"}, {"&#38;", "&"}, {"&quot;", "\""}, {"&#39;", "'"},
      {"&lt;", "<"},  {"&gt;", ">"},  {"&nbsp;", " "}};
  std::string out;
  // One pass from left to right, and replaced text is not read again: "&amp;lt;" becomes "&lt;",
  // not "<". An unknown reference is kept as it stands.
  for (size_t i = 0; i < text.size();) {
    bool done = false;
    if (text[i] == '&') {
      for (const auto &[ref, ch] : refs) {
        if (text.substr(i, ref.size()) == ref) {
          out += ch;
          i += ref.size();
          done = true;
          break;
        }
      }
    }
    if (!done)
      out.push_back(text[i++]);
  }
  return out;
}

void resolve_page_link(PageLinkCollector &collector, std::string_view address, std::string text) {
  std::string link = decode_html_entities(trim_unicode_space(address));
  if (link.empty() || link.front() == '#')
    return;
  // Eleven characters are enough for the longest entry, "javascript:".
  const std::string lower = ascii_lower(link.substr(0, 11));
  for (const char *scheme : {"javascript:", "mailto:", "data:", "tel:", "about:"})
    if (lower.rfind(scheme, 0) == 0)
      return;
  // As a browser reads an address: tabs and line breaks inside are dropped, controls and spaces at the ends.
  std::erase_if(link, [](char c) { return c == '\t' || c == '\n' || c == '\r'; });
  size_t a = 0, b = link.size();
  while (a < b && static_cast<unsigned char>(link[a]) <= 0x20)
    ++a;
  while (b > a && static_cast<unsigned char>(link[b - 1]) <= 0x20)
    --b;
  link = link.substr(a, b - a);

  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, collector.page.c_str(), 0) != CURLUE_OK)
    return;
  // Setting a relative address on a handle that already holds the page resolves it against that
  // page. Other schemes are let through the parser here and dropped by the scheme test below. An
  // address left empty by the cleaning stands for the page itself.
  if (!link.empty() && curl_url_set(u.get(), CURLUPART_URL, link.c_str(),
                                    CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
    return;
  const std::string scheme = ascii_lower(part(u.get(), CURLUPART_SCHEME));
  if (scheme != "http" && scheme != "https")
    return;
  // The fragment goes and the host is lowered before the set is asked, so links differing only in
  // these count as one.
  curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
  const std::string host = part(u.get(), CURLUPART_HOST);
  curl_url_set(u.get(), CURLUPART_HOST, ascii_lower(host).c_str(), 0);
  std::string out = part(u.get(), CURLUPART_URL);
  if (out.empty() || !collector.seen.insert(out).second)
    return;
  collector.links.emplace_back(std::move(out), std::move(text));
}

} // namespace yorv::engine
