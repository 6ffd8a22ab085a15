/*
 * Derives file names from addresses and headers, makes them fit for the disk and finds ones that
 * are not taken. Outside text is percent-decoded and repaired to UTF-8, then sanitize_file_name
 * repeats cleaning and cutting until the name settles. Names from a URL path or a
 * Content-Disposition value come back uncleaned, so they need sanitize_file_name before they are
 * joined to a folder. The free-name functions add " (1)", " (2)" and so on while testing the disk,
 * the download table or both. They reserve nothing: an answer holds until something else takes the
 * name.
 */
#include "filename.h"

#include <array>
#include <system_error>
#include <unistd.h>
#include <unordered_set>
#include <vector>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "file_extension.h"
#include "text_util.h"
#include "url.h"
#include "utf8_text.h"

namespace yorv::engine {
namespace {

namespace fs = std::filesystem;

bool is_blank(std::string_view s) {
  return trim_ascii_space(s).empty();
}

// Splits UTF-8 text into scalar values (the text is valid UTF-8 here).
std::vector<std::string_view> code_points(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the first byte give the length: 0xC3 >> 5 is 6, so two bytes; 0xE2 >> 4 is
    // 14, so three; 0xF0 >> 3 is 30, so four. Any other byte counts as one, which keeps the loop
    // moving.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (i + len > s.size())
      len = s.size() - i;
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

std::string join_prefix(const std::vector<std::string_view> &cps, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && i < cps.size(); ++i)
    out += cps[i];
  return out;
}

// Cuts UTF-8 text to at most `max` bytes at a character boundary.
std::string cut_bytes(std::string_view s, size_t max) {
  if (s.size() <= max)
    return std::string(s);
  size_t n = max;
  // s[n] is the first byte left out. While it is a continuation byte the cut would split a
  // character, so it moves back: with max 213 and a three-byte character at 212 to 214, n ends at
  // 212.
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
    --n;
  return std::string(s.substr(0, n));
}

bool has_extension(std::string_view name) {
  return !file_extension(name).empty();
}

// Extensions that ext_from_content_type lets the Content-Type replace: "get.php" sent as
// application/zip becomes "get.zip". With a type that is not in its table, the name stays as it
// is.
constexpr std::array<std::string_view, 16> dynamic_page_exts = {
    "pl",   "do",   "php",  "asp",  "jsp",  "cgi",  "cfm",   "htm",
    "php3", "php4", "php5", "aspx", "jspx", "html", "phtml", "action"};

// Extensions that unique_file_name takes off a torrent folder's name, so "Show.mkv" gives the
// folder "Show". An ending outside this list stays part of the name.
constexpr std::array<std::string_view, 44> content_exts = {
    "ts",  "rm",   "7z",   "gz",   "mp4",  "mkv",  "avi",  "mov",  "wmv",  "flv",  "m4v",
    "3gp", "mpg",  "vob",  "ogv",  "asf",  "m2v",  "mpe",  "mts",  "f4v",  "mxf",  "mp3",
    "wav", "aac",  "ogg",  "m4a",  "zip",  "rar",  "tar",  "pdf",  "txt",  "doc",  "xls",
    "ppt", "webm", "mpeg", "rmvb", "m2ts", "divx", "flac", "docx", "xlsx", "pptx", "torrent"};

constexpr std::array<std::string_view, 5> naming_params = {"attachment", "filename", "download", "file",
                                                           "name"};

// The comparison is exact, so the caller has to bring the text into the table's letter case first:
// upper for device names, lower for naming_params.
template <size_t N> bool in_table(const std::array<std::string_view, N> &t, std::string_view v) {
  for (auto x : t)
    if (x == v)
      return true;
  return false;
}

// Expects upper-case text with no extension. COM1 to COM9 and LPT1 to LPT9 match; COM0 and COM10
// do not.
bool reserved_device(std::string_view upper) {
  static constexpr std::array<std::string_view, 4> plain = {"CON", "PRN", "AUX", "NUL"};
  if (in_table(plain, upper))
    return true;
  if (upper.size() == 4 && (upper.substr(0, 3) == "COM" || upper.substr(0, 3) == "LPT") && upper[3] >= '1' &&
      upper[3] <= '9')
    return true;
  return false;
}

struct ContentTypeExt {
  std::string_view type, ext;
};
// Types are written in lower case because the header value is lowered before the search. The two
// playlist types get "ts", a media extension, rather than a playlist one.
constexpr ContentTypeExt content_type_table[] = {
    {"video/mp4", "mp4"},
    {"video/webm", "webm"},
    {"video/x-matroska", "mkv"},
    {"video/mp2t", "ts"},
    {"application/x-mpegurl", "ts"},
    {"application/vnd.apple.mpegurl", "ts"},
    {"audio/mp4", "m4a"},
    {"audio/mpeg", "mp3"},
    {"audio/ogg", "ogg"},
    {"image/jpeg", "jpg"},
    {"image/jpg", "jpg"},
    {"image/png", "png"},
    {"image/gif", "gif"},
    {"image/webp", "webp"},
    {"image/bmp", "bmp"},
    {"image/x-ms-bmp", "bmp"},
    {"image/svg+xml", "svg"},
    {"image/tiff", "tif"},
    {"image/heic", "heic"},
    {"image/heif", "heif"},
    {"image/avif", "avif"},
    {"image/x-icon", "ico"},
    {"image/vnd.microsoft.icon", "ico"},
    {"text/plain", "txt"},
    {"application/pdf", "pdf"},
    {"application/zip", "zip"},
    {"application/x-zip", "zip"},
    {"application/zip-compressed", "zip"},
    {"application/x-zip-compressed", "zip"},
    {"multipart/x-zip", "zip"},
    {"application/vnd.rar", "rar"},
    {"application/x-rar-compressed", "rar"},
    {"application/x-7z-compressed", "7z"},
    {"application/gzip", "gz"},
    {"application/x-bzip2", "bz2"},
    {"application/x-xz", "xz"},
    {"application/x-tar", "tar"},
    {"application/x-iso9660-image", "iso"},
    {"application/x-msdownload", "exe"},
    {"application/vnd.microsoft.portable-executable", "exe"},
    {"application/x-msi", "msi"},
    {"application/vnd.android.package-archive", "apk"},
    {"application/x-bittorrent", "torrent"},
    {"application/x-torrent", "torrent"},
};

// Query parameters of a query text, form-decoded ("+" is a space, escapes decoded).
std::vector<std::pair<std::string, std::string>> form_params(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> out;
  auto decode = [](std::string_view s) {
    std::string t(s);
    // Plus signs are replaced before the percent-decoding, so an escaped plus (%2B) comes out as a
    // plus and not as a space.
    for (char &c : t)
      if (c == '+')
        c = ' ';
    return percent_decode_text(t);
  };
  size_t i = 0;
  // After a closing '&', i equals the size; substr accepts that position and gives an empty piece,
  // which is skipped.
  while (i <= query.size()) {
    const size_t amp = query.find('&', i);
    const std::string_view p = query.substr(i, amp == std::string_view::npos ? query.npos : amp - i);
    if (!p.empty()) {
      const size_t eq = p.find('=');
      if (eq == std::string_view::npos)
        out.emplace_back(decode(p), "");
      else
        out.emplace_back(decode(p.substr(0, eq)), decode(p.substr(eq + 1)));
    }
    if (amp == std::string_view::npos)
      break;
    i = amp + 1;
  }
  return out;
}

bool exists_quiet(const fs::path &p) {
  std::error_code ec;
  // The link itself is examined, so a symbolic link whose target is gone still occupies its name.
  // A path whose status cannot be read counts as absent.
  return fs::exists(fs::symlink_status(p, ec));
}

std::string numbered(std::string_view name, int n) {
  // The extension is cut from the name's own text, which keeps its letter case: "Film.MKV" with 2
  // becomes "Film (2).MKV".
  const std::string ext = has_extension(name) ? std::string(name.substr(name.rfind('.') + 1)) : std::string();
  const std::string stem = file_stem(name);
  return ext.empty() ? stem + " (" + std::to_string(n) + ")" : stem + " (" + std::to_string(n) + ")." + ext;
}

} // namespace

std::string percent_decode_text(std::string_view s) {
  // The repair has to follow the decoding, since an escape such as %FF makes an invalid byte out
  // of valid text.
  return utf8_lossy(percent_decode_bytes(s));
}

namespace {

// Unicode's bidirectional controls (U+061C, U+200E, U+200F, U+202A-U+202E, U+2066-U+2069) as UTF-8: in a
// name they reorder what is shown, so that "invoice<U+202E>gpj.exe" looks like "invoiceexe.jpg".
size_t bidi_control_length(std::string_view s, size_t i) {
  // Positions past the end read as 0, which none of the patterns below contains, so a sequence cut
  // short at the end simply does not match.
  const auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  if (b(0) == 0xD8 && b(1) == 0x9C)
    return 2;
  if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) == 0x8E || b(2) == 0x8F || (b(2) >= 0xAA && b(2) <= 0xAE)))
    return 3;
  if (b(0) == 0xE2 && b(1) == 0x81 && b(2) >= 0xA6 && b(2) <= 0xA9)
    return 3;
  return 0;
}

// Every rule but the length limits; "download" when nothing is left.
std::string clean_name(std::string_view input) {
  // Repaired first, because cut_name later splits the text by its lead bytes and relies on valid
  // UTF-8.
  const std::string text = utf8_lossy(input);
  std::string s;
  for (size_t i = 0; i < text.size();) {
    if (const size_t n = bidi_control_length(text, i)) {
      i += n;
      continue;
    }
    const char c = text[i++];
    const unsigned char u = static_cast<unsigned char>(c);
    // Control characters and the characters Windows forbids become underscores. The slash is among
    // them, so "../a" turns into ".._a" and can no longer name another folder.
    if (u < 32 || std::string_view("\"*/:<>?\\|").find(c) != std::string_view::npos)
      s.push_back('_');
    else
      s.push_back(c);
  }
  // Windows does not keep blanks or dots at the end of a name. This also empties "." and "..",
  // which then become "download".
  while (!s.empty() && (s.back() == ' ' || s.back() == '.'))
    s.pop_back();
  s = std::string(trim_ascii_space(s));
  if (s.empty())
    return "download";
  if (s.front() != '.') {
    // Windows reserves a device name even when an extension follows, so the part before the first
    // dot is tested: "con.tar.gz" becomes "_con.tar.gz". Without a dot, substr takes the whole
    // name.
    const size_t dot = s.find('.');
    if (reserved_device(ascii_upper(std::string_view(s).substr(0, dot))))
      s = "_" + s;
  }
  return s;
}

// The limits: 180 characters, and the bytes Linux allows with room for the work-file forms.
std::string cut_name(std::string s) {
  auto cps = code_points(s);
  if (cps.size() > 180) {
    if (has_extension(s)) {
      const std::string ext = s.substr(s.rfind('.') + 1);
      const size_t ext_len = code_points(ext).size();
      // The dot and the extension count towards the 180 characters: with "mp4" the stem keeps 176.
      const size_t keep = ext_len + 1 < 180 ? 180 - (ext_len + 1) : 1;
      s = join_prefix(code_points(file_stem(s)), std::max<size_t>(keep, 1)) + "." + ext;
    } else {
      s = join_prefix(cps, 179);
    }
  }
  // 180 characters can still be too many bytes: 100 characters of three bytes each make 300, over
  // the limit of 213. With ".mp4" the stem is then cut to at most 209 bytes.
  if (s.size() > max_name_bytes) {
    const std::string ext = has_extension(s) ? s.substr(s.rfind('.') + 1) : std::string();
    // The extension is kept up to 104 bytes (half the limit is 106, less two); a longer one is cut
    // like the rest of the name.
    if (!ext.empty() && ext.size() + 2 <= max_name_bytes / 2)
      s = cut_bytes(file_stem(s), max_name_bytes - ext.size() - 1) + "." + ext;
    else
      s = cut_bytes(s, max_name_bytes);
  }
  return s;
}

} // namespace

std::string sanitize_file_name(std::string_view input) {
  // A cut can leave a blank or a dot at the end (or a device name): the rules run again on the cut name,
  // so that a cleaned name stays as it is when it is cleaned once more.
  std::string s = clean_name(input);
  for (int round = 0; round < 8; ++round) {
    std::string cut = cut_name(s);
    if (cut == s)
      return s;
    // Cleaning can also lengthen a name, by the "_" before a device name, so the result goes
    // through the cut again.
    s = clean_name(cut);
  }
  // Reached when eight rounds did not settle the name; the cut comes last so that the byte limit
  // holds in any case.
  return cut_name(s);
}

bool name_stays_in_folder(std::string_view name) {
  // System calls end a path at a zero byte, so a name holding one would reach a different entry
  // from the one checked here.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::optional<std::string> name_from_address(std::string_view raw) {
  std::string_view item = trim_ascii_space(raw);
  while (!item.empty() && item.front() == '"')
    item.remove_prefix(1);
  while (!item.empty() && item.back() == '"')
    item.remove_suffix(1);
  if (item.empty())
    return std::nullopt;

  // A local .torrent file.
  {
    std::string_view path = item;
    if (path.substr(0, 8) == "file:///")
      path.remove_prefix(8);
    else if (path.substr(0, 7) == "file://")
      path.remove_prefix(7);
    const fs::path p{std::string(path)};
    const std::string fname = p.filename().string();
    std::error_code ec;
    const bool is_file = fs::exists(p, ec) && !fs::is_directory(p, ec);
    // The .torrent ending is enough without a file on disk, so an address ending in "Show.torrent"
    // also gives "Show" here. Other text has to name something that exists and is not a directory,
    // or it goes on to the magnet and URL steps.
    if (file_extension(fname) == "torrent" || is_file) {
      const std::string stem = p.stem().string();
      if (!stem.empty())
        return sanitize_file_name(stem);
    }
  }

  if (ascii_lower(item.substr(0, 7)) == "magnet:") {
    const size_t q = item.find('?');
    std::string_view query = q == std::string_view::npos ? std::string_view() : item.substr(q + 1);
    if (const size_t hash = query.find('#'); hash != std::string_view::npos)
      query = query.substr(0, hash);
    for (const auto &[name, value] : form_params(query)) {
      if (name != "dn")
        continue;
      const std::string v = sanitize_file_name(percent_decode_text(value));
      if (!v.empty())
        return v;
    }
    // Reached when the query gave no dn parameter. This search covers the whole item, so it also
    // finds "dn=" after a '#' or where there is no '?'.
    if (const size_t dn = item.find("dn="); dn != std::string_view::npos) {
      std::string_view raw_value = item.substr(dn + 3);
      raw_value = raw_value.substr(0, raw_value.find('&'));
      std::string decoded = percent_decode_text(raw_value);
      for (char &c : decoded)
        if (c == '+')
          c = ' ';
      const std::string v = sanitize_file_name(decoded);
      if (!v.empty())
        return v;
    }
    if (const size_t xt = item.find("xt=urn:btih:"); xt != std::string_view::npos) {
      std::string hash;
      // Twelve is the length of "xt=urn:btih:". The hash ends at the first character that is not
      // an ASCII letter or digit, and its first eight characters make the name: "0123456789ab"
      // gives "torrent-01234567".
      for (size_t i = xt + 12; i < item.size(); ++i) {
        const char c = item[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
          break;
        hash.push_back(c);
      }
      if (!hash.empty())
        return "torrent-" + hash.substr(0, 8);
    }
    return "torrent-download";
  }

  const auto url = parse_url(item);
  if (!url)
    return std::nullopt;
  return name_from_url(*url);
}

std::optional<std::string> name_from_url(const ParsedUrl &url) {
  for (const auto &[name, value] : form_params(url.query)) {
    if (!in_table(naming_params, ascii_lower(name)))
      continue;
    // A value needs a dot to count as a file name: "download=1" is passed over, "file=setup.exe"
    // is taken.
    if (std::string(trim_ascii_space(value)).find('.') == std::string::npos)
      continue;
    const std::string v = sanitize_file_name(percent_decode_text(value));
    // "download" is what sanitize_file_name gives when nothing usable was left, so the search goes
    // on to the next parameter or the path.
    if (!v.empty() && v != "download")
      return v;
  }
  std::string_view path = url.path;
  // Closing slashes are dropped first, so "/files/set/" gives "set" rather than an empty segment.
  while (!path.empty() && path.back() == '/')
    path.remove_suffix(1);
  const size_t slash = path.rfind('/');
  const std::string_view seg = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (!seg.empty()) {
    // Decoded after the split, so an escaped slash (%2F) does not divide the segment but does
    // appear in the returned name.
    std::string decoded = percent_decode_text(seg);
    if (!is_blank(decoded))
      return decoded;
  }
  return std::nullopt;
}

std::optional<std::string> name_from_content_disposition(std::string_view value) {
  std::optional<std::string> plain, extended;
  size_t i = 0;
  while (i <= value.size()) {
    const size_t semi = value.find(';', i);
    const std::string_view piece = value.substr(i, semi == std::string_view::npos ? value.npos : semi - i);
    const size_t eq = piece.find('=');
    if (eq != std::string_view::npos) {
      const std::string name = ascii_lower(trim_ascii_space(piece.substr(0, eq)));
      std::string_view v = trim_ascii_space(piece.substr(eq + 1));
      if (v.size() >= 1 && v.front() == '"')
        v.remove_prefix(1);
      if (!v.empty() && v.back() == '"')
        v.remove_suffix(1);
      if (name == "filename") {
        plain = v.find('%') != std::string_view::npos ? percent_decode_text(v) : utf8_lossy(v);
      } else if (name == "filename*") {
        // The extended form is charset'language'text: "UTF-8'en'a%20b.txt" leaves "a%20b.txt" to
        // decode. Without both quote marks the whole value is used.
        const size_t q1 = v.find('\'');
        if (q1 != std::string_view::npos) {
          const size_t q2 = v.find('\'', q1 + 1);
          if (q2 != std::string_view::npos)
            v = v.substr(q2 + 1);
        }
        extended = percent_decode_text(v);
      }
    }
    if (semi == std::string_view::npos)
      break;
    i = semi + 1;
  }
  // The extended form wins wherever it stands in the header; a repeated parameter replaces the
  // earlier one.
  std::optional<std::string> chosen = extended ? extended : plain;
  if (!chosen || is_blank(*chosen))
    return std::nullopt;
  return chosen;
}

std::string ext_from_content_type(std::string_view name, std::optional<std::string_view> content_type) {
  const std::string ext = file_extension(name);
  const bool dynamic = !ext.empty() && in_table(dynamic_page_exts, ext);
  if (!ext.empty() && !dynamic)
    return std::string(name);
  std::string_view ct = content_type.value_or(std::string_view());
  // Parameters are dropped, so "text/plain; charset=utf-8" is looked up as "text/plain". With no
  // ';' the find gives npos and substr keeps everything.
  ct = trim_ascii_space(ct.substr(0, ct.find(';')));
  const std::string type = ascii_lower(ct);
  if (type.empty())
    return std::string(name);
  for (const auto &row : content_type_table)
    if (row.type == type) {
      const std::string base = dynamic ? file_stem(name) : std::string(name);
      return base + "." + std::string(row.ext);
    }
  return std::string(name);
}

bool name_exists_in_folder(const fs::path &folder, std::string_view name) {
  // A part file holds its final name too: "a.mp4.tvpart" makes "a.mp4" count as taken before the
  // finished file exists.
  return exists_quiet(folder / std::string(name)) || exists_quiet(folder / (std::string(name) + ".tvpart"));
}

std::string free_name_in_folder(const fs::path &folder, std::string_view name) {
  return free_name_in_folder(folder, name, {});
}

std::string free_name_in_folder(const fs::path &folder, std::string_view name,
                                const std::function<bool(const fs::path &)> &own) {
  auto free = [&](const std::string &candidate) {
    // `own` may be empty, and it is asked about names that exist; a name with nothing on disk is
    // free without it.
    return !name_exists_in_folder(folder, candidate) || (own && own(folder / candidate));
  };
  if (free(std::string(name)))
    return std::string(name);
  for (int n = 1; n <= 9999; ++n) {
    std::string candidate = numbered(name, n);
    if (free(candidate))
      return candidate;
  }
  // With all 9999 numbers taken the plain name comes back although it is in use, so the result is
  // no proof that the name is free.
  return std::string(name);
}

// Compares the spelling of the paths without looking at the disk: "a/./b/" equals "a/b", but a
// symbolic link to a folder differs from the folder.
bool same_folder(const fs::path &a, const fs::path &b) {
  if (a.native() == b.native())
    return true;
  auto norm = [](const fs::path &p) {
    fs::path n = p.lexically_normal();
    // The root "/" has no relative part and is left as it is.
    if (n.has_relative_path() && !n.has_filename())
      n = n.parent_path(); // "a/b/" is the folder "a/b"
    return n;
  };
  return norm(a) == norm(b);
}

bool name_in_list(RecordTable table, const fs::path &folder, std::string_view name) {
  // Finished downloads are passed over: their names are held by the file on disk, which
  // name_exists_in_folder sees.
  for (const DownloadRecord *r : table)
    if (r && r->status != DownloadStatus::Completed && r->file_name == name &&
        same_folder(r->save_dir, folder))
      return true;
  return false;
}

std::string unique_target_name(RecordTable table, const fs::path &folder, std::string_view name) {
  // The unfinished downloads' names in the folder, gathered once: each candidate is then one lookup.
  std::unordered_set<std::string> listed;
  for (const DownloadRecord *r : table)
    if (r && r->status != DownloadStatus::Completed && same_folder(r->save_dir, folder))
      listed.insert(r->file_name);
  // Free on disk is not enough, as a listed download may have no file yet. The numbering below
  // starts again from the original name, so a second number is not added to an already numbered
  // one.
  const std::string candidate = free_name_in_folder(folder, name);
  if (!listed.count(candidate))
    return candidate;
  for (int n = 1; n <= 9999; ++n) {
    std::string c = numbered(name, n);
    if (!listed.count(c) && !name_exists_in_folder(folder, c))
      return c;
  }
  // No number was free in both places; this name was free on disk but is still in the list.
  return candidate;
}

std::string unique_file_name(RecordTable table, std::optional<std::uint64_t> skip_id,
                             const std::optional<fs::path> &own_path, const fs::path &parent,
                             std::string_view name) {
  const std::string clean = sanitize_file_name(name);
  const std::string ext = file_extension(clean);
  const std::string base = !ext.empty() && in_table(content_exts, ext) ? file_stem(clean) : clean;
  // The torrent folders of the table in the parent folder, gathered once.
  std::unordered_set<std::string> listed;
  for (const DownloadRecord *r : table) {
    // The record given by skip_id does not block its own folder name, and own_path does the same
    // below for its folder on disk.
    if (!r || (skip_id && r->id == *skip_id) || r->kind != DownloadKind::Torrent || !r->torrent_folder)
      continue;
    if (same_folder(r->save_dir, parent))
      listed.insert(*r->torrent_folder);
  }
  auto taken = [&](const std::string &candidate) {
    const fs::path p = parent / candidate;
    if (exists_quiet(p) && (!own_path || !same_folder(*own_path, p)))
      return true;
    return listed.count(candidate) > 0;
  };
  if (!taken(base))
    return base;
  for (int n = 1; n <= 9999; ++n) {
    // The number goes at the very end, because this names a folder and a dot in it starts no
    // extension.
    std::string c = base + " (" + std::to_string(n) + ")";
    if (!taken(c))
      return c;
  }
  // The last resort, with the process id as ending; this name is not tested against the disk or
  // the list.
  return base + "-" + std::to_string(::getpid());
}

// Names that differ in letter case or in a number in brackets get one key: "Film (2).MKV" and
// "film.mkv" both give "film.mkv". A year is digits too, so "Film (2020).mkv" has the same key.
std::string duplicate_name_key(std::string_view name) {
  std::string stem = file_stem(name);
  const std::string ext = has_extension(name) ? std::string(name.substr(name.rfind('.') + 1)) : std::string();
  const size_t open = stem.rfind(" (");
  // The stem has to be longer than open + 3, which asks for at least one character between the
  // brackets; "a ()" keeps its ending.
  if (open != std::string::npos && !stem.empty() && stem.back() == ')' && stem.size() > open + 3) {
    bool digits = true;
    for (size_t i = open + 2; i + 1 < stem.size(); ++i)
      if (stem[i] < '0' || stem[i] > '9')
        digits = false;
    if (digits)
      stem.erase(open);
  }
  // The dot is added even without an extension, so "a" gives "a."; keys should be compared with
  // other keys, not with file names.
  const std::string key = stem + "." + ext;
  std::string out;
  // The root locale keeps the key the same under any system language; Turkish rules, for one,
  // would lower "I" to a dotless letter.
  icu::UnicodeString::fromUTF8(key).toLower(icu::Locale::getRoot()).toUTF8String(out);
  return out;
}

} // namespace yorv::engine
