/*
 * Decides by extension whether a link is a web page or a wanted file, and supplies the patterns
 * and names that go with that choice. Preset or typed text is split into patterns,
 * link_extension() reduces an address to its extension, and grab_filter_matches() compares the
 * two. An empty pattern list is a rule of its own, not a filter that refuses everything. The
 * functions keep no state between calls.
 */
#include "grab_match.h"

#include <array>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "file_extension.h"
#include "filename.h"
#include "site_match.h"
#include "text_util.h"
#include "utf8_text.h"

namespace yorv::engine {
namespace {

std::vector<std::string> split_at_space(std::string_view text) {
  std::vector<std::string> out;
  std::string piece;
  for (size_t i = 0; i < text.size();) {
    const size_t start = i;
    // next_code_point() moves i past the character, so start to i spans its bytes and a multi-byte
    // space is recognised whole.
    if (is_unicode_space(next_code_point(text, i))) {
      if (!piece.empty())
        out.push_back(std::move(piece));
      piece.clear();
      continue;
    }
    piece.append(text.substr(start, i - start));
  }
  if (!piece.empty())
    out.push_back(std::move(piece));
  return out;
}

std::string_view without_leading_dots(std::string_view s) {
  while (!s.empty() && s.front() == '.')
    s.remove_prefix(1);
  return s;
}

std::string unicode_lower(std::string_view s) {
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // The root locale keeps the result the same on every machine; under Turkish rules "GIF" would
  // not become "gif".
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

} // namespace

bool is_page_extension(std::string_view ext) {
  static constexpr std::array<std::string_view, 13> pages = {
      "", "pl", "htm", "php", "asp", "jsp", "cfm", "cgi", "html", "aspx", "shtml", "xhtml", "phtml"};
  for (std::string_view p : pages)
    if (ext == p)
      return true;
  return false;
}

std::string link_extension(const ParsedUrl &url) {
  if (url.path.empty() || url.path.front() != '/')
    return {};
  // Decoded after the cut, so an encoded slash does not split the segment: "/a/b%2Fc.zip" is cut
  // to "b%2Fc.zip" first.
  return file_extension(percent_decode_text(url.path.substr(url.path.rfind('/') + 1)));
}

std::string link_extension(const WebUrl &url) {
  // An address ending in "/" has an empty last segment, so the folder's own name is not taken for
  // a file's.
  return url.path.empty() ? std::string() : file_extension(percent_decode_text(url.path.back()));
}

bool grab_filter_matches(const std::vector<std::string> &patterns, std::string_view ext) {
  if (patterns.empty())
    return !is_page_extension(ext);
  for (const auto &p : patterns)
    if (wildcard_match(without_leading_dots(p), ext))
      return true;
  return false;
}

std::vector<std::string> grab_preset_patterns(unsigned index) {
  static constexpr std::array<std::string_view, 6> presets = {
      "",
      "jpg jpeg png gif webp bmp svg tif tiff ico heic",
      "mp4 mkv avi mov wmv flv webm m4v ts 3gp mpg mpeg",
      "mp3 wav flac aac ogg m4a wma opus",
      "zip rar 7z tar gz tgz bz2 xz iso exe msi apk dmg",
      "pdf doc docx xls xlsx ppt pptx txt epub",
  };
  // Keeps the lookup inside the table; the empty list returned here makes grab_filter_matches()
  // accept every extension but those of pages.
  if (index >= presets.size())
    return {};
  return split_at_space(presets[index]);
}

std::vector<std::string> custom_grab_patterns(std::string_view typed) {
  std::vector<std::string> out;
  // Lower case is needed because link extensions are lower case: ".JPG ..Png" gives "jpg" and
  // "png".
  for (const auto &piece : split_at_space(typed))
    out.push_back(unicode_lower(without_leading_dots(piece)));
  return out;
}

std::optional<std::string> url_file_name(std::string_view address) {
  const std::string_view item = trim_unicode_space(address);
  const auto url = parse_url(item);
  // Web addresses by their query and path only: a link to "x.torrent" is not a local torrent file.
  std::optional<std::string> name = url && (url->scheme == "http" || url->scheme == "https")
                                        ? name_from_url(*url)
                                        : name_from_address(item);
  if (!name)
    return std::nullopt;
  const std::string_view trimmed = trim_unicode_space(*name);
  if (trimmed.empty())
    return std::nullopt;
  // trimmed points into the local name, so the text is copied out before name is destroyed.
  return std::string(trimmed);
}

} // namespace yorv::engine
