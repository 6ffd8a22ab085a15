#pragma once
// Addresses of a batch: the links of a pasted text and the run of addresses of a pattern with a "*".

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace yorv::app {

// Most addresses one pattern may give.
inline constexpr std::uint64_t max_pattern_addresses = 10000;

// The http:// and https:// links of a text cut at white space, each stripped of quotes, commas and angle
// brackets at both ends and kept as typed, in order, a link twice kept twice.
std::vector<std::string> parse_pasted_links(std::string_view text);

// The pattern tab's fields as typed.
struct BatchPattern {
  std::string address;
  std::string from = "1";
  std::string to = "10";
  bool letters = false;
  int width = 1;
};

// Most bytes the addresses of one batch may take together.
inline constexpr std::uint64_t max_batch_text_bytes = std::uint64_t{32} << 20;

// The addresses of a pattern, or the (translated) message that tells what is wrong with it. In letters
// mode a range from an upper-case to a lower-case letter skips the characters between "Z" and "a".
std::variant<std::vector<std::string>, std::string> expand_batch_pattern(const BatchPattern &pattern);

// A pattern's run told without building it: how many addresses, the first, second and last of them,
// and the bytes all of them would take.
struct BatchRun {
  std::uint64_t count = 0;
  std::string first, second, last;
  std::uint64_t text_bytes = 0;
};

// The run of a pattern, or the message expand_batch_pattern would give.
std::variant<BatchRun, std::string> batch_pattern_run(const BatchPattern &pattern);

// The preview of a run of addresses: the count, the first, the second and the last.
std::string batch_preview_text(const BatchRun &run);
std::string batch_preview_text(const std::vector<std::string> &addresses);

// The message that refuses a batch whose addresses take more than max_batch_text_bytes together.
std::string batch_too_long_text();

} // namespace yorv::app
