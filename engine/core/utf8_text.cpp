#include "utf8_text.h"

#include <cstdint>
#include <cstring>

namespace yorv::engine {

namespace {

// Length of the valid sequence at `i`, or 0 with `consumed` set to the length of its longest valid prefix.
std::size_t sequence_at(std::string_view s, std::size_t i, std::size_t &consumed) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  consumed = 1;
  if (b0 < 0x80)
    return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0)
      lo = 0xA0;
    else if (b0 == 0xED)
      hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0)
      lo = 0x90;
    else if (b0 == 0xF4)
      hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < need; ++k) {
    if (i + k >= s.size())
      return 0;
    const auto b = static_cast<unsigned char>(s[i + k]);
    if (b < lo || b > hi)
      return 0;
    lo = 0x80;
    hi = 0xBF;
    consumed = k + 1;
  }
  return need;
}

// The code point of the valid sequence of `n` bytes at `i`.
char32_t code_point_at(std::string_view s, std::size_t i, std::size_t n) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (n == 1)
    return b0;
  char32_t cp = b0 & (0xFF >> (n + 1));
  for (std::size_t k = 1; k < n; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return cp;
}

// Length of the white-space character at `i`, 0 when there is none (an invalid sequence is not one).
std::size_t space_at(std::string_view s, std::size_t i) {
  std::size_t consumed;
  const std::size_t n = sequence_at(s, i, consumed);
  return n != 0 && is_unicode_space(code_point_at(s, i, n)) ? n : 0;
}

} // namespace

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    // Long runs of ASCII are checked eight bytes at a time: list files are mostly ASCII.
    while (i + 8 <= bytes.size()) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      if (word & 0x8080808080808080ull)
        break;
      i += 8;
    }
    if (i >= bytes.size())
      break;
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    std::size_t consumed;
    const std::size_t n = sequence_at(bytes, i, consumed);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t consumed;
    std::size_t n = sequence_at(bytes, i, consumed);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      i += consumed;
    } else {
      out.append(bytes.substr(i, n));
      i += n;
    }
  }
  return out;
}

char32_t next_code_point(std::string_view s, std::size_t &i) {
  std::size_t consumed;
  const std::size_t n = sequence_at(s, i, consumed);
  if (n == 0)
    return static_cast<unsigned char>(s[i++]);
  const char32_t cp = code_point_at(s, i, n);
  i += n;
  return cp;
}

std::string_view trim_unicode_space(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t n = space_at(s, begin);
    if (n == 0)
      break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // The last character starts at the last byte that is not a continuation byte (at most 3 back).
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
      --start;
    if (space_at(s, start) != end - start)
      break;
    end = start;
  }
  return s.substr(begin, end - begin);
}

} // namespace yorv::engine
