#include "site_match.h"

#include <string>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "text_util.h"
#include "utf8_text.h"

namespace yorv::engine {
namespace {

std::u32string lower_code_points(std::string_view s) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  u.toLower(icu::Locale::getRoot());
  std::u32string out;
  out.reserve(static_cast<size_t>(u.length()));
  for (int32_t i = 0; i < u.length();) {
    UChar32 c = u.char32At(i);
    out.push_back(static_cast<char32_t>(c));
    i += U16_LENGTH(c);
  }
  return out;
}

} // namespace

bool wildcard_match(std::string_view pattern_text, std::string_view text_in) {
  const std::u32string pat = lower_code_points(pattern_text);
  const std::u32string txt = lower_code_points(text_in);
  size_t p = 0, t = 0;
  size_t star = std::u32string::npos, mark = 0;
  while (t < txt.size()) {
    if (p < pat.size() && (pat[p] == U'?' || pat[p] == txt[t])) {
      ++p;
      ++t;
    } else if (p < pat.size() && pat[p] == U'*') {
      star = p++;
      mark = t;
    } else if (star != std::u32string::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pat.size() && pat[p] == U'*')
    ++p;
  return p == pat.size();
}

bool host_matches_site(std::string_view host, std::string_view site_entry) {
  std::string_view e = trim_unicode_space(site_entry);
  while (e.starts_with("http://"))
    e.remove_prefix(7);
  while (e.starts_with("https://"))
    e.remove_prefix(8);
  e = e.substr(0, e.find('/'));
  if (e.empty())
    return false;
  const std::string part = ascii_lower(e);
  if (part.find('*') != std::string::npos)
    return wildcard_match(part, host);
  if (host == part)
    return true;
  return host.size() > part.size() && host.ends_with(part) && host[host.size() - part.size() - 1] == '.';
}

} // namespace yorv::engine
