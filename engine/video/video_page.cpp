/*
 * Runs yt-dlp on a page and turns the JSON it prints into a list of download options.
 * grab_video_page starts the tool, runs it a second time with the browser's cookies when the error
 * hints at a sign-in, and passes the document to parse_ytdlp_json, which sorts the formats, pairs
 * silent video with audio and gives each option a key. find_video_option repeats that work to look
 * a key up, so equal input must give equal keys. select_stream_formats chooses by height, and
 * resolve_reply writes the result as JSON. Playlists take a separate path through
 * list_playlist_videos and parse_playlist_json.
 */
#include "video_page.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include "process.h"
#include "text_util.h"
#include "utf8_text.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace yorv::engine {
namespace {

// The pointer leads into `obj` and is valid only while that document lives unchanged. A member
// that holds JSON null gives a non-null pointer, so callers still test the type.
const json *member(const json &obj, const char *name) {
  if (!obj.is_object())
    return nullptr;
  auto it = obj.find(name);
  return it == obj.end() ? nullptr : &*it;
}

// A member of another type counts as absent, so null and numbers lead to the caller's default.
std::optional<std::string> str(const json &obj, const char *name) {
  const json *m = member(obj, name);
  if (m && m->is_string())
    return m->get<std::string>();
  return std::nullopt;
}

// A whole number as a 64-bit count: negatives and NaN 0, the too large capped.
uint64_t clamped_count(double whole_number) {
  if (std::isnan(whole_number) || whole_number <= 0)
    return 0;
  // The literal rounds to 2^64 as a double, the first value that does not fit; casting it would be
  // undefined behaviour.
  if (whole_number >= 18446744073709551615.0)
    return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(whole_number);
}

// Whole number rule: unsigned as is; others rounded half away from zero, negatives 0, capped.
std::optional<uint64_t> whole(const json &obj, const char *name) {
  const json *m = member(obj, name);
  if (!m || !m->is_number())
    return std::nullopt;
  if (m->is_number_unsigned())
    return m->get<uint64_t>();
  if (m->is_number_integer()) {
    int64_t v = m->get<int64_t>();
    return v < 0 ? 0 : static_cast<uint64_t>(v);
  }
  return clamped_count(std::round(m->get<double>()));
}

// Two sizes together; 0 (unknown) when either is unknown or the sum does not fit.
uint64_t sum_of_sizes(uint64_t a, uint64_t b) {
  // The subtraction cannot wrap, whereas testing a + b after the fact would need the overflow to
  // have happened.
  if (a == 0 || b == 0 || b > std::numeric_limits<uint64_t>::max() - a)
    return 0;
  return a + b;
}

// Tabs and line ends would start new columns and lines of the cookie file.
bool has_control_character(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Where char is signed, the bytes of UTF-8 text are negative and would pass for control
    // characters without this cast.
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

std::optional<double> number(const json &obj, const char *name) {
  const json *m = member(obj, name);
  if (m && m->is_number())
    return m->get<double>();
  return std::nullopt;
}

// A missing codec becomes "unknown", which differs from "none": parse_ytdlp_json takes "none" as a
// stream that is not there and anything else as one that is.
std::string codec_text(const json &obj, const char *name) {
  auto s = str(obj, name);
  return s && !s->empty() ? *s : "unknown";
}

bool starts_with(std::string_view s, std::string_view p) {
  return s.substr(0, p.size()) == p;
}

// Height 1080 at 60 frames gives "1080p60", at 30 just "1080p". The text also goes into the option
// keys, and quality_height reads the height back out of it, so a change here affects both.
std::string base_label(const VideoFormat &f) {
  std::string label;
  if (f.height != 0)
    label = fmt::format("{}p", f.height);
  else if (!f.format_note.empty() && f.format_note.size() <= 12)
    label = ascii_upper(f.format_note);
  else
    label = "Video";
  if (f.fps > 30)
    label += std::to_string(f.fps);
  return label;
}

// Lower is preferred. It decides only between formats equal in height, frame rate and kind of
// delivery.
int codec_rank(const VideoFormat &f) {
  const std::string v = ascii_lower(f.vcodec);
  if (starts_with(v, "avc") || starts_with(v, "h264") || v == "unknown")
    return 0;
  if (starts_with(v, "vp9") || starts_with(v, "vp09"))
    return 1;
  return 2;
}

// The position keeps tracks without an id apart: language "en", preference -1 at position 2 gives
// "en--1-2".
std::string track_id(const VideoFormat &f, size_t position) {
  if (!f.format_id.empty())
    return f.format_id;
  return fmt::format("{}-{}-{}", f.language, f.language_preference, position);
}

// The chosen entry's own value goes before that of the enclosing page or playlist.
std::string first_then(const json &video, const json &page, const char *name, std::string fallback) {
  if (auto s = str(video, name))
    return *s;
  if (auto s = str(page, name))
    return *s;
  return fallback;
}

} // namespace

std::string size_text(uint64_t bytes) {
  if (bytes == 0)
    return "size unknown";
  if (bytes < 1024)
    return fmt::format("{} B", bytes);
  static const char *units[] = {"KB", "MB", "GB", "TB"};
  double v = static_cast<double>(bytes) / 1024.0;
  int u = 0;
  // The bound on `u` keeps the index inside `units`, so sizes past 1024 TB stay in TB. 1536 bytes
  // pass no round of the loop and give "1.50 KB".
  while (v >= 1024.0 && u < 3) {
    v /= 1024.0;
    ++u;
  }
  return fmt::format("{:.2f} {}", v, units[u]);
}

std::optional<std::string> audio_track_name(const VideoFormat &f) {
  static const std::pair<const char *, const char *> names[] = {
      {"ar", "Arabic"},   {"ara", "Arabic"},   {"en", "English"},    {"eng", "English"},
      {"es", "Spanish"},  {"spa", "Spanish"},  {"fr", "French"},     {"fra", "French"},
      {"fre", "French"},  {"de", "German"},    {"deu", "German"},    {"ger", "German"},
      {"it", "Italian"},  {"ita", "Italian"},  {"pt", "Portuguese"}, {"por", "Portuguese"},
      {"ru", "Russian"},  {"rus", "Russian"},  {"tr", "Turkish"},    {"tur", "Turkish"},
      {"ja", "Japanese"}, {"jpn", "Japanese"}, {"ko", "Korean"},     {"kor", "Korean"},
      {"zh", "Chinese"},  {"zho", "Chinese"},  {"chi", "Chinese"}};
  // Only whole codes match: "EN" becomes English, while "en-US" is not in the table and is shown
  // as it stands.
  const std::string code = ascii_lower(f.language);
  std::string name;
  for (const auto &[c, n] : names)
    if (code == c)
      name = n;
  if (name.empty())
    name = std::string(trim_ascii_space(f.language));
  std::vector<std::string> parts;
  if (!name.empty())
    parts.push_back(name);
  // Preference 10 with "en" gives "English · Original" and -1 gives "English · Dub"; 0 to 9 add
  // nothing.
  if (f.language_preference > 9)
    parts.push_back("Original");
  else if (f.language_preference < 0)
    parts.push_back("Dub");
  if (parts.empty())
    return std::nullopt;
  std::string out = parts[0];
  for (size_t i = 1; i < parts.size(); ++i)
    out += " \xC2\xB7 " + parts[i];
  return out;
}

std::optional<VideoFormat> parse_ytdlp_format(const json &v) {
  // The searches below match parts of the name, so "m3u8_native" and "http_dash_segments" are
  // accepted. A format that names no protocol is taken as https.
  const std::string protocol = str(v, "protocol").value_or("https");
  if (!(protocol == "http" || protocol == "https" || protocol.find("m3u8") != std::string::npos ||
        protocol.find("dash") != std::string::npos))
    return std::nullopt;
  // Only a boolean true rejects the format; text or null in this member does not.
  if (const json *drm = member(v, "has_drm"); drm && drm->is_boolean() && drm->get<bool>())
    return std::nullopt;
  VideoFormat f;
  f.ext = ascii_lower(str(v, "ext").value_or("mp4"));
  if (f.ext == "mhtml")
    return std::nullopt;
  f.format_id = str(v, "format_id").value_or("");
  f.language = str(v, "language").value_or("");
  auto url = str(v, "url");
  if (!url)
    return std::nullopt;
  f.url = *url;
  f.vcodec = codec_text(v, "vcodec");
  f.acodec = codec_text(v, "acodec");
  f.format_note = str(v, "format_note").value_or("");
  if (const json *h = member(v, "http_headers"); h && h->is_object())
    for (auto it = h->begin(); it != h->end(); ++it)
      if (it->is_string())
        f.http_headers.emplace_back(it.key(), it->get<std::string>());
  f.height = whole(v, "height").value_or(0);
  f.fps = whole(v, "fps").value_or(0);
  // The type is tested first, so a null "filesize" falls through to the estimate, while a real 0
  // is kept and means unknown.
  if (number(v, "filesize"))
    f.filesize = whole(v, "filesize").value_or(0);
  else if (number(v, "filesize_approx"))
    f.filesize = whole(v, "filesize_approx").value_or(0);
  // The total bit rate stands in when no audio rate is given; it orders the audio tracks and shows
  // in their labels.
  f.abr = number(v, "abr").value_or(number(v, "tbr").value_or(0));
  if (const json *lp = member(v, "language_preference"); lp && lp->is_number_integer()) {
    // An unsigned value is capped before the conversion, since one of 2^63 or more would come out
    // negative and mark the track as a dub.
    int64_t p = lp->is_number_unsigned()
                    ? static_cast<int64_t>(std::min<uint64_t>(lp->get<uint64_t>(), INT32_MAX))
                    : lp->get<int64_t>();
    f.language_preference = static_cast<int32_t>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
  }
  f.is_hls = protocol.find("m3u8") != std::string::npos;
  return f;
}

// The order of steps matters: formats are sorted best first, then the first one to claim a key
// becomes the option and later ones with that key are dropped.
VideoPageInfo parse_ytdlp_json(const json &doc) {
  const json *video = &doc;
  if (str(doc, "_type") == "playlist") {
    if (const json *entries = member(doc, "entries"); entries && entries->is_array()) {
      for (const auto &e : *entries) {
        if (!e.is_object())
          continue;
        const json *formats = member(e, "formats");
        // The first entry with formats or an address of its own is used. When no entry qualifies,
        // `video` still points at the whole document.
        if ((formats && formats->is_array()) || str(e, "url")) {
          video = &e;
          break;
        }
      }
    }
  }
  VideoPageInfo info;
  info.title = first_then(*video, doc, "title", "video");
  info.site = first_then(*video, doc, "extractor_key", "");

  std::vector<VideoFormat> formats;
  if (const json *fs_ = member(*video, "formats"); fs_ && fs_->is_array()) {
    for (const auto &f : *fs_)
      if (auto p = parse_ytdlp_format(f))
        formats.push_back(std::move(*p));
  } else if (auto p = parse_ytdlp_format(*video)) {
    formats.push_back(std::move(*p));
  }

  // These point into `formats`, which must not grow or move from here on. A format with neither
  // picture nor sound lands in neither list, and audio-only HLS is left out.
  std::vector<const VideoFormat *> audio, videos;
  for (const auto &f : formats) {
    if (f.vcodec == "none" && f.acodec != "none" && !f.is_hls)
      audio.push_back(&f);
    if (f.vcodec != "none")
      videos.push_back(&f);
  }
  // Stable, so the tool's own order settles ties. The front track becomes the default partner and
  // the fallback for every container.
  std::stable_sort(audio.begin(), audio.end(), [](const VideoFormat *a, const VideoFormat *b) {
    if (a->language_preference != b->language_preference)
      return a->language_preference > b->language_preference;
    return a->abr > b->abr;
  });
  // At equal height and frame rate a plain file goes before HLS, then the codec rank decides, then
  // the larger file.
  std::stable_sort(videos.begin(), videos.end(), [](const VideoFormat *a, const VideoFormat *b) {
    if (a->height != b->height)
      return a->height > b->height;
    if (a->fps != b->fps)
      return a->fps > b->fps;
    if (a->is_hls != b->is_hls)
      return !a->is_hls;
    if (codec_rank(*a) != codec_rank(*b))
      return codec_rank(*a) < codec_rank(*b);
    return a->filesize > b->filesize;
  });

  std::set<std::string> quality_keys, option_keys;
  for (const VideoFormat *v : videos) {
    const std::string label = base_label(*v);
    std::string container = v->ext == "webm" ? "webm" : "mp4";
    if (v->acodec == "none") {
      // HLS video without sound is not offered, as no separate track is paired with it.
      if (v->is_hls)
        continue;
      const std::string qkey = label + "|" + ascii_upper(container);
      // One silent format for each label and container: with two at "1080p|MP4" the better sorted
      // one stays.
      if (!quality_keys.insert(qkey).second)
        continue;
      std::vector<const VideoFormat *> partners;
      for (const VideoFormat *a : audio)
        if (container == "webm" ? a->ext == "webm" : (a->ext == "m4a" || a->ext == "mp4"))
          partners.push_back(a);
      // No track suits the container, so the best of the others is taken and the result becomes
      // mkv. `qkey` was built before this, so the key still says MP4 or WEBM.
      if (partners.empty()) {
        if (audio.empty())
          continue;
        partners.push_back(audio.front());
        container = "mkv";
      }
      std::set<std::string> tracks;
      for (size_t i = 0; i < partners.size(); ++i) {
        const VideoFormat *a = partners[i];
        // The same format id can be listed more than once; later repeats are skipped.
        const std::string tid = track_id(*a, i);
        if (!tracks.insert(tid).second)
          continue;
        // The first partner gets the short key, such as "1080p|MP4", and a further track with id
        // "140" gets "1080p|MP4|audio:140".
        const std::string okey = i == 0 ? qkey : qkey + "|audio:" + tid;
        if (!option_keys.insert(okey).second)
          continue;
        VideoOption o;
        o.key = okey;
        o.label = label + " \xC2\xB7 " + ascii_upper(container) +
                  (starts_with(ascii_lower(v->vcodec), "av01") ? " AV1" : "");
        o.size = sum_of_sizes(v->filesize, a->filesize);
        o.audio_track = audio_track_name(*a);
        o.sub = size_text(o.size) + (o.audio_track ? " \xC2\xB7 " + *o.audio_track : "");
        o.quality = label;
        o.video_url = v->url;
        o.audio_url = a->url;
        o.ext = container;
        o.headers = v->http_headers;
        info.options.push_back(std::move(o));
      }
    } else {
      // The "+A" keeps a format with its own sound apart from a paired one of the same quality:
      // "720p|MP4+A" beside "720p|MP4".
      const std::string okey = label + "|" + ascii_upper(container) + "+A";
      if (!option_keys.insert(okey).second)
        continue;
      // Only the shown container and the extension turn to ts; the key keeps the container name,
      // so an HLS format and a plain one compete for the same key.
      const std::string shown = v->is_hls ? "ts" : container;
      VideoOption o;
      o.key = okey;
      o.label = label + " \xC2\xB7 " + ascii_upper(shown);
      o.sub = size_text(v->filesize);
      o.quality = label;
      o.video_url = v->url;
      // audio_url is left unset, since this one address carries both picture and sound;
      // resolve_reply then sends null for it.
      o.ext = shown;
      o.size = v->filesize;
      o.headers = v->http_headers;
      info.options.push_back(std::move(o));
    }
  }

  // m4a and mp4 tracks move to the front, each group keeping its sorted order, so the first audio
  // option is one of them when there is any.
  std::vector<const VideoFormat *> audio_only;
  for (const VideoFormat *a : audio)
    if (a->ext == "m4a" || a->ext == "mp4")
      audio_only.push_back(a);
  for (const VideoFormat *a : audio)
    if (!(a->ext == "m4a" || a->ext == "mp4"))
      audio_only.push_back(a);
  for (size_t l = 0; l < audio_only.size(); ++l) {
    const VideoFormat *a = audio_only[l];
    const std::string tid = track_id(*a, l);
    // This entry only filters out repeated tracks; the key given to the option is built separately
    // below.
    if (!option_keys.insert("audio:" + tid).second)
      continue;
    // Anything other than mp3 and webm is named m4a, so a track with extension "mp4" ends up as
    // "m4a".
    const std::string container = a->ext == "mp3" ? "mp3" : a->ext == "webm" ? "webm" : "m4a";
    const std::string c = ascii_upper(container);
    VideoOption o;
    // Both forms begin with "audio|", which select_stream_formats uses to tell audio from video.
    // Later tracks add their id, as in "audio|M4A|track:251".
    o.key = l == 0 ? "audio|" + c : "audio|" + c + "|track:" + tid;
    // 129.5 rounds to 130 and shows as "130k"; a rate of 0 leaves the number out.
    const uint64_t k = clamped_count(std::round(a->abr));
    o.label = k > 0 ? fmt::format("Audio only \xC2\xB7 {} {}k", c, k) : "Audio only \xC2\xB7 " + c;
    o.sub = size_text(a->filesize);
    o.quality = "audio";
    o.video_url = a->url;
    o.ext = container;
    o.size = a->filesize;
    o.audio_track = audio_track_name(*a);
    o.headers = a->http_headers;
    info.options.push_back(std::move(o));
  }

  if (auto t = str(*video, "thumbnail"))
    info.thumbnail = *t;
  else if (auto t2 = str(doc, "thumbnail"))
    info.thumbnail = *t2;
  else {
    const json *thumbs = member(*video, "thumbnails");
    if (!thumbs || !thumbs->is_array())
      thumbs = member(doc, "thumbnails");
    // yt-dlp lists thumbnails from worst to best, so the last one is taken.
    if (thumbs && thumbs->is_array() && !thumbs->empty())
      info.thumbnail = str(thumbs->back(), "url").value_or("");
  }
  // The first name with text wins; an empty "uploader" still lets "uploader_id" and then "channel"
  // fill the field.
  for (const char *name : {"uploader", "uploader_id", "channel"})
    if (auto u = str(*video, name); u && info.uploader.empty())
      info.uploader = *u;
  std::optional<double> d = number(*video, "duration");
  if (!d)
    d = number(doc, "duration");
  // Part seconds are cut off: 59.9 becomes 59.
  if (d)
    info.duration = clamped_count(std::trunc(*d));
  return info;
}

// "1080p60" is cut at the first 'p' and gives 1080. Labels without a height, such as "Video", give
// 0 and so rank below all real heights.
uint64_t quality_height(std::string_view quality) {
  std::string_view head = quality.substr(0, quality.find('p'));
  return parse_u64(head).value_or(0);
}

// Picks the greatest height not above `wanted`, or the lowest there is when all are above it. With
// 1080, 720 and 480 on offer, "800" gives 720 and "240" gives 480.
std::optional<VideoOption> select_stream_formats(const std::vector<VideoOption> &options,
                                                 std::string_view wanted) {
  if (wanted == "audio") {
    for (const auto &o : options)
      if (starts_with(o.key, "audio|"))
        return o;
    // A request for audio does not fall back to a video.
    return std::nullopt;
  }
  std::vector<const VideoOption *> videos;
  for (const auto &o : options)
    if (!starts_with(o.key, "audio|"))
      videos.push_back(&o);
  // Only audio is on offer, so its first option is returned even though a video quality was asked
  // for.
  if (videos.empty())
    return options.empty() ? std::nullopt : std::optional<VideoOption>(options.front());
  // Text that is not a number sets no ceiling, so the greatest height wins.
  const uint64_t want = parse_u64(wanted).value_or(std::numeric_limits<uint64_t>::max());
  std::vector<const VideoOption *> kept;
  uint64_t best = 0;
  bool any = false;
  for (const auto *o : videos) {
    uint64_t h = quality_height(o->quality);
    // `any` is needed because a height of 0 is a valid match and could not be told from the
    // starting value of `best`.
    if (h <= want && (!any || h > best)) {
      best = h;
      any = true;
    }
  }
  if (!any) {
    best = std::numeric_limits<uint64_t>::max();
    for (const auto *o : videos)
      best = std::min(best, quality_height(o->quality));
  }
  for (const auto *o : videos)
    if (quality_height(o->quality) == best)
      kept.push_back(o);
  // mp4 goes first among options of the chosen height. `kept` cannot be empty, because `best` was
  // taken from one of these videos.
  for (const auto *o : kept)
    if (o->ext == "mp4")
      return *o;
  return *kept.front();
}

void filter_extra_headers(RequestHeaders &headers,
                          const std::vector<std::pair<std::string, std::string>> &pairs) {
  for (const auto &[name, value] : pairs) {
    const std::string n = ascii_lower(name);
    // A range or encoding taken from the page's tool would change which bytes the server sends, so
    // these are dropped along with accept and cookie.
    if (n == "range" || n == "accept" || n == "cookie" || n == "accept-encoding")
      continue;
    if (n == "referer") {
      headers.referer = value;
      continue;
    }
    if (n == "user-agent") {
      headers.user_agent = value;
      continue;
    }
    // Names are compared without case and the earlier entry is removed first, so the last value
    // given for a name is the one that remains.
    std::erase_if(headers.extra, [&](const HeaderPair &p) { return ascii_lower(p.first) == n; });
    headers.extra.emplace_back(name, value);
  }
}

std::string write_cookie_file(const std::vector<BrowserCookie> &cookies) {
  std::string out = "# Netscape HTTP Cookie File\n";
  for (const auto &c : cookies) {
    // Such a cookie is left out by itself; the others are still written.
    if (c.name.empty() || c.domain.empty() || has_control_character(c.name) ||
        has_control_character(c.value) || has_control_character(c.domain) || has_control_character(c.path))
      continue;
    // A cookie without a date gets the largest signed 32-bit time, so that it does not read as
    // expired. A negative date becomes 0.
    uint64_t expiry = 2147483647;
    if (c.expiration_date)
      expiry = clamped_count(std::trunc(*c.expiration_date));
    // The second column says whether subdomains match, which a leading dot on the domain signals.
    // front() relies on empty domains having been skipped above.
    out += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\n", c.domain, c.domain.front() == '.' ? "TRUE" : "FALSE",
                       c.path.empty() ? "/" : c.path, c.secure ? "TRUE" : "FALSE", expiry, c.name, c.value);
  }
  return out;
}

// Prefers the first line containing "ERROR", else the first with text: "WARNING: a" followed by
// "ERROR: Sign in" gives "Sign in".
std::string ytdlp_error_line(std::string_view err_bytes) {
  const std::string err = utf8_lossy(err_bytes);
  // These views point into `err`, so the chosen text is copied into a string before returning.
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start <= err.size()) {
    size_t nl = err.find('\n', start);
    std::string_view l(err.data() + start, (nl == std::string::npos ? err.size() : nl) - start);
    if (!l.empty() && l.back() == '\r')
      l.remove_suffix(1);
    lines.push_back(l);
    if (nl == std::string::npos)
      break;
    start = nl + 1;
  }
  std::optional<std::string_view> chosen;
  for (auto l : lines)
    if (!chosen && l.find("ERROR") != std::string_view::npos)
      chosen = l;
  for (auto l : lines)
    if (!chosen && !trim_unicode_space(l).empty())
      chosen = l;
  if (!chosen)
    return "unknown error";
  std::string_view t = trim_unicode_space(*chosen);
  while (starts_with(t, "ERROR:"))
    t.remove_prefix(6);
  return std::string(trim_unicode_space(t));
}

Result<json> run_ytdlp_page_json(const fs::path &tool, const std::string &page,
                                 const std::optional<fs::path> &cookie_file, const std::atomic<bool> *cancel,
                                 std::optional<std::chrono::milliseconds> time_limit) {
  ProcessSpec spec;
  spec.argv = {tool.string(),   "--ignore-config",  "-J", "--no-playlist", "--no-warnings",
               "--no-progress", "--socket-timeout", "20"};
  if (cookie_file) {
    spec.argv.push_back("--cookies");
    spec.argv.push_back(cookie_file->string());
  }
  // Ends the options, so a page address that begins with a dash is not read as one.
  spec.argv.push_back("--");
  spec.argv.push_back(page);
  spec.capture_output = true;
  spec.cancel = cancel;
  spec.timeout = time_limit;
  auto run = run_process(spec);
  if (!run) {
    // A cancelled run is passed on unwrapped, so that callers can still recognise it with
    // cancelled().
    if (run.error().cancelled())
      return tl::unexpected(run.error());
    return tl::unexpected(run.error().wrap("could not start yt-dlp"));
  }
  // The message reads `time_limit`, so this relies on a timeout being reported only when a limit
  // was set.
  if (run->timed_out)
    return fail(fmt::format("yt-dlp did not finish within {:g} s and was stopped",
                            static_cast<double>(time_limit->count()) / 1000.0),
                ErrorKind::Failed, tool_timed_out_code);
  if (!run->succeeded())
    return fail(ytdlp_error_line(run->err));
  try {
    return json::parse(run->out);
  } catch (const std::exception &e) {
    return tl::unexpected(Error(e.what()).wrap("yt-dlp returned something unexpected"));
  }
}

Result<VideoPageInfo> grab_video_page(const std::string &page, const std::vector<BrowserCookie> &cookies,
                                      const VideoToolOptions &options) {
  // Shared by all calls; with the process id it gives each cookie file its own name, which O_EXCL
  // below needs because it refuses a file that exists.
  static std::atomic<uint64_t> counter{0};
  if (!options.ytdlp)
    return fail(
        "yt-dlp is missing. Yorv Download gets it by itself in a minute (internet needed), then try again");
  // The first run goes without cookies; they are handed over only after an error that looks like a
  // sign-in demand.
  Result<json> doc =
      run_ytdlp_page_json(*options.ytdlp, page, std::nullopt, options.cancel, options.time_limit);
  // A run stopped at its limit is not tried again.
  if (!doc && !doc.error().cancelled() && doc.error().code != tool_timed_out_code && !cookies.empty()) {
    const std::string msg = ascii_lower(doc.error().message);
    bool hit = false;
    for (const char *word : {"sign in", "log in", "login", "cookies", "age", "bot", "private",
                             "registered users", "rate-limit", "empty media"})
      hit = hit || msg.find(word) != std::string::npos;
    if (hit) {
      const fs::path file =
          options.temp_dir / fmt::format("oxel-cookies-{}-{}.txt", ::getpid(), counter.fetch_add(1));
      // A private file: the cookies are the user's sign-in.
      int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0)
        return fail(
            fmt::format("could not write the cookie file {}: {}", file.string(), std::strerror(errno)));
      const std::string text = write_cookie_file(cookies);
      const ssize_t wrote = ::write(fd, text.data(), text.size());
      // Read before close, which may change errno.
      const int write_error = wrote < 0 ? errno : ENOSPC; // a short write: the disk is full
      const bool ok = wrote == static_cast<ssize_t>(text.size());
      ::close(fd);
      if (!ok) {
        std::error_code ec;
        fs::remove(file, ec);
        return fail(
            fmt::format("could not write the cookie file {}: {}", file.string(), std::strerror(write_error)));
      }
      // The second outcome replaces the first, its error included. The file is removed straight
      // after, whichever way the run went.
      doc = run_ytdlp_page_json(*options.ytdlp, page, file, options.cancel, options.time_limit);
      std::error_code ec;
      fs::remove(file, ec);
    }
  }
  if (!doc)
    return tl::unexpected(doc.error());
  VideoPageInfo info = parse_ytdlp_json(*doc);
  // A page that parsed but gave no options counts as a failure, so a successful result holds at
  // least one.
  if (info.options.empty())
    return fail("no downloadable video was found on this page");
  return info;
}

// Runs the tool again, so the option returned carries newly fetched stream addresses. The empty
// cookie list means there is no second run with cookies.
Result<VideoOption> find_video_option(const std::string &page, std::string_view key,
                                      const VideoToolOptions &options) {
  auto info = grab_video_page(page, {}, options);
  if (!info)
    return tl::unexpected(info.error());
  for (const auto &o : info->options)
    if (o.key == key)
      return o;
  return fail("this quality is not offered any more");
}

PlaylistListing parse_playlist_json(const json &doc) {
  PlaylistListing out;
  out.title = str(doc, "title").value_or("Playlist");
  // A document that is not a playlist is listed as one video, provided it names its page. A
  // missing "_type" also counts as not a playlist.
  if (doc.is_object() && str(doc, "_type") != "playlist") {
    auto page = str(doc, "webpage_url");
    if (!page)
      page = str(doc, "original_url");
    if (page)
      out.videos.push_back({*page, out.title, whole(doc, "duration").value_or(0)});
  }
  const json *entries = member(doc, "entries");
  if (!entries || !entries->is_array())
    return out;
  for (const auto &e : *entries) {
    std::optional<std::string> url = str(e, "url");
    // An entry's "url" may be something other than a web address, such as a bare id. Then
    // "webpage_url" is tried, and last an address is built from "id": "abc" ends in "watch?v=abc".
    if (!(url && url->size() > 3 && starts_with(*url, "http"))) {
      url = str(e, "webpage_url");
      if (!url) {
        if (auto id = str(e, "id"))
          url = fmt::format("https://{}/watch?v={}", playlist_watch_host, *id);
      }
    }
    if (!url)
      continue;
    std::string title = "video";
    if (auto t = str(e, "title")) {
      // These placeholder titles stand for videos that cannot be fetched, so the entries are left
      // out of the listing.
      if (*t == "[Deleted video]" || *t == "[Private video]")
        continue;
      title = *t;
    }
    out.videos.push_back({*url, title, whole(e, "duration").value_or(0)});
  }
  return out;
}

Result<PlaylistListing> list_playlist_videos(const std::string &address, const VideoToolOptions &options) {
  if (!options.ytdlp)
    return fail("yt-dlp was not found next to OxelDownload");
  ProcessSpec spec;
  // --flat-playlist lists the entries without opening each video, and --yes-playlist takes the
  // whole list when the address names both a video and a playlist.
  spec.argv = {options.ytdlp->string(),
               "--ignore-config",
               "-J",
               "--flat-playlist",
               "--yes-playlist",
               "--no-warnings",
               "--socket-timeout",
               "20",
               "--",
               address};
  spec.capture_output = true;
  // No time limit is set for a listing, so this flag is the way to stop a long one.
  spec.cancel = options.cancel;
  auto run = run_process(spec);
  if (!run) {
    if (run.error().cancelled())
      return tl::unexpected(run.error());
    return tl::unexpected(run.error().wrap("could not start yt-dlp"));
  }
  if (!run->succeeded()) {
    // The first line with text, whatever it says.
    const std::string err = utf8_lossy(run->err);
    // Stays as the answer when the error output holds nothing but white space.
    std::string line = "unknown error";
    size_t start = 0;
    while (start <= err.size()) {
      size_t nl = err.find('\n', start);
      std::string_view l(err.data() + start, (nl == std::string::npos ? err.size() : nl) - start);
      if (!trim_unicode_space(l).empty()) {
        std::string_view t = trim_unicode_space(l);
        while (starts_with(t, "ERROR:"))
          t.remove_prefix(6);
        line = std::string(trim_unicode_space(t));
        break;
      }
      if (nl == std::string::npos)
        break;
      start = nl + 1;
    }
    return fail(line);
  }
  try {
    return parse_playlist_json(json::parse(run->out));
  } catch (const std::exception &e) {
    return tl::unexpected(Error(e.what()).wrap("yt-dlp returned something unexpected"));
  }
}

std::string resolve_reply(const Result<VideoPageInfo> &result) {
  json reply = json::object();
  if (!result) {
    reply["ok"] = false;
    reply["error"] = message_chain(result.error());
    // With `replace`, bytes that are not valid UTF-8 become replacement characters; the default
    // handler would throw.
    return reply.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  reply["ok"] = true;
  reply["title"] = result->title;
  reply["site"] = result->site;
  json options = json::array();
  for (const auto &o : result->options) {
    json j = json::object();
    j["key"] = o.key;
    j["label"] = o.label;
    j["sub"] = o.sub;
    j["quality"] = o.quality;
    j["videoUrl"] = o.video_url;
    // A missing value is sent as null, so each option object has the same set of members.
    j["audioUrl"] = o.audio_url ? json(*o.audio_url) : json(nullptr);
    j["ext"] = o.ext;
    j["size"] = o.size;
    j["audioTrack"] = o.audio_track ? json(*o.audio_track) : json(nullptr);
    json headers = json::array();
    // Pairs in an array keep the order and any repeated names, which an object would lose.
    for (const auto &[n, v] : o.headers)
      headers.push_back(json::array({n, v}));
    j["headers"] = headers;
    options.push_back(j);
  }
  reply["options"] = options;
  return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace yorv::engine
