#pragma once
// Matching of hosts against the site entries users type into the per-site lists.

#include <string_view>

namespace yorv::engine {

// Case-insensitive (full Unicode lower-casing) match of a text against a pattern with "*" and "?".
bool wildcard_match(std::string_view pattern, std::string_view text);

// Whether `host` (lower case) falls under a site entry such as "example.com", "http://x.org/path" or
// "*.cdn.net".
bool host_matches_site(std::string_view host, std::string_view site_entry);

} // namespace yorv::engine
