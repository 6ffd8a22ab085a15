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

// Trims Unicode white space at both ends of a UTF-8 text.
std::string_view trim_unicode(std::string_view s) {
  // Find the first and last code points that are not white space, decoding UTF-8 from both ends.
  size_t begin = 0, end = s.size();
  auto decode = [&](size_t pos, size_t &len) -> char32_t {
    unsigned char c = static_cast<unsigned char>(s[pos]);
    len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (pos + len > s.size())
      len = 1;
    if (len == 1)
      return c;
    char32_t v = c & (0xFF >> (len + 1));
    for (size_t i = 1; i < len; ++i)
      v = (v << 6) | (static_cast<unsigned char>(s[pos + i]) & 0x3F);
    return v;
  };
  while (begin < end) {
    size_t len;
    char32_t c = decode(begin, len);
    if (!is_unicode_space(c))
      break;
    begin += len;
  }
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    size_t len;
    char32_t c = decode(start, len);
    if (!is_unicode_space(c))
      break;
    end = start;
  }
  return s.substr(begin, end - begin);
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
  std::string_view e = trim_unicode(site_entry);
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
