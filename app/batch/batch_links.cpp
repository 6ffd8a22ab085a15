#include "batch_links.h"

#include <algorithm>
#include <charconv>

#include "i18n.h"
#include "url.h"

namespace yorv::app {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && is_space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && is_space(s.back()))
    s.remove_suffix(1);
  return s;
}

bool http_prefix(std::string_view s) {
  return s.starts_with("http://") || s.starts_with("https://");
}

// A decimal number with at most one leading "+", within 64 bits.
bool read_number(std::string_view s, std::uint64_t &out) {
  if (s.starts_with('+'))
    s.remove_prefix(1);
  if (s.empty())
    return false;
  for (char c : s)
    if (c < '0' || c > '9')
      return false;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string replace_stars(std::string_view address, std::string_view value) {
  std::string out;
  out.reserve(address.size() + value.size() * 2);
  for (char c : address)
    if (c == '*')
      out += value;
    else
      out += c;
  return out;
}

} // namespace

std::vector<std::string> parse_pasted_links(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i]))
      ++i;
    const std::size_t start = i;
    while (i < text.size() && !is_space(text[i]))
      ++i;
    std::string_view piece = text.substr(start, i - start);
    auto strip = [](char c) { return c == '"' || c == '\'' || c == ',' || c == '<' || c == '>'; };
    while (!piece.empty() && strip(piece.front()))
      piece.remove_prefix(1);
    while (!piece.empty() && strip(piece.back()))
      piece.remove_suffix(1);
    if (piece.size() >= 7 && http_prefix(piece) && engine::parse_url(piece))
      out.emplace_back(piece);
  }
  return out;
}

std::variant<std::vector<std::string>, std::string> expand_batch_pattern(const BatchPattern &pattern) {
  const std::string_view address = trimmed(pattern.address);
  if (!http_prefix(address))
    return tr("The address must start with http:// or https://");
  if (address.find('*') == std::string_view::npos)
    return tr("Put a * in the address where the number goes");
  const std::string_view from = trimmed(pattern.from), to = trimmed(pattern.to);
  std::vector<std::string> out;
  if (pattern.letters) {
    if (from.empty() || !is_letter(from.front()))
      return tr("From must be a letter");
    if (to.empty() || !is_letter(to.front()))
      return tr("To must be a letter");
    if (from.front() > to.front())
      return tr("From must come before To");
    for (char c = from.front(); c <= to.front(); ++c) {
      if (c > 'Z' && c < 'a')
        continue;
      out.push_back(replace_stars(address, std::string_view(&c, 1)));
    }
    return out;
  }
  std::uint64_t first = 0, last = 0;
  if (!read_number(from, first))
    return tr("From must be a number");
  if (!read_number(to, last))
    return tr("To must be a number");
  if (last < first)
    return tr("From must be smaller than To");
  if (last - first > max_pattern_addresses - 1)
    return tr("That's more than 10000 files");
  const std::size_t width = static_cast<std::size_t>(std::clamp(pattern.width, 1, 10));
  out.reserve(static_cast<std::size_t>(last - first + 1));
  for (std::uint64_t n = first;; ++n) {
    std::string digits = std::to_string(n);
    if (digits.size() < width)
      digits.insert(0, width - digits.size(), '0');
    out.push_back(replace_stars(address, digits));
    if (n == last)
      break;
  }
  return out;
}

std::string batch_preview_text(const std::vector<std::string> &addresses) {
  if (addresses.empty())
    return {};
  std::string text = tr_fmt("{} files\n\nFirst:  {}", addresses.size(), addresses.front());
  if (addresses.size() >= 2)
    text += tr_fmt("\nSecond:  {}", addresses[1]);
  if (addresses.size() >= 3)
    text += tr_fmt("\nLast:  {}", addresses.back());
  return text;
}

} // namespace yorv::app
