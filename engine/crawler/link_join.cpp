#include "link_join.h"

namespace yorv::engine {

LinkBase::LinkBase(std::string_view page) {
  if (auto url = parse_web_url(page); url && (url->scheme == "http" || url->scheme == "https"))
    page_ = std::move(*url);
}

std::optional<std::string> LinkBase::join(std::string_view link) const {
  if (!page_)
    return std::nullopt;
  auto url = parse_web_url(link, &*page_);
  if (!url || (url->scheme != "http" && url->scheme != "https"))
    return std::nullopt;
  url->fragment.reset();
  return url->href();
}

} // namespace yorv::engine
