#pragma once
// The site grabber's file-type rules: the extensions that mark a web page, the extension of a link, the
// file-type filter of a crawl, the built-in presets and typed patterns, and the name a found file gets.
// Hosts are matched against site entries by host_matches_site (site_match.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url.h"
#include "web_url.h"

namespace yorv::engine {

// True for "", "pl", "htm", "php", "asp", "jsp", "cfm", "cgi", "html", "aspx", "shtml", "xhtml" and
// "phtml"; compared as bytes, so callers pass lower case.
bool is_page_extension(std::string_view ext);

// The lower-case extension of the address's last path segment (percent-decoded), without the dot; empty
// when it has none. The query and the fragment play no part.
std::string link_extension(const ParsedUrl &url);
std::string link_extension(const WebUrl &url);

// With no patterns: every extension that is not a web page's. Otherwise whether one of the patterns
// (leading dots removed, "*" and "?" as wildcards, case ignored) matches the extension.
bool grab_filter_matches(const std::vector<std::string> &patterns, std::string_view ext);

// The patterns of a built-in preset: 0 all files but web pages (none), 1 images, 2 videos, 3 audio,
// 4 archives and programs, 5 documents; 6 (typed patterns) and above give none.
std::vector<std::string> grab_preset_patterns(unsigned index);

// Typed patterns: pieces between runs of white space, each without its leading dots and in lower case.
std::vector<std::string> custom_grab_patterns(std::string_view typed);

// The file name a download of the address would get (a name from the query, else the last non-empty path
// segment, percent-decoded and trimmed); none when the address gives none.
std::optional<std::string> url_file_name(std::string_view address);

} // namespace yorv::engine
