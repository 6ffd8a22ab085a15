#include "engine_patterns.h"

namespace yorv::engine {

namespace {

// Page texts are UTF-8, or bytes for a page that is not. Searching a page of 4 MiB, even a hostile
// one, takes these automata well under a MiB of states; the budget leaves ample room before the search falls
// back to its slower matcher, and bounds what the three can take together.
RE2::Options page_text_options(RE2::Options::Encoding encoding = RE2::Options::EncodingUTF8) {
  RE2::Options o;
  o.set_encoding(encoding);
  o.set_max_mem(int64_t(16) << 20);
  o.set_log_errors(false);
  return o;
}

GrabberLinkRegexes link_regexes(const RE2::Options &options) {
  return GrabberLinkRegexes{
      RE2("(?s)<[^>]*>", options),
      RE2(R"re((?i)\b(?:src|href|data-src|data-href|poster)\s*=\s*(?:"([^"]*)"|'([^']*)'))re", options),
      RE2(R"re((?is)<a\b[^>]*?\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))[^>]*>(.*?)</a\s*>)re", options),
      RE2(R"re((?is)<a\b[^>]*?\bhref\s*=\s*(?:"[^"]*"|'[^']*'|[^\s>]+))re", options),
      RE2(R"re((?is)<a\b[^>]*?\bhref\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]+))[^>]*>)re", options),
  };
}

} // namespace

const GrabberLinkRegexes &grabber_link_regexes() {
  static const GrabberLinkRegexes regexes = link_regexes(page_text_options());
  return regexes;
}

const GrabberLinkRegexes &grabber_link_regexes_bytes() {
  static const GrabberLinkRegexes regexes = link_regexes(page_text_options(RE2::Options::EncodingLatin1));
  return regexes;
}

namespace {

std::vector<unsigned long long> version_numbers(const std::string &text) {
  std::vector<unsigned long long> out;
  size_t i = 0;
  while (i <= text.size()) {
    size_t dot = text.find('.', i);
    std::string part = text.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
    unsigned long long v = 0;
    for (char c : part)
      if (c >= '0' && c <= '9')
        v = v * 10 + static_cast<unsigned long long>(c - '0');
    out.push_back(v);
    if (dot == std::string::npos)
      break;
    i = dot + 1;
  }
  return out;
}

} // namespace

std::optional<std::string> choose_ffmpeg_asset(const std::vector<std::string> &asset_names) {
  RE2 pattern(R"(^ffmpeg-n([0-9.]+)-latest-win64-gpl-[0-9.]+\.zip$)");
  if (!pattern.ok())
    return std::nullopt;
  std::optional<std::string> best;
  std::vector<unsigned long long> best_version;
  for (const auto &name : asset_names) {
    std::string version;
    if (!RE2::FullMatch(name, pattern, &version))
      continue;
    auto v = version_numbers(version);
    // Number by number; when one is a prefix of the other the longer is greater; ties keep the earlier.
    if (!best || std::lexicographical_compare(best_version.begin(), best_version.end(), v.begin(), v.end())) {
      best = name;
      best_version = v;
    }
  }
  if (best)
    return best;
  for (const auto &name : asset_names)
    if (name == "ffmpeg-master-latest-win64-gpl.zip")
      return name;
  return std::nullopt;
}

} // namespace yorv::engine
