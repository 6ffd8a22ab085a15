#pragma once
// The HLS playlist reader: master playlists give the variant to download, media playlists the ordered
// segments with their AES-128 keys, the initialisation section and whether the list is complete.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace yorv::engine {

struct HlsKey {
  std::string address;                       // where the 16-byte key is fetched
  std::optional<std::array<uint8_t, 16>> iv; // absent: the segment's sequence number is the vector
  bool operator==(const HlsKey &) const = default;
};

// A part of a resource: `length` bytes from `offset`.
struct ByteRange {
  uint64_t offset = 0;
  uint64_t length = 0;
  bool operator==(const ByteRange &) const = default;
};

struct HlsSegment {
  std::string address;
  std::optional<HlsKey> key; // absent: stored in the clear
  uint64_t sequence = 0;
  std::optional<ByteRange> range; // #EXT-X-BYTERANGE: only these bytes of the address
};

struct MediaPlaylist {
  std::vector<HlsSegment> segments;
  std::optional<std::string> init_address; // #EXT-X-MAP, the last one wins
  std::optional<ByteRange> init_range;
  bool ended = false; // #EXT-X-ENDLIST seen: not a live list
};

// Attribute names in upper case; a name given twice keeps the later value.
using AttributeList = std::map<std::string, std::string>;

AttributeList parse_attribute_list(std::string_view text);

// An address as written in a playlist, made absolute against the playlist's own address.
Result<std::string> resolve_address(std::string_view base, std::string_view reference);

// A text is a playlist when it starts with "#EXTM3U" after leading white space.
bool is_hls_playlist_text(std::string_view text);
// A playlist holding "#EXT-X-STREAM-INF" lists variants.
bool is_master_playlist(std::string_view text);

// The address of the variant with the highest bandwidth (the first of equals), or none.
Result<std::optional<std::string>> parse_master_playlist(std::string_view base, std::string_view text);

Result<MediaPlaylist> parse_media_playlist(std::string_view base, std::string_view text);

} // namespace yorv::engine
