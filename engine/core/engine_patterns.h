#pragma once
// Regular expressions built once from fixed pattern texts: links of the site grabber and the name of the
// media-converter archive.

#include <optional>
#include <string>
#include <vector>

#include <re2/re2.h>

namespace yorv::engine {

struct GrabberLinkRegexes {
  RE2 tag_stripper;    // every tag, across lines
  RE2 attribute_links; // 1: double-quoted value, 2: single-quoted value
  RE2 anchors;         // 1, 2, 3: the href value; 4: the anchor's inner text
  // The parts of an anchor: its opening tag up to the end of its href value, and the whole opening tag
  // (1, 2, 3: the href value), for anchors too long to be taken apart in one piece.
  RE2 anchor_address;
  RE2 anchor_tag;
};

// Compiled on first use and shared for the life of the process.
const GrabberLinkRegexes &grabber_link_regexes();
// The same patterns over bytes (Latin-1), for a page that is not valid UTF-8: they find the same matches as
// the others find in the page with its bad bytes replaced, since every byte they look at is ASCII.
const GrabberLinkRegexes &grabber_link_regexes_bytes();

// The archive to take from a release's asset names: the greatest version of the versioned builds, else the
// master build; none when neither is there.
std::optional<std::string> choose_ffmpeg_asset(const std::vector<std::string> &asset_names);

} // namespace yorv::engine
