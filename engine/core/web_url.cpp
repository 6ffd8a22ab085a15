/*
 * Turns web addresses, absolute or relative to a base, into normalised parts and back into text.
 * parse_web_url cleans the raw input and runs a Parser over it once. The parser chooses relative()
 * or authority() from the scheme and the base; from there path(), query() and fragment() move one
 * shared cursor forward, so their order matters. authority() passes the host to parse_host, which
 * converts names to ASCII and writes IPv4 and IPv6 addresses in one fixed form. The first failure
 * ends the parse and is returned as the error.
 */
#include "web_url.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include <unicode/uidna.h>

#include "text_util.h"
#include "utf8_text.h"

namespace yorv::engine {
namespace {

bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
bool is_slash(char c) {
  return c == '/' || c == '\\';
}

// Doubles as the list of accepted schemes: run() refuses a scheme that has no port here.
// authority() uses the number to leave out a port that says nothing new.
std::optional<uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws")
    return 80;
  if (scheme == "https" || scheme == "wss")
    return 443;
  if (scheme == "ftp")
    return 21;
  return std::nullopt;
}

// The percent-encode sets, each also holding the C0 controls and every byte above 0x7E.
enum class EncodeSet { Fragment, Query, SpecialQuery, Path, Userinfo };

// The percent sign is in none of the sets, so escapes already present survive: "%20" does not turn
// into "%2520". Text beyond ASCII is escaped per byte, so the UTF-8 bytes C3 A9 become "%C3%A9".
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E)
    return true;
  switch (set) {
  case EncodeSet::Fragment:
    return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
  case EncodeSet::Query:
  case EncodeSet::SpecialQuery:
    return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' ||
           (set == EncodeSet::SpecialQuery && c == '\'');
  case EncodeSet::Path:
  case EncodeSet::Userinfo:
    if (c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '`' || c == '{' ||
        c == '}')
      return true;
    return set == EncodeSet::Userinfo && (c == '/' || c == ':' || c == ';' || c == '=' || c == '@' ||
                                          c == '[' || c == '\\' || c == ']' || c == '^' || c == '|');
  }
  return false;
}

void append_encoded(std::string &out, std::string_view text, EncodeSet set) {
  static constexpr char digits[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    } else {
      out.push_back(ch);
    }
  }
}

std::string encoded(std::string_view text, EncodeSet set) {
  std::string out;
  out.reserve(text.size());
  append_encoded(out, text, set);
  return out;
}

// "%2e" and "%2E" count as a dot, so path() resolves an escaped dot segment just like a plain one.
bool single_dot(std::string_view s) {
  return s == "." || (s.size() == 3 && s[0] == '%' && s[1] == '2' && lower(s[2]) == 'e');
}
// The lengths 2, 4 and 6 stand for none, one or both dots escaped: "..", ".%2e" or "%2e.", and
// "%2e%2e".
bool double_dot(std::string_view s) {
  if (s.size() == 2)
    return s == "..";
  if (s.size() == 4)
    return (single_dot(s.substr(0, 3)) && s[3] == '.') || (s[0] == '.' && single_dot(s.substr(1)));
  return s.size() == 6 && single_dot(s.substr(0, 3)) && single_dot(s.substr(3));
}

std::vector<std::string_view> split_dots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Running one step past the end emits the text after the last dot too. The result therefore has
  // at least one part, even for an empty text, and callers may use back() unchecked.
  for (size_t i = 0; i <= s.size(); ++i)
    if (i == s.size() || s[i] == '.') {
      parts.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  return parts;
}

// One part of a dotted IPv4 address: decimal, 0x-hexadecimal or 0-octal; none when it is not a number.
// Values past 2^32 are capped there, which every caller refuses.
std::optional<uint64_t> ipv4_number(std::string_view s) {
  if (s.empty())
    return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    // A bare "0x" leaves no digits and counts as 0.
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    // In octal the digits 8 and 9 are refused below, so "09" is not a number, while "010" is 8.
    radix = 8;
    s.remove_prefix(1);
  }
  uint64_t value = 0;
  for (char c : s) {
    int d;
    if (radix == 16 && is_hex(c))
      d = hex_value(c);
    else if (is_digit(c) && c - '0' < radix)
      d = c - '0';
    else
      return std::nullopt;
    // Capping at each step keeps the product far inside 64 bits, however many digits follow.
    value = std::min<uint64_t>(value * radix + d, uint64_t(1) << 32);
  }
  return value;
}

bool ends_in_number(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1)
      return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit))
    return true;
  return ipv4_number(last).has_value();
}

Result<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split_dots(domain);
  if (parts.back().empty() && parts.size() > 1)
    parts.pop_back();
  if (parts.size() > 4)
    return fail("invalid IPv4 address");
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto n = ipv4_number(part);
    if (!n)
      return fail("invalid IPv4 address");
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255)
      return fail("invalid IPv4 address");
  // With n parts the last one has 5 - n bytes to fill: below 256 for four parts, below 2^24 for
  // two, below 2^32 for one. The cap in ipv4_number lies exactly on that largest bound, so capped
  // values fail here.
  if (numbers.back() >= (uint64_t(1) << (8 * (5 - numbers.size()))))
    return fail("invalid IPv4 address");
  uint64_t address = numbers.back();
  // Part i goes to byte i counted from the left: in "127.1" the 127 is shifted by 24 bits and
  // added to the 1.
  for (size_t i = 0; i + 1 < numbers.size(); ++i)
    address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 255);
    if (shift)
      out.push_back('.');
  }
  return out;
}

// Takes the text without brackets and returns it with them. `piece` is the next 16-bit slot to
// fill, and `compress` is the slot just after a "::", of which there may be one.
Result<std::string> parse_ipv6(std::string_view s) {
  std::array<uint16_t, 8> address{};
  size_t piece = 0, p = 0;
  std::optional<size_t> compress;
  auto at = [&](size_t i) { return i < s.size() ? s[i] : '\0'; };
  const auto bad = [] { return fail("invalid IPv6 address"); };
  if (at(p) == ':') {
    if (at(p + 1) != ':')
      return bad();
    p += 2;
    // The "::" itself uses up one slot, which stays zero, so it stands for at least one zero
    // piece.
    compress = ++piece;
  }
  while (p < s.size()) {
    if (piece == 8)
      return bad();
    if (s[p] == ':') {
      if (compress)
        return bad();
      ++p;
      compress = ++piece;
      continue;
    }
    unsigned value = 0, length = 0;
    while (length < 4 && p < s.size() && is_hex(s[p])) {
      value = value * 16 + hex_value(s[p]);
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      if (length == 0)
        return bad();
      // These digits were read as hexadecimal but belong to a dotted IPv4 tail, so the cursor goes
      // back to read them again as decimal.
      p -= length;
      // The tail fills two pieces, so it can start no later than piece 6.
      if (piece > 6)
        return bad();
      int seen = 0;
      while (p < s.size()) {
        std::optional<unsigned> v4;
        if (seen > 0) {
          if (s[p] == '.' && seen < 4)
            ++p;
          else
            return bad();
        }
        if (!is_digit(at(p)))
          return bad();
        while (is_digit(at(p))) {
          const unsigned n = s[p] - '0';
          if (!v4)
            v4 = n;
          else if (*v4 == 0)
            return bad();
          else
            v4 = *v4 * 10 + n;
          if (*v4 > 255)
            return bad();
          ++p;
        }
        // Two decimal numbers share one piece: 1.2 gives 1 * 256 + 2 = 0x0102. The slot is
        // complete after the second and the fourth number.
        address[piece] = static_cast<uint16_t>(address[piece] * 0x100 + *v4);
        ++seen;
        if (seen == 2 || seen == 4)
          ++piece;
      }
      if (seen != 4)
        return bad();
      break;
    }
    if (at(p) == ':') {
      ++p;
      // A single colon must be followed by something, so "1:" is refused; in "1::" the second
      // colon is still there to be read as the compression.
      if (p >= s.size())
        return bad();
    } else if (p < s.size()) {
      return bad();
    }
    address[piece++] = static_cast<uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces after the "::" to the end, last one first, leaving zeros in the gap. For
    // "::1", compress is 1 and piece is 2, so one swap takes the 1 from slot 1 to slot 7.
    size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return bad();
  }
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<size_t> zeros;
  // Starting at 1 makes a lone zero piece too short to win, and the strict comparison below keeps
  // the first of two equal runs.
  size_t best = 1;
  for (size_t i = 0; i < 8;) {
    size_t j = i;
    while (j < 8 && address[j] == 0)
      ++j;
    if (j - i > best) {
      best = j - i;
      zeros = i;
    }
    i = j == i ? i + 1 : j;
  }
  std::string out = "[";
  static constexpr char digits[] = "0123456789abcdef";
  for (size_t i = 0; i < 8; ++i) {
    if (zeros && i == *zeros) {
      // After an earlier piece its own colon is already written, so one more completes the "::";
      // at the start both are needed.
      out += i == 0 ? "::" : ":";
      i += best - 1;
      continue;
    }
    std::string hex;
    // Builds the digits from the right without leading zeros; the hex.empty() test still gives "0"
    // for a zero piece.
    for (unsigned v = address[i]; v || hex.empty(); v >>= 4)
      hex.insert(hex.begin(), digits[v & 15]);
    out += hex;
    if (i != 7)
      out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// Applied after percent decoding, which can bring separators back: "a%2Fb" decodes to "a/b" and is
// refused here.
bool forbidden_in_domain(unsigned char c) {
  if (c <= 0x20 || c == 0x7F)
    return true;
  switch (c) {
  case '#':
  case '%':
  case '/':
  case ':':
  case '<':
  case '>':
  case '?':
  case '@':
  case '[':
  case '\\':
  case ']':
  case '^':
  case '|':
    return true;
  default:
    return false;
  }
}

// Whether each right-to-left label of an ASCII domain keeps the bidi rule. The rule is checked label by
// label, as browsers do: a label with no right-to-left character is not held to it, so "1" may stand
// beside an Arabic label.
bool bidi_labels_ok(std::string_view ascii) {
  // Opened once, on the first call, and kept for the life of the program. If opening fails, hosts
  // that need this check are refused.
  static const UIDNA *const checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_NONTRANSITIONAL_TO_UNICODE, &status);
  }();
  if (!checker)
    return false;
  std::string unicode(ascii.size() * 4 + 64, '\0');
  for (std::string_view rest = ascii; !rest.empty();) {
    const size_t dot = rest.find('.');
    const std::string_view label = rest.substr(0, dot);
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    if (!label.starts_with("xn--"))
      continue; // all ASCII: no right-to-left character
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    uidna_labelToUnicodeUTF8(checker, label.data(), static_cast<int32_t>(label.size()), unicode.data(),
                             static_cast<int32_t>(unicode.size()), &info, &status);
    // Only the bidi error counts here; the other label errors were judged in domain_to_ascii,
    // which calls this on its own output.
    if (U_FAILURE(status) || (info.errors & UIDNA_ERROR_BIDI) != 0)
      return false;
  }
  return true;
}

// UTS 46 processing as the WHATWG URL Standard asks for it: not transitional, bidi and joiner rules
// checked, hyphens and DNS lengths not. An ASCII domain with no "xn--" label is only lower-cased.
Result<std::string> domain_to_ascii(const std::string &domain) {
  const bool ascii = std::all_of(domain.begin(), domain.end(), [](char c) { return (c & 0x80) == 0; });
  std::string lowered = ascii_lower(domain);
  // Plain names skip ICU altogether. The search finds "xn--" in any position, so a name that
  // merely contains it takes the longer way too.
  if (ascii && lowered.find("xn--") == std::string::npos) {
    if (lowered.empty())
      return fail("empty host");
    return lowered;
  }
  static const UIDNA *const uts46 = [] {
    UErrorCode status = U_ZERO_ERROR;
    // UIDNA_CHECK_BIDI is left out on purpose: bidi_labels_ok applies that rule to the finished
    // name, one label at a time.
    return uidna_openUTS46(
        UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE, &status);
  }();
  if (!uts46 || domain.size() > 65535)
    return fail("invalid international domain name");
  // Errors tolerated by the mask: hyphen placement, empty labels and over-long names or labels.
  // Any other error bit refuses the host.
  constexpr uint32_t ignored = UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LEADING_HYPHEN |
                               UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_EMPTY_LABEL |
                               UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  std::string out(domain.size() * 4 + 64, '\0');
  // The second attempt is for a buffer that was too small: ICU then reports the length it needs,
  // and the buffer grows to that plus one byte.
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t n = uidna_nameToASCII_UTF8(uts46, domain.data(), static_cast<int32_t>(domain.size()),
                                             out.data(), static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(static_cast<size_t>(n) + 1);
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~ignored) != 0)
      return fail("invalid international domain name");
    // Cuts off the unused NUL bytes, which would otherwise become part of the host.
    out.resize(static_cast<size_t>(n));
    if (out.empty())
      return fail("empty host");
    if (!bidi_labels_ok(out))
      return fail("invalid international domain name");
    return out;
  }
  return fail("invalid international domain name");
}

// Needs a non-empty input, because front() is read at once; authority() refuses an empty host
// before calling. The steps build on each other: decode, check the UTF-8, convert to ASCII, then
// look for forbidden characters and numbers in the converted name.
Result<std::string> parse_host(std::string_view input) {
  if (input.front() == '[') {
    if (input.back() != ']' || input.size() < 2)
      return fail("invalid IPv6 address");
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  std::string domain = percent_decode_bytes(input);
  if (!valid_utf8(domain))
    return fail("invalid international domain name");
  auto ascii = domain_to_ascii(domain);
  if (!ascii)
    return ascii;
  for (char c : *ascii)
    if (forbidden_in_domain(static_cast<unsigned char>(c)))
      return fail("invalid domain character");
  // Tested on the converted name, so full-width digits, which the mapping turns into ASCII ones,
  // are also read as an IPv4 address.
  if (ends_in_number(*ascii))
    return parse_ipv4(*ascii);
  return ascii;
}

// Leading and trailing C0 controls and spaces trimmed, tabs and line breaks removed.
std::string cleaned(std::string_view raw) {
  // The casts below keep bytes of 0x80 and more from comparing as negative, which would trim UTF-8
  // text at the ends as if it were control characters.
  size_t a = 0, b = raw.size();
  while (a < b && static_cast<unsigned char>(raw[a]) <= 0x20)
    ++a;
  while (b > a && static_cast<unsigned char>(raw[b - 1]) <= 0x20)
    --b;
  std::string out;
  out.reserve(b - a);
  for (size_t i = a; i < b; ++i)
    if (raw[i] != '\t' && raw[i] != '\n' && raw[i] != '\r')
      out.push_back(raw[i]);
  return out;
}

// Single-use parser over cleaned text. It keeps a view of the input and a pointer to the base, so
// both must outlive it; run() moves the result out and may be called once.
class Parser {
public:
  Parser(std::string_view in, const WebUrl *base) : in_(in), base_(base) {}

  Result<WebUrl> run() {
    // 0 stands for "no scheme", which cannot clash with a real position because a scheme has at
    // least one letter before its colon.
    size_t colon = 0;
    if (!in_.empty() && is_alpha(in_[0])) {
      colon = 1;
      while (colon < in_.size() && (is_alpha(in_[colon]) || is_digit(in_[colon]) || in_[colon] == '+' ||
                                    in_[colon] == '-' || in_[colon] == '.'))
        ++colon;
      if (colon >= in_.size() || in_[colon] != ':')
        colon = 0;
    }
    Status done;
    if (colon) {
      url_.scheme = ascii_lower(in_.substr(0, colon));
      // A word before the first colon is taken as the scheme, so "localhost:8080" is refused here
      // and not read as host and port.
      if (!default_port(url_.scheme))
        return fail("unsupported scheme");
      p_ = colon + 1;
      // With the base's own scheme and no "//", the rest is relative: "https:page" against an
      // https base names a neighbouring page. With another scheme the same text would name a host.
      if (base_ && base_->scheme == url_.scheme && !(at(p_) == '/' && at(p_ + 1) == '/'))
        done = relative();
      else
        done = authority();
    } else {
      if (!base_)
        return fail("relative URL without a base");
      url_.scheme = base_->scheme;
      done = relative();
    }
    if (!done)
      return tl::unexpected(done.error());
    return std::move(url_);
  }

private:
  // Reads as NUL past the end, so looking ahead needs no length check.
  char at(size_t i) const { return i < in_.size() ? in_[i] : '\0'; }
  bool end() const { return p_ >= in_.size(); }

  void copy_authority() {
    url_.username = base_->username;
    url_.password = base_->password;
    url_.host = base_->host;
    url_.port = base_->port;
  }

  // One leading slash keeps the base's login, host and port; two start a new authority. Otherwise
  // the base's path and query are copied first and replaced as far as the input goes. The base's
  // fragment is not carried over, so an empty input gives the base without it.
  Status relative() {
    if (!end() && is_slash(in_[p_])) {
      ++p_;
      if (!end() && is_slash(in_[p_]))
        return authority();
      copy_authority();
      return path();
    }
    copy_authority();
    url_.path = base_->path;
    url_.query = base_->query;
    if (end())
      return {};
    if (in_[p_] == '?') {
      ++p_;
      return query();
    }
    if (in_[p_] == '#') {
      ++p_;
      fragment();
      return {};
    }
    // A new path drops the base's query and last segment: "c" against "/a/b?x" leaves "/a", and
    // path() then appends "c" to give "/a/c".
    url_.query.reset();
    if (!url_.path.empty())
      url_.path.pop_back();
    return path();
  }

  Status authority() {
    while (!end() && is_slash(in_[p_]))
      ++p_;
    size_t stop = p_;
    while (stop < in_.size() && !is_slash(in_[stop]) && in_[stop] != '?' && in_[stop] != '#')
      ++stop;
    const std::string_view auth = in_.substr(p_, stop - p_);
    size_t host_start = p_;
    // The last "@" ends the login and its first colon splits name from password. In "a@b:c:d@host"
    // the name becomes "a%40b" and the password "c%3Ad".
    if (const size_t last_at = auth.rfind('@'); last_at != std::string_view::npos) {
      const std::string_view userinfo = auth.substr(0, last_at);
      const size_t colon = userinfo.find(':');
      url_.username = encoded(userinfo.substr(0, colon), EncodeSet::Userinfo);
      if (colon != std::string_view::npos)
        url_.password = encoded(userinfo.substr(colon + 1), EncodeSet::Userinfo);
      host_start = p_ + last_at + 1;
    }
    size_t host_end = host_start;
    // A colon inside brackets belongs to an IPv6 address; the first one outside them starts the
    // port.
    for (bool brackets = false; host_end < stop; ++host_end) {
      const char c = in_[host_end];
      if (c == ':' && !brackets)
        break;
      if (c == '[')
        brackets = true;
      else if (c == ']')
        brackets = false;
    }
    if (host_end == host_start)
      return fail("empty host");
    auto host = parse_host(in_.substr(host_start, host_end - host_start));
    if (!host)
      return tl::unexpected(host.error());
    url_.host = std::move(*host);
    if (host_end < stop) {
      const std::string_view digits = in_.substr(host_end + 1, stop - host_end - 1);
      uint32_t value = 0;
      for (char c : digits) {
        if (!is_digit(c))
          return fail("invalid port number");
        value = value * 10 + (c - '0');
        // Checked after each digit, so a long number cannot wrap around to a valid port; leading
        // zeros do no harm.
        if (value > 65535)
          return fail("invalid port number");
      }
      if (!digits.empty() && value != default_port(url_.scheme))
        url_.port = static_cast<uint16_t>(value);
    }
    p_ = stop;
    // Steps over the slash that opens the path, since path() expects to stand at the first
    // segment. Without a slash it reads an empty segment, which is written as "/".
    if (!end() && is_slash(in_[p_]))
      ++p_;
    return path();
  }

  // Appends segments to whatever url_.path already holds, which is how relative addresses join the
  // base. ".." removes the last segment and does nothing at the root: "a/b/../c" leaves "a" and
  // "c".
  Status path() {
    for (;;) {
      const size_t start = p_;
      while (!end() && !is_slash(in_[p_]) && in_[p_] != '?' && in_[p_] != '#')
        ++p_;
      const std::string_view segment = in_.substr(start, p_ - start);
      const bool more = !end() && is_slash(in_[p_]);
      if (double_dot(segment)) {
        if (!url_.path.empty())
          url_.path.pop_back();
        // A dot segment at the end leaves an empty segment behind, so the trailing slash survives:
        // "/a/b/.." becomes "/a/".
        if (!more)
          url_.path.emplace_back();
      } else if (single_dot(segment)) {
        if (!more)
          url_.path.emplace_back();
      } else {
        url_.path.push_back(encoded(segment, EncodeSet::Path));
      }
      if (!more)
        break;
      ++p_;
    }
    if (end())
      return {};
    // The loop stops before the end only at "?" or "#", so what is not a query is a fragment.
    const char c = in_[p_++];
    if (c == '?')
      return query();
    fragment();
    return {};
  }

  Status query() {
    const size_t start = p_;
    while (!end() && in_[p_] != '#')
      ++p_;
    // Assigned even when nothing follows the "?", so an empty query stays distinct from none and
    // href() writes its "?" again.
    url_.query = encoded(in_.substr(start, p_ - start), EncodeSet::SpecialQuery);
    if (!end()) {
      ++p_;
      fragment();
    }
    return {};
  }

  void fragment() {
    // Takes all the remaining text; a further "#" is kept as it is, since the fragment set does
    // not contain it.
    url_.fragment = encoded(in_.substr(p_), EncodeSet::Fragment);
    p_ = in_.size();
  }

  std::string_view in_;
  const WebUrl *base_;
  WebUrl url_;
  size_t p_ = 0;
};

} // namespace

std::string WebUrl::path_text() const {
  std::string out;
  for (const std::string &segment : path)
    out.append("/").append(segment);
  return out.empty() ? "/" : out;
}

std::string WebUrl::href() const {
  std::string out = scheme + "://";
  // A password without a user name still needs the "@", giving ":password@host".
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty())
      out.append(":").append(password);
    out.push_back('@');
  }
  out += host;
  if (port)
    out.append(":").append(std::to_string(*port));
  out += path_text();
  if (query)
    out.append("?").append(*query);
  if (fragment)
    out.append("#").append(*fragment);
  return out;
}

Result<WebUrl> parse_web_url(std::string_view input, const WebUrl *base) {
  // Kept in a named string because the parser holds a view of it.
  const std::string clean = cleaned(input);
  return Parser(clean, base).run();
}

// The base is parsed first, and its failure fails the call even when the input is a complete
// address that would not need it.
Result<std::string> resolve_web_url(std::string_view base, std::string_view input) {
  auto b = parse_web_url(base);
  if (!b)
    return tl::unexpected(b.error());
  auto u = parse_web_url(input, &*b);
  if (!u)
    return tl::unexpected(u.error());
  return u->href();
}

} // namespace yorv::engine
