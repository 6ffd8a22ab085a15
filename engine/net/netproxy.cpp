/*
 * Turns the proxy settings into what the HTTP client is told, and takes UDP trackers out of magnet
 * links and .torrent bytes. The torrent side walks the bencode with one shared position: a reader
 * starts at it and, on success, leaves it just past the value, so that the caller can copy the raw
 * bytes in between. A failed bencode read ends the filtering with no result instead of partial
 * output. The magnet and torrent paths share one scheme test for what counts as a UDP tracker.
 */
#include "netproxy.h"

#include <algorithm>
#include <shared_mutex>
#include <vector>

#include "text_util.h"
#include "url.h"

namespace yorv::engine {
namespace {

// Bencode reading over a byte view; positions are offsets into it.
constexpr int max_bencode_depth = 256;

// Reads one "length:bytes" string: "4:spam" at offset 0 gives "spam" and moves `pos` to 6. `bytes`
// is a view into `in` and must not outlive that buffer. On failure neither `pos` nor `bytes`
// changes.
bool read_bencode_bytes(std::string_view in, size_t &pos, std::string_view &bytes) {
  size_t p = pos;
  if (p < in.size() && in[p] == '+')
    ++p;
  const size_t digits_start = p;
  std::uint64_t len = 0;
  while (p < in.size() && in[p] >= '0' && in[p] <= '9') {
    // Tested before the multiplication, so that a long run of digits cannot wrap around to a small
    // length.
    if (len > (UINT64_MAX - 9) / 10)
      return false;
    len = len * 10 + static_cast<std::uint64_t>(in[p] - '0');
    ++p;
  }
  if (p == digits_start || p >= in.size() || in[p] != ':')
    return false;
  ++p;
  // Compared with the bytes left, because p + len could overflow.
  if (len > in.size() - p)
    return false;
  bytes = in.substr(p, static_cast<size_t>(len));
  pos = p + static_cast<size_t>(len);
  return true;
}

// Moves `pos` past one value of any type, recursing into lists and dictionaries; the depth limit
// bounds the stack that nested input can use. An integer is passed over up to its "e" without a
// look at its digits. On failure `pos` may be left inside the value, so the caller has to give up.
bool skip_bencode_value(std::string_view in, size_t &pos, int depth = 0) {
  if (pos >= in.size() || depth > max_bencode_depth)
    return false;
  const char c = in[pos];
  if (c == 'i') {
    const size_t e = in.find('e', pos + 1);
    if (e == std::string_view::npos)
      return false;
    pos = e + 1;
    return true;
  }
  if (c == 'l' || c == 'd') {
    ++pos;
    while (pos < in.size() && in[pos] != 'e') {
      if (c == 'd') {
        std::string_view key;
        if (!read_bencode_bytes(in, pos, key))
          return false;
      }
      if (!skip_bencode_value(in, pos, depth + 1))
        return false;
    }
    if (pos >= in.size())
      return false;
    ++pos;
    return true;
  }
  std::string_view bytes;
  return read_bencode_bytes(in, pos, bytes);
}

void push_bencode_bytes(std::string &out, std::string_view bytes) {
  out += std::to_string(bytes.size());
  out += ':';
  out += bytes;
}

// Filters an announce-list; false when it is malformed. `kept` tells whether any tier survived.
bool filter_announce_list(std::string_view in, size_t &pos, std::string &out, bool &kept) {
  // "ll5:udp:a6:http:bee" comes out as "ll6:http:bee". On success `pos` is past the whole list
  // even when no tier survived, which lets the caller drop the key and read on.
  kept = false;
  if (pos >= in.size() || in[pos] != 'l')
    return false;
  ++pos;
  out = "l";
  while (pos < in.size() && in[pos] != 'e') {
    // An element that is not a tier list is passed over and left out of the output.
    if (in[pos] != 'l') {
      if (!skip_bencode_value(in, pos))
        return false;
      continue;
    }
    ++pos;
    std::string tier = "l";
    bool any = false;
    while (pos < in.size() && in[pos] != 'e') {
      std::string_view member;
      if (!read_bencode_bytes(in, pos, member))
        return false;
      if (!is_udp_tracker(member)) {
        push_bencode_bytes(tier, member);
        any = true;
      }
    }
    if (pos >= in.size())
      return false;
    ++pos;
    // A tier that was empty, or lost its last tracker, is dropped whole rather than written as
    // "le".
    if (any) {
      out += tier;
      out += 'e';
      kept = true;
    }
  }
  if (pos >= in.size())
    return false;
  ++pos;
  out += 'e';
  return true;
}

std::shared_mutex status_mutex;
ProxyStatus status_record;

} // namespace

std::string no_proxy_list(std::string_view bypass) {
  std::string out;
  size_t i = 0;
  while (i < bypass.size()) {
    while (i < bypass.size() && is_ascii_space(bypass[i]))
      ++i;
    const size_t start = i;
    while (i < bypass.size() && !is_ascii_space(bypass[i]))
      ++i;
    if (i > start) {
      if (!out.empty())
        out += ',';
      out.append(bypass.substr(start, i - start));
    }
  }
  return out;
}

Result<ClientProxy> client_proxy_from_config(const ProxyConfig &config) {
  ClientProxy p;
  if (config.mode == proxy_mode_none) {
    p.kind = ClientProxy::Kind::Off;
    return p;
  }
  std::string_view host = trim_ascii_space(config.host);
  // Manual mode with a blank host ends up here too, as does a mode number that is not known.
  if (config.mode != proxy_mode_manual || host.empty()) {
    p.kind = ClientProxy::Kind::System;
    return p;
  }
  while (host.substr(0, 7) == "http://")
    host.remove_prefix(7);
  while (host.substr(0, 8) == "https://")
    host.remove_prefix(8);
  std::string url = "http://" + std::string(host) + ":" + std::to_string(config.port);
  const auto parsed = parse_url(url);
  // Tested apart from the parse, so that an address with one of these characters is refused even
  // if parse_url accepts it.
  const bool bad_chars = url.find_first_of(" \t\r\n\"<>\\^`{|}") != std::string::npos;
  if (!parsed || parsed->host.empty() || bad_chars) {
    Error e("the proxy address is not valid");
    e.cause = std::make_shared<Error>(bad_chars ? "invalid character in the proxy address"
                                                : "the address could not be parsed: " + url);
    return fail(e);
  }
  p.kind = ClientProxy::Kind::Manual;
  p.url = std::move(url);
  if (!config.user.empty()) {
    p.user = config.user;
    p.password = config.password;
  }
  p.no_proxy = no_proxy_list(config.bypass);
  return p;
}

ProxyStatus proxy_status_snapshot() {
  std::shared_lock lock(status_mutex);
  return status_record;
}

// Case and surrounding white space do not matter, and no slashes are required after the colon: "
// UDP:x" counts.
bool is_udp_tracker(std::string_view address) {
  const std::string t = ascii_lower(trim_ascii_space(address));
  return t.size() >= 4 && t.compare(0, 4, "udp:") == 0;
}

namespace {

// The library reads a parameter as a tracker when its name, in any case, is "tr" with an optional "."
// and digits after it ("tr.1", "TR.", "Tr.01").
bool names_a_tracker(std::string_view name) {
  // Without a dot this is npos, and the base below is then the whole name.
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  if (dot != std::string_view::npos) {
    const std::string_view number = name.substr(dot + 1);
    // all_of is true for an empty range, which is what lets "tr." through.
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return false;
  }
  return ascii_iequal(base, "tr");
}

// A tracker value as the library decodes it: "+" is a space, %XX a byte.
bool names_a_udp_tracker(std::string_view value) {
  std::string spaced(value);
  // Done before the percent decoding, so that an encoded "%2B" still comes out as a plus sign.
  std::replace(spaced.begin(), spaced.end(), '+', ' ');
  return is_udp_tracker(percent_decode_bytes(spaced));
}

} // namespace

// Parameters that stay are copied undecoded and in order: "magnet:?xt=a&tr=udp%3A%2F%2Fx&dn=b"
// becomes "magnet:?xt=a&dn=b". A link without "?" is returned as it is.
std::string strip_udp_trackers(std::string_view magnet) {
  const size_t q = magnet.find('?');
  if (q == std::string_view::npos)
    return std::string(magnet);
  std::string out(magnet.substr(0, q + 1));
  std::string_view query = magnet.substr(q + 1);
  bool first = true;
  size_t i = 0;
  for (;;) {
    const size_t amp = query.find('&', i);
    const std::string_view param = query.substr(i, amp == std::string_view::npos ? query.npos : amp - i);
    const size_t eq = param.find('=');
    const bool drop = eq != std::string_view::npos && names_a_tracker(param.substr(0, eq)) &&
                      names_a_udp_tracker(param.substr(eq + 1));
    if (!drop) {
      // The separator goes before a kept parameter, so dropping the first or last one leaves no
      // stray "&".
      if (!first)
        out += '&';
      out += param;
      first = false;
    }
    if (amp == std::string_view::npos)
      break;
    i = amp + 1;
  }
  return out;
}

// Rebuilds the top-level dictionary entry by entry. Keys are written anew, but kept values other
// than the announce-list are copied byte for byte; the info hash is computed over the bytes of the
// "info" value, so re-encoding that value could change the torrent's identity.
std::optional<std::string> strip_torrent_udp_trackers(std::string_view in) {
  if (in.empty() || in[0] != 'd')
    return std::nullopt;
  std::string out = "d";
  size_t pos = 1;
  while (pos < in.size()) {
    if (in[pos] == 'e') {
      // The result ends with the dictionary; bytes that follow it in the input are not copied.
      out += 'e';
      return out;
    }
    std::string_view key;
    if (!read_bencode_bytes(in, pos, key))
      return std::nullopt;
    const size_t value_start = pos;
    if (key == "announce-list") {
      std::string filtered;
      bool kept = false;
      if (!filter_announce_list(in, pos, filtered, kept))
        return std::nullopt;
      // When no tier is left the key goes as well, so no empty announce-list is written.
      if (kept) {
        push_bencode_bytes(out, key);
        out += filtered;
      }
    } else if (key == "announce") {
      std::string_view value;
      if (!read_bencode_bytes(in, pos, value))
        return std::nullopt;
      if (!is_udp_tracker(value)) {
        push_bencode_bytes(out, key);
        out.append(in.substr(value_start, pos - value_start));
      }
    } else {
      if (!skip_bencode_value(in, pos))
        return std::nullopt;
      push_bencode_bytes(out, key);
      out.append(in.substr(value_start, pos - value_start));
    }
  }
  // The input ran out before the closing "e" of the dictionary.
  return std::nullopt;
}

} // namespace yorv::engine
