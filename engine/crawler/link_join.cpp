#include "link_join.h"

namespace yorv::engine {
namespace {

// The bytes that the parser keeps as they are in a path and in a query, and that start nothing special.
bool plain_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
    return true;
  switch (c) {
  case '-':
  case '.':
  case '_':
  case '~':
  case '!':
  case '$':
  case '&':
  case '(':
  case ')':
  case '*':
  case '+':
  case ',':
  case ';':
  case '=':
  case '@':
  case '%':
    return true;
  default:
    return false;
  }
}

// A segment that may be a step ("." or ".." in any spelling).
bool may_be_step(std::string_view segment) {
  return !segment.empty() && segment.size() <= 6 && (segment[0] == '.' || segment[0] == '%');
}

} // namespace

LinkBase::LinkBase(std::string_view page) {
  auto url = parse_web_url(page);
  if (!url || (url->scheme != "http" && url->scheme != "https"))
    return;
  page_ = std::move(*url);
  WebUrl root = *page_;
  root.path.clear();
  root.query.reset();
  root.fragment.reset();
  origin_ = root.href();
  origin_.pop_back(); // the "/" of the empty path
  path_ = page_->path_text();
  folder_ = path_.substr(0, path_.rfind('/') + 1);
}

std::optional<std::string> LinkBase::join_by_parser(std::string_view link) const {
  if (!page_)
    return std::nullopt;
  auto url = parse_web_url(link, &*page_);
  if (!url || (url->scheme != "http" && url->scheme != "https"))
    return std::nullopt;
  url->fragment.reset();
  return url->href();
}

std::optional<std::string> LinkBase::join(std::string_view link) const {
  if (!page_)
    return std::nullopt;
  // A path of plain bytes from the root or relative, or a plain query alone, with an optional fragment.
  const bool root = !link.empty() && link[0] == '/';
  if (link.empty() || (root && link.size() > 1 && (link[1] == '/' || link[1] == '\\')))
    return join_by_parser(link);
  const size_t hash = link.find('#');
  const std::string_view body = link.substr(0, hash);
  if (body.empty())
    return join_by_parser(link);
  const size_t query = body.find('?');
  const std::string_view path = body.substr(0, query);
  size_t segment_start = root ? 1 : 0;
  for (size_t i = segment_start; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      if (may_be_step(path.substr(segment_start, i - segment_start)))
        return join_by_parser(link);
      segment_start = i + 1;
    } else if (!plain_char(path[i])) {
      return join_by_parser(link);
    }
  }
  if (query != std::string_view::npos)
    for (char c : body.substr(query + 1))
      if (!plain_char(c) && c != '/' && c != '?' && c != ':')
        return join_by_parser(link);
  std::string out;
  out.reserve(origin_.size() + folder_.size() + body.size());
  out.append(origin_).append(root ? std::string_view() : path.empty() ? path_ : folder_).append(body);
  return out;
}

} // namespace yorv::engine
