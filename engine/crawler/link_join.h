#pragma once
// A page's links made absolute against the page's address, as a browser reads them (web_url.h). Links of
// the common plain forms are joined without the parser, to the same text: a big listing page holds tens of
// thousands of them.

#include <optional>
#include <string>
#include <string_view>

#include "web_url.h"

namespace yorv::engine {

class LinkBase {
public:
  // Parses the page's address; `parsed()` tells whether it did.
  explicit LinkBase(std::string_view page);

  bool parsed() const { return page_.has_value(); }
  // The absolute address of `link` against the page, without its fragment; none when it does not parse or
  // is not http or https. An empty link is the page itself. Safe to call from several threads at once.
  std::optional<std::string> join(std::string_view link) const;
  // The same, always through the parser.
  std::optional<std::string> join_by_parser(std::string_view link) const;

private:
  std::optional<WebUrl> page_;
  std::string origin_, path_, folder_; // "scheme://authority", the page's path and its folder
};

} // namespace yorv::engine
