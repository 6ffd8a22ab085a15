/*
 * Turns user text into download addresses in two separate ways. Pasted text is cut into pieces and
 * filtered by parse_pasted_links. A pattern first goes through check_pattern, which yields either
 * a translated message or a PatternSteps; from that, expand_batch_pattern builds every address,
 * while batch_pattern_run builds at most three and adds up the total size. Both share the same
 * checks and the same address_at, so a preview agrees with the full list.
 */
#include "batch_links.h"

#include <algorithm>
#include <charconv>

#include "i18n.h"
#include "url.h"

namespace yorv::app {

namespace {

// Compares with fixed ASCII characters, so the result does not depend on the locale and bytes of
// multi-byte UTF-8 characters never match.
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
  // std::from_chars accepts no plus sign, so one is removed here: "+5" reads as 5, while "++5" and
  // "-5" fail the digit check below.
  if (s.starts_with('+'))
    s.remove_prefix(1);
  if (s.empty())
    return false;
  for (char c : s)
    if (c < '0' || c > '9')
      return false;
  // With only digits left, this fails just for values that do not fit 64 bits.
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
    // Empty when the text ends in white space; the filter below then drops it.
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

namespace {

// A checked pattern: the address and either its letters or its number range.
struct PatternSteps {
  // Points into the BatchPattern's own string, so a PatternSteps must not outlive the pattern it
  // was checked from.
  std::string_view address;
  std::vector<char> letters;
  std::uint64_t first = 0, last = 0;
  std::size_t width = 1;
  bool numbers = false;

  // The addition cannot wrap, because check_pattern limits the distance between first and last to
  // 9999.
  std::uint64_t count() const { return numbers ? last - first + 1 : letters.size(); }
  std::string value(std::uint64_t i) const {
    if (!numbers)
      return std::string(1, letters[static_cast<std::size_t>(i)]);
    std::string digits = std::to_string(first + i);
    // Width is a minimum: with width 3, 7 becomes "007" and 1000 stays "1000".
    if (digits.size() < width)
      digits.insert(0, width - digits.size(), '0');
    return digits;
  }
  std::string address_at(std::uint64_t i) const { return replace_stars(address, value(i)); }
};

std::variant<PatternSteps, std::string> check_pattern(const BatchPattern &pattern) {
  PatternSteps steps;
  steps.address = trimmed(pattern.address);
  if (!http_prefix(steps.address))
    return tr("The address must start with http:// or https://");
  if (steps.address.find('*') == std::string_view::npos)
    return tr("Put a * in the address where the number goes");
  const std::string_view from = trimmed(pattern.from), to = trimmed(pattern.to);
  if (pattern.letters) {
    if (from.empty() || !is_letter(from.front()))
      return tr("From must be a letter");
    if (to.empty() || !is_letter(to.front()))
      return tr("To must be a letter");
    // Compares character codes, in which upper case precedes lower case: "Z" to "a" passes, "a" to
    // "Z" is refused. Equal letters give one address.
    if (from.front() > to.front())
      return tr("From must come before To");
    // From "Y" to "b" this collects Y, Z, a and b, passing over the six characters between the two
    // alphabets.
    for (char c = from.front(); c <= to.front(); ++c)
      if (c <= 'Z' || c >= 'a')
        steps.letters.push_back(c);
    return steps;
  }
  if (!read_number(from, steps.first))
    return tr("From must be a number");
  if (!read_number(to, steps.last))
    return tr("To must be a number");
  if (steps.last < steps.first)
    return tr("From must be smaller than To");
  // Relies on the order check just above, without which the unsigned subtraction would wrap.
  // Comparing the distance also avoids computing last - first + 1, which would wrap to 0 for the
  // full 64-bit range. 1 to 10000 has distance 9999 and passes; 0 to 10000 is refused.
  if (steps.last - steps.first > max_pattern_addresses - 1)
    return tr("That's more than 10000 files");
  // Clamped before the cast, since a negative width would become a huge unsigned one.
  steps.width = static_cast<std::size_t>(std::clamp(pattern.width, 1, 10));
  steps.numbers = true;
  return steps;
}

} // namespace

std::variant<std::vector<std::string>, std::string> expand_batch_pattern(const BatchPattern &pattern) {
  auto checked = check_pattern(pattern);
  if (auto *message = std::get_if<std::string>(&checked))
    return std::move(*message);
  const auto &steps = std::get<PatternSteps>(checked);
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(steps.count()));
  for (std::uint64_t i = 0; i < steps.count(); ++i)
    out.push_back(steps.address_at(i));
  return out;
}

std::variant<BatchRun, std::string> batch_pattern_run(const BatchPattern &pattern) {
  auto checked = check_pattern(pattern);
  if (auto *message = std::get_if<std::string>(&checked))
    return std::move(*message);
  const auto &steps = std::get<PatternSteps>(checked);
  BatchRun run;
  run.count = steps.count();
  // Keeps run.count - 1 below from wrapping.
  if (run.count == 0)
    return run;
  run.first = steps.address_at(0);
  if (run.count >= 2)
    run.second = steps.address_at(1);
  run.last = steps.address_at(run.count - 1);
  // Each address is the pattern with every "*" replaced by the value, whose length alone varies.
  const auto stars = static_cast<std::uint64_t>(std::count(steps.address.begin(), steps.address.end(), '*'));
  const std::uint64_t rest = steps.address.size() - stars;
  for (std::uint64_t i = 0; i < run.count; ++i) {
    const std::uint64_t value_size =
        steps.numbers ? std::max<std::uint64_t>(steps.width, std::to_string(steps.first + i).size()) : 1;
    run.text_bytes += rest + stars * value_size;
  }
  return run;
}

std::string batch_preview_text(const BatchRun &run) {
  if (run.count == 0)
    return {};
  std::string text = tr_fmt("{} files\n\nFirst:  {}", run.count, run.first);
  // With one address only the first is listed, and with two the second already is the last, so
  // "Last" appears from three on.
  if (run.count >= 2)
    text += tr_fmt("\nSecond:  {}", run.second);
  if (run.count >= 3)
    text += tr_fmt("\nLast:  {}", run.last);
  return text;
}

// Leaves text_bytes at 0, which the preview does not read.
std::string batch_preview_text(const std::vector<std::string> &addresses) {
  BatchRun run;
  run.count = addresses.size();
  if (!addresses.empty()) {
    run.first = addresses.front();
    run.last = addresses.back();
  }
  if (addresses.size() >= 2)
    run.second = addresses[1];
  return batch_preview_text(run);
}

std::string batch_too_long_text() {
  return tr("These addresses are too long to add together: make the address shorter or the range smaller");
}

} // namespace yorv::app
