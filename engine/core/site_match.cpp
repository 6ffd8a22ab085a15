#include "site_match.h"

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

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

bool piece_matches_at(std::u32string_view piece, std::u32string_view text, size_t at) {
  if (at + piece.size() > text.size())
    return false;
  for (size_t j = 0; j < piece.size(); ++j)
    if (piece[j] != U'?' && piece[j] != text[at + j])
      return false;
  return true;
}

// Leftmost place at or after `from` of a piece without "?": Knuth-Morris-Pratt, linear in both lengths.
size_t find_literal(std::u32string_view piece, std::u32string_view text, size_t from) {
  std::vector<size_t> border(piece.size(), 0);
  for (size_t i = 1, k = 0; i < piece.size(); ++i) {
    while (k > 0 && piece[i] != piece[k])
      k = border[k - 1];
    if (piece[i] == piece[k])
      ++k;
    border[i] = k;
  }
  for (size_t i = from, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != piece[k])
      k = border[k - 1];
    if (text[i] == piece[k])
      ++k;
    if (k == piece.size())
      return i + 1 - piece.size();
  }
  return std::u32string_view::npos;
}

// A piece of at most 64 characters with "?": one machine word of bit-parallel state, linear in the text.
size_t find_short_piece(std::u32string_view piece, std::u32string_view text, size_t from) {
  std::uint64_t any = 0;
  std::unordered_map<char32_t, std::uint64_t> masks;
  for (size_t j = 0; j < piece.size(); ++j)
    if (piece[j] == U'?')
      any |= std::uint64_t(1) << j;
  for (size_t j = 0; j < piece.size(); ++j)
    if (piece[j] != U'?')
      masks.try_emplace(piece[j], any).first->second |= std::uint64_t(1) << j;
  const std::uint64_t done = std::uint64_t(1) << (piece.size() - 1);
  std::uint64_t state = 0;
  for (size_t i = from; i < text.size(); ++i) {
    const auto m = masks.find(text[i]);
    state = ((state << 1) | 1) & (m == masks.end() ? any : m->second);
    if (state & done)
      return i + 1 - piece.size();
  }
  return std::u32string_view::npos;
}

// Number-theoretic transform modulo 998244353 (119 x 2^23 + 1, generator 3), in place.
constexpr std::uint64_t ntt_mod = 998244353;
constexpr size_t ntt_max = size_t(1) << 23;

std::uint64_t pow_mod(std::uint64_t b, std::uint64_t e) {
  std::uint64_t r = 1;
  for (b %= ntt_mod; e; e >>= 1, b = b * b % ntt_mod)
    if (e & 1)
      r = r * b % ntt_mod;
  return r;
}

void ntt(std::vector<std::uint64_t> &a, bool inverse) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1)
      j ^= bit;
    j ^= bit;
    if (i < j)
      std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::uint64_t w = pow_mod(3, (ntt_mod - 1) / len);
    if (inverse)
      w = pow_mod(w, ntt_mod - 2);
    for (size_t i = 0; i < n; i += len) {
      std::uint64_t wn = 1;
      for (size_t k = 0; k < len / 2; ++k, wn = wn * w % ntt_mod) {
        const std::uint64_t u = a[i + k], v = a[i + k + len / 2] * wn % ntt_mod;
        a[i + k] = u + v < ntt_mod ? u + v : u + v - ntt_mod;
        a[i + k + len / 2] = u >= v ? u - v : u + ntt_mod - v;
      }
    }
  }
  if (inverse) {
    const std::uint64_t inv_n = pow_mod(n, ntt_mod - 2);
    for (auto &x : a)
      x = x * inv_n % ntt_mod;
  }
}

// A long piece with "?": every character gets a random nonzero value c and "?" the value 0; at each
// alignment the sum over the piece of p t (p - t)^2 is 0 when every character matches, and a mismatch
// leaves it 0 only with a chance of a few in 10^9 (the candidate is then checked directly). The sums of
// a window of 2 x L text characters are three convolutions, so the search costs O((n + L) log L).
size_t find_long_piece(std::u32string_view piece, std::u32string_view text, size_t from) {
  const size_t len = piece.size();
  size_t n = 1;
  while (n < 3 * len)
    n <<= 1;
  if (n > ntt_max) { // beyond what the transform's modulus allows: direct comparison
    for (size_t i = from; i + len <= text.size(); ++i)
      if (piece_matches_at(piece, text, i))
        return i;
    return std::u32string_view::npos;
  }
  static thread_local std::mt19937_64 random{std::random_device{}()};
  std::unordered_map<char32_t, std::uint64_t> value;
  auto value_of = [&](char32_t c) {
    auto [it, added] = value.try_emplace(c, 0);
    if (added)
      it->second = 1 + random() % (ntt_mod - 1);
    return it->second;
  };
  // The piece reversed, as p, p^2 and p^3, transformed once.
  std::vector<std::uint64_t> p1(n, 0), p2(n, 0), p3(n, 0);
  for (size_t j = 0; j < len; ++j) {
    if (piece[j] == U'?')
      continue;
    const std::uint64_t v = value_of(piece[j]);
    p1[len - 1 - j] = v;
    p2[len - 1 - j] = v * v % ntt_mod;
    p3[len - 1 - j] = p2[len - 1 - j] * v % ntt_mod;
  }
  ntt(p1, false);
  ntt(p2, false);
  ntt(p3, false);
  const size_t window = 2 * len; // text characters per round; len + 1 alignments are decided
  std::vector<std::uint64_t> t1(n), t2(n), t3(n);
  for (size_t base = from; base + len <= text.size(); base += len + 1) {
    const size_t count = std::min(window, text.size() - base);
    std::fill(t1.begin(), t1.end(), 0);
    std::fill(t2.begin(), t2.end(), 0);
    std::fill(t3.begin(), t3.end(), 0);
    for (size_t i = 0; i < count; ++i) {
      const std::uint64_t v = value_of(text[base + i]);
      t1[i] = v;
      t2[i] = v * v % ntt_mod;
      t3[i] = t2[i] * v % ntt_mod;
    }
    ntt(t1, false);
    ntt(t2, false);
    ntt(t3, false);
    for (size_t k = 0; k < n; ++k) {
      const std::uint64_t a = p3[k] * t1[k] % ntt_mod;
      const std::uint64_t b = 2 * (p2[k] * t2[k] % ntt_mod) % ntt_mod;
      const std::uint64_t c = p1[k] * t3[k] % ntt_mod;
      t1[k] = (a + c + ntt_mod - b) % ntt_mod;
    }
    ntt(t1, true);
    const size_t alignments = std::min(len + 1, count - len + 1);
    for (size_t i = 0; i < alignments; ++i)
      if (t1[i + len - 1] == 0 && piece_matches_at(piece, text, base + i))
        return base + i;
  }
  return std::u32string_view::npos;
}

// Leftmost place at or after `from` where `piece` ("?" matching any one character) lies in `text`.
size_t find_piece(std::u32string_view piece, std::u32string_view text, size_t from) {
  if (piece.find(U'?') == std::u32string_view::npos)
    return find_literal(piece, text, from);
  if (piece.size() <= 64)
    return find_short_piece(piece, text, from);
  return find_long_piece(piece, text, from);
}

} // namespace

bool wildcard_match(std::string_view pattern_text, std::string_view text_in) {
  const std::u32string pat = lower_code_points(pattern_text);
  const std::u32string txt = lower_code_points(text_in);
  const std::u32string_view p(pat), t(txt);
  // The pieces between the stars: the first is anchored at the start, the last at the end, and every
  // piece between them may sit anywhere after the one before it. Taking the leftmost place of each
  // middle piece leaves the most room for the rest, so no choice is ever taken back.
  const size_t first_star = p.find(U'*');
  if (first_star == std::u32string_view::npos)
    return p.size() == t.size() && piece_matches_at(p, t, 0);
  const size_t last_star = p.rfind(U'*');
  const std::u32string_view head = p.substr(0, first_star);
  const std::u32string_view tail = p.substr(last_star + 1);
  if (head.size() + tail.size() > t.size() || !piece_matches_at(head, t, 0) ||
      !piece_matches_at(tail, t, t.size() - tail.size()))
    return false;
  size_t from = head.size();
  const size_t limit = t.size() - tail.size();
  size_t i = first_star + 1;
  while (i < last_star) {
    size_t next = p.find(U'*', i);
    const std::u32string_view piece = p.substr(i, next - i);
    i = next + 1;
    if (piece.empty())
      continue;
    const size_t at = find_piece(piece, t.substr(0, limit), from);
    if (at == std::u32string_view::npos)
      return false;
    from = at + piece.size();
  }
  return true;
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
