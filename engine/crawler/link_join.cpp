#include "link_join.h"

#include <algorithm>

#include <curl/curl.h>

#include "text_util.h"

namespace yorv::engine {
namespace {

struct UrlDeleter {
  void operator()(CURLU *u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::optional<std::string> part(CURLU *u, CURLUPart which) {
  char *raw = nullptr;
  if (curl_url_get(u, which, &raw, 0) != CURLUE_OK || !raw)
    return std::nullopt;
  std::string out(raw);
  curl_free(raw);
  return out;
}

bool hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The characters that the library leaves as they are in a path, a query and a fragment.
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
  case '\'':
  case '(':
  case ')':
  case '*':
  case '+':
  case ',':
  case ';':
  case '=':
  case ':':
  case '@':
  case '/':
  case '%':
    return true;
  default:
    return false;
  }
}

// "." and ".." segments of an absolute path taken away.
std::string without_dot_segments(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    size_t next = path.find('/', i + 1);
    if (next == std::string_view::npos)
      next = path.size();
    const std::string_view segment = path.substr(i + 1, next - i - 1);
    const bool last = next == path.size();
    if (segment == ".") {
      if (last)
        out.push_back('/');
    } else if (segment == "..") {
      const size_t cut = out.rfind('/');
      out.resize(cut == std::string::npos ? 0 : cut);
      if (last)
        out.push_back('/');
    } else {
      out.push_back('/');
      out.append(segment);
    }
    i = next;
  }
  if (out.empty())
    out.push_back('/');
  return out;
}

bool has_dot_segment(std::string_view path) {
  for (size_t at = path.find("/."); at != std::string_view::npos; at = path.find("/.", at + 1)) {
    const std::string_view rest = path.substr(at + 2);
    if (rest.empty() || rest[0] == '/' || (rest[0] == '.' && (rest.size() == 1 || rest[1] == '/')))
      return true;
  }
  return false;
}

} // namespace

struct LinkBase::Parts {
  UrlHandle page;
  // Set when links may be joined without the library: "scheme://authority" as the library writes it, the
  // page's path, and that path up to its last slash.
  bool direct = false;
  std::string origin, path, folder;
};

LinkBase::LinkBase(std::string_view page) : parts_(std::make_unique<Parts>()) {
  UrlHandle u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, std::string(page).c_str(), 0) != CURLUE_OK)
    return;
  parts_->page = std::move(u);
  // The direct way needs a page whose path the library would keep as it is, and no fragment on it.
  CURLU *p = parts_->page.get();
  const auto scheme = part(p, CURLUPART_SCHEME);
  const auto path = part(p, CURLUPART_PATH);
  if (!scheme || (ascii_lower(*scheme) != "http" && ascii_lower(*scheme) != "https") || !path ||
      path->empty() || path->front() != '/' || part(p, CURLUPART_FRAGMENT) ||
      !std::all_of(path->begin(), path->end(), plain_char))
    return;
  const auto root = join_by_library("/");
  if (!root || root->empty() || root->back() != '/')
    return;
  parts_->origin = root->substr(0, root->size() - 1);
  parts_->path = *path;
  parts_->folder = path->substr(0, path->rfind('/') + 1);
  parts_->direct = true;
}

LinkBase::~LinkBase() = default;

bool LinkBase::parsed() const {
  return parts_->page != nullptr;
}

std::optional<std::string> LinkBase::join_by_library(std::string_view link) const {
  if (!parts_->page)
    return std::nullopt;
  UrlHandle u(curl_url_dup(parts_->page.get()));
  if (!u)
    return std::nullopt;
  if (!link.empty() && curl_url_set(u.get(), CURLUPART_URL, std::string(link).c_str(),
                                    CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
    return std::nullopt;
  const std::string scheme = ascii_lower(part(u.get(), CURLUPART_SCHEME).value_or(""));
  if (scheme != "http" && scheme != "https")
    return std::nullopt;
  curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
  const std::string host = part(u.get(), CURLUPART_HOST).value_or("");
  if (std::any_of(host.begin(), host.end(), [](char c) { return c >= 'A' && c <= 'Z'; }))
    curl_url_set(u.get(), CURLUPART_HOST, ascii_lower(host).c_str(), 0);
  std::optional<std::string> out = part(u.get(), CURLUPART_URL);
  if (out && out->empty())
    return std::nullopt;
  return out;
}

namespace {

// A link of the common relative forms, cut at its query and fragment.
struct PlainLink {
  std::string_view path;
  std::optional<std::string_view> query;
};

std::optional<PlainLink> plain_link(std::string_view link) {
  if (link.empty() || link.starts_with("//"))
    return std::nullopt;
  // The library takes a leading "./" and "../" steps off before it joins the rest to the page's folder,
  // with no slash between them when the rest starts with one, a query or a fragment.
  std::string_view rest = link;
  if (rest.starts_with("./"))
    rest.remove_prefix(2);
  while (rest.starts_with("../"))
    rest.remove_prefix(3);
  if (rest.size() < link.size() && !rest.empty() && (rest[0] == '/' || rest[0] == '?' || rest[0] == '#'))
    return std::nullopt;
  size_t query = std::string_view::npos, fragment = std::string_view::npos;
  bool slash = false;
  for (size_t i = 0; i < link.size(); ++i) {
    const char c = link[i];
    if (c == '#') {
      if (fragment != std::string_view::npos)
        return std::nullopt;
      fragment = i;
    } else if (c == '?') {
      if (query == std::string_view::npos && fragment == std::string_view::npos)
        query = i;
    } else if (!plain_char(c)) {
      return std::nullopt;
    } else if (c == '%') {
      if (i + 2 >= link.size() || !hex_digit(link[i + 1]) || !hex_digit(link[i + 2]))
        return std::nullopt;
    } else if (c == '/') {
      slash = true;
    } else if (c == ':' && !slash && query == std::string_view::npos && fragment == std::string_view::npos) {
      return std::nullopt; // it may start with a scheme
    }
  }
  PlainLink out;
  const size_t path_end = std::min(query, fragment);
  out.path = link.substr(0, path_end);
  if (query != std::string_view::npos) {
    out.query = link.substr(query + 1, std::min(fragment, link.size()) - query - 1);
    if (out.query->empty())
      return std::nullopt;
  }
  if (out.path.empty() && !out.query)
    return std::nullopt;
  return out;
}

} // namespace

bool LinkBase::needs_library(std::string_view link) const {
  return !parts_->direct || !plain_link(link);
}

std::optional<std::string> LinkBase::join(std::string_view link) const {
  const auto plain = parts_->direct ? plain_link(link) : std::nullopt;
  if (!plain)
    return join_by_library(link);
  std::string path;
  if (plain->path.empty())
    path = parts_->path;
  else if (plain->path.front() == '/')
    path = plain->path;
  else
    path = parts_->folder + std::string(plain->path);
  if (has_dot_segment(path))
    path = without_dot_segments(path);
  std::string out;
  out.reserve(parts_->origin.size() + path.size() + (plain->query ? plain->query->size() + 1 : 0));
  out.append(parts_->origin).append(path);
  if (plain->query)
    out.append("?").append(*plain->query);
  return out;
}

} // namespace yorv::engine
