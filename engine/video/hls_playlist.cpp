/*
 * Turns playlist text into either the address of the variant with the highest bandwidth or the
 * ordered segments of a media playlist, each with its key, sequence number and byte range. Both
 * parsers make one pass over the trimmed lines: a tag line changes local state, and the next
 * address line uses it. Each address goes through one helper that makes it absolute and refuses
 * schemes other than http and https. Nothing is kept between calls, and the first error ends the
 * parse without a partial result.
 */
#include "hls_playlist.h"

#include <limits>
#include <memory>

#include "text_util.h"
#include "utf8_text.h"
#include "web_url.h"

namespace yorv::engine {
namespace {

// The playlist's lines, trimmed, blank ones left out.
std::vector<std::string_view> playlist_lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  // After a final newline start equals text.size(); substr is still valid there and gives an empty
  // line, which is dropped. The views point into text, so it must outlive them.
  while (start <= text.size()) {
    size_t nl = text.find('\n', start);
    std::string_view line =
        text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    line = trim_unicode_space(line);
    // Both parsers call line.front() without a check, so an empty line must never get into the
    // list.
    if (!line.empty())
      out.push_back(line);
    if (nl == std::string_view::npos)
      break;
    start = nl + 1;
  }
  return out;
}

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

uint64_t number_or_zero(std::string_view s) {
  return parse_u64(trim_unicode_space(s)).value_or(0);
}

// Takes exactly 32 hex digits after the prefix, two for each byte with the high one first: a final
// "1f" gives 1 * 16 + 15 = 31. Any other length or character gives no vector.
std::optional<std::array<uint8_t, 16>> parse_iv(std::string_view text) {
  std::string_view s = trim_unicode_space(text);
  while (starts_with(s, "0x"))
    s.remove_prefix(2);
  while (starts_with(s, "0X"))
    s.remove_prefix(2);
  if (s.size() != 32)
    return std::nullopt;
  std::array<uint8_t, 16> iv{};
  for (size_t i = 0; i < 16; ++i) {
    int hi = hex_value(s[2 * i]), lo = hex_value(s[2 * i + 1]);
    if (hi < 0 || lo < 0)
      return std::nullopt;
    iv[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return iv;
}

// "<length>[@<offset>]"; without an offset the range follows the previous one of the same resource.
std::optional<ByteRange> parse_byte_range(std::string_view text, std::optional<uint64_t> follows) {
  // follows: the offset to take when none is written
  std::string_view s = trim_unicode_space(text);
  size_t at = s.find('@');
  auto length = parse_u64(s.substr(0, at));
  if (!length)
    return std::nullopt;
  // "500@1000" is 500 bytes from offset 1000, while "500" alone starts at `follows`, or at 0 when
  // that is empty. An offset that is written but unreadable also becomes 0; only an unreadable
  // length gives no range.
  std::optional<uint64_t> offset = follows;
  if (at != std::string_view::npos)
    offset = parse_u64(s.substr(at + 1));
  if (!offset)
    offset = 0;
  return ByteRange{*offset, *length};
}

constexpr const char *range_too_large = "the playlist has a byte range that does not fit in 64 bits";

// A range whose last byte lies beyond the largest 64-bit offset.
bool range_overflows(const std::optional<ByteRange> &r) {
  // Subtracts because offset + length could wrap round and look small. With an offset 5 below the
  // maximum, length 5 passes and length 6 is refused.
  return r && r->length > std::numeric_limits<uint64_t>::max() - r->offset;
}

// An address of the playlist, made absolute; only http and https are fetched.
Result<std::string> playlist_address(std::string_view base, std::string_view reference) {
  auto addr = resolve_address(base, reference);
  // Depends on the exact message of resolve_web_url; with another wording the plain error would be
  // returned below, without the address.
  if (!addr && addr.error().message == "unsupported scheme") {
    // The parser reads http and https only: another scheme is named as the reference gives it, a relative
    // reference after the folder of a playlist of another scheme.
    const std::string_view ref = trim_unicode_space(reference);
    const size_t colon = ref.find(':');
    const bool has_scheme =
        colon != std::string_view::npos && ref.substr(0, colon).find('/') == std::string_view::npos;
    return fail("the playlist names an address that is not http or https: " +
                (has_scheme ? ascii_lower(ref.substr(0, colon)) + std::string(ref.substr(colon))
                            : std::string(base.substr(0, base.rfind('/') + 1)) + std::string(ref)));
  }
  if (!addr)
    return addr;
  const std::string scheme = ascii_lower(std::string_view(*addr).substr(0, addr->find(':')));
  if (scheme != "http" && scheme != "https")
    return fail("the playlist names an address that is not http or https: " + *addr);
  return addr;
}

} // namespace

// Splits NAME=value pairs at commas outside quotes. The quotes are dropped and the commas within
// them kept, so URI="a,b" is stored as a,b. Names are trimmed and upper-cased for lookup, values
// stay as written, and a repeated name keeps its last value.
AttributeList parse_attribute_list(std::string_view text) {
  AttributeList out;
  std::string name, value;
  bool in_value = false, quoted = false;
  auto store = [&] {
    std::string key = ascii_upper(trim_ascii_space(name));
    out[key] = value;
    name.clear();
    value.clear();
    in_value = false;
    quoted = false;
  };
  for (char c : text) {
    if (!in_value) {
      if (c == '=')
        in_value = true;
      else if (c != ',')
        name.push_back(c);
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      store();
    } else {
      value.push_back(c);
    }
  }
  // The last pair has no comma after it to store it. A trailing comma leaves the name empty, and
  // nothing is added.
  if (!trim_ascii_space(name).empty())
    store();
  return out;
}

Result<std::string> resolve_address(std::string_view base, std::string_view reference) {
  return resolve_web_url(base, trim_unicode_space(reference));
}

bool is_hls_playlist_text(std::string_view text) {
  return starts_with(trim_unicode_space(text), "#EXTM3U");
}

bool is_master_playlist(std::string_view text) {
  return text.find("#EXT-X-STREAM-INF") != std::string_view::npos;
}

// Gives an empty optional, not an error, when no address follows a variant tag. Of equal
// bandwidths the first listed wins: 800000, 2500000, 2500000 picks the second variant.
Result<std::optional<std::string>> parse_master_playlist(std::string_view base, std::string_view text) {
  std::optional<std::string> best;
  uint64_t best_bandwidth = 0, bandwidth = 0;
  bool pending = false;
  for (std::string_view line : playlist_lines(text)) {
    if (starts_with(line, "#EXT-X-STREAM-INF:")) {
      AttributeList attrs = parse_attribute_list(line.substr(18));
      auto it = attrs.find("BANDWIDTH");
      // A missing or unreadable bandwidth counts as 0; such a variant is still taken while there
      // is no other, through the !best test below.
      bandwidth = it == attrs.end() ? 0 : parse_u64(it->second).value_or(0);
      pending = true;
    } else if (line.front() == '#') {
      continue;
    } else if (pending) {
      // One tag covers one address line; further addresses before the next tag are passed over.
      pending = false;
      // Every variant is checked, also one that is not taken.
      auto addr = playlist_address(base, line);
      if (!addr)
        return tl::unexpected(addr.error());
      if (!best || bandwidth > best_bandwidth) {
        best = *addr;
        best_bandwidth = bandwidth;
      }
    }
  }
  return best;
}

// A key stays in force for every later segment until another key tag, whereas a byte range serves
// only the next address line. A text without address lines succeeds with no segments.
Result<MediaPlaylist> parse_media_playlist(std::string_view base, std::string_view text) {
  MediaPlaylist out;
  uint64_t sequence = 0;
  bool sequence_spent = false; // the last part took the largest number
  std::optional<HlsKey> key;
  std::optional<ByteRange> next_range;           // from #EXT-X-BYTERANGE, for the next address line
  std::optional<std::string> last_range_address; // resource of the previous ranged segment
  std::optional<uint64_t> range_end;             // where it ended
  bool range_follows = false;                    // the pending range has no offset of its own
  for (std::string_view line : playlist_lines(text)) {
    if (starts_with(line, "#EXT-X-MEDIA-SEQUENCE:")) {
      // Later it would number a part again, and parts without a vector would share one.
      if (!out.segments.empty())
        return fail("the playlist sets its media sequence after its first part");
      sequence = number_or_zero(line.substr(22));
    } else if (starts_with(line, "#EXT-X-KEY:")) {
      AttributeList attrs = parse_attribute_list(line.substr(11));
      std::string method = attrs.count("METHOD") ? ascii_upper(attrs["METHOD"]) : std::string();
      if (method.empty() || method == "NONE") {
        key.reset();
      } else if (method == "AES-128") {
        auto uri = attrs.find("URI");
        if (uri == attrs.end())
          return fail("AES-128 key without URI");
        auto addr = playlist_address(base, uri->second);
        if (!addr)
          return tl::unexpected(addr.error());
        HlsKey k;
        k.address = *addr;
        if (auto iv = attrs.find("IV"); iv != attrs.end())
          k.iv = parse_iv(iv->second);
        key = std::move(k);
      } else {
        // An unknown method ends the parse at its tag, even if no segment would follow it.
        return fail("this stream is DRM protected (" + method + ") and cannot be downloaded");
      }
    } else if (starts_with(line, "#EXT-X-MAP:")) {
      AttributeList attrs = parse_attribute_list(line.substr(11));
      if (auto uri = attrs.find("URI"); uri != attrs.end()) {
        auto addr = playlist_address(base, uri->second);
        if (!addr)
          return tl::unexpected(addr.error());
        out.init_address = *addr;
        // A later map without a BYTERANGE must not inherit the range of an earlier one.
        out.init_range.reset();
        if (auto br = attrs.find("BYTERANGE"); br != attrs.end())
          out.init_range = parse_byte_range(br->second, std::nullopt);
        if (range_overflows(out.init_range))
          return fail(range_too_large);
      }
    } else if (starts_with(line, "#EXT-X-BYTERANGE:")) {
      // The resource is not known until the address line, so a missing offset is 0 for now and is
      // settled there.
      next_range = parse_byte_range(line.substr(17), std::nullopt);
      range_follows = line.find('@') == std::string_view::npos;
    } else if (starts_with(line, "#EXT-X-ENDLIST")) {
      out.ended = true;
    } else if (line.front() == '#') {
      continue;
    } else {
      auto addr = playlist_address(base, line);
      if (!addr)
        return tl::unexpected(addr.error());
      if (sequence_spent)
        return fail("the playlist's media sequence numbers do not fit in 64 bits");
      // The segment holds its own copy of the key, so a later key tag does not alter it.
      HlsSegment seg{*addr, key, sequence, std::nullopt};
      if (next_range) {
        // A range without an offset continues the previous one of the same resource.
        if (range_follows)
          next_range->offset = last_range_address == *addr ? range_end.value_or(0) : 0;
        if (range_overflows(next_range))
          return fail(range_too_large);
        seg.range = next_range;
        last_range_address = *addr;
        // The first byte after this range; the overflow check above keeps the sum from wrapping.
        // Segments without a range leave it and the remembered address untouched.
        range_end = next_range->offset + next_range->length;
        next_range.reset();
      }
      out.segments.push_back(std::move(seg));
      // Incrementing here would wrap to 0. With the flag, a playlist that ends exactly on the
      // largest number is still accepted, and only a further segment fails.
      if (sequence == std::numeric_limits<uint64_t>::max())
        sequence_spent = true;
      else
        ++sequence;
    }
  }
  return out;
}

} // namespace yorv::engine
