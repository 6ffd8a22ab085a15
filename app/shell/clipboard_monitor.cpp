/*
 * Decides whether a text is a download link, and polls the clipboard on a timer to hand newly
 * copied links to a callback. Each poll compares the text with the last one seen, and only a
 * changed text goes through the link rule: trimming, then the magnet and .torrent forms, then an
 * http or https address. The link comes back trimmed but otherwise as it was copied.
 */
#include "clipboard_monitor.h"

#include <array>

#include <QClipboard>
#include <QGuiApplication>

#include "url.h"

namespace yorv::app {
namespace {

constexpr std::array<std::string_view, 60> kExts = {
    "zip", "rar",  "7z",   "tar",  "gz",  "tgz",     "bz2",  "xz",   "iso", "exe",  "msi",  "msix",
    "apk", "dmg",  "deb",  "rpm",  "mp4", "mkv",     "avi",  "mov",  "wmv", "flv",  "webm", "m4v",
    "mp3", "wav",  "flac", "aac",  "m4a", "ogg",     "pdf",  "epub", "doc", "docx", "xls",  "xlsx",
    "ppt", "pptx", "m3u8", "bin",  "img", "torrent", "jpg",  "jpeg", "png", "gif",  "webp", "bmp",
    "svg", "ico",  "avif", "tiff", "tif", "heic",    "heif", "jfif", "raw", "cr2",  "nef",  "psd"};

bool ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool holds_white_space(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 33 && (ascii_space(static_cast<char>(c)) || c == 0x1C || c == 0x1D || c == 0x1E || c == 0x1F))
      return true;
  }
  // Unicode white space beyond ASCII, checked on the decoded text.
  const QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  for (const QChar ch : q) {
    if (ch.unicode() >= 0x80 && ch.isSpace())
      return true;
  }
  return false;
}

// The spaces are counted on the decoded text, because a Unicode space can take several bytes. Both
// counts are then turned back into UTF-8 lengths to cut the original bytes, so the result is a
// view into the caller's text.
std::string_view trim(std::string_view s) {
  const QString q = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  qsizetype b = 0, e = q.size();
  while (b < e && q[b].isSpace())
    ++b;
  while (e > b && q[e - 1].isSpace())
    --e;
  const auto lead = QStringView(q).left(b).toUtf8().size();
  const auto tail = QStringView(q).mid(e).toUtf8().size();
  if (lead + tail >= static_cast<qsizetype>(s.size()))
    return {};
  return s.substr(static_cast<std::size_t>(lead), s.size() - static_cast<std::size_t>(lead + tail));
}

} // namespace

bool is_known_download_ext(std::string_view ext) {
  for (const auto e : kExts) {
    if (e == ext)
      return true;
  }
  return false;
}

std::optional<std::string> normalize_pasted_link(std::string_view text) {
  const std::string_view t = trim(text);
  if (t.empty() || t.size() > 4096)
    return std::nullopt;
  std::string lower(t);
  for (auto &c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.starts_with("magnet:"))
    return std::string(t);
  // This must come before the white space test: a path such as "/home/me/my file.torrent" holds a
  // space and is still accepted.
  if (lower.ends_with(".torrent"))
    return std::string(t);
  if (holds_white_space(t))
    return std::nullopt;
  const auto url = engine::parse_url(t);
  if (!url || (url->scheme != "http" && url->scheme != "https"))
    return std::nullopt;
  if (url->path.find("/zip/") != std::string::npos)
    return std::string(t);
  const std::string_view path = url->path;
  // With no slash, npos + 1 wraps to 0 and the whole path is the last segment. "/a/pack.tar.gz"
  // gives "pack.tar.gz", and the last dot leaves "gz". A name that starts with its only dot, or
  // ends with a dot, has no extension here.
  const std::string_view last = path.substr(path.find_last_of('/') + 1);
  const auto dot = last.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == last.size())
    return std::nullopt;
  if (is_known_download_ext(last.substr(dot + 1)))
    return std::string(t);
  return std::nullopt;
}

ClipboardMonitor::ClipboardMonitor(Hooks hooks, std::chrono::milliseconds period, QObject *parent)
    : QObject(parent), hooks_(std::move(hooks)) {
  timer_.setInterval(static_cast<int>(period.count()));
  connect(&timer_, &QTimer::timeout, this, &ClipboardMonitor::poll);
}

void ClipboardMonitor::start() {
  timer_.start();
}
void ClipboardMonitor::stop() {
  timer_.stop();
}

void ClipboardMonitor::poll() {
  const bool watching = !hooks_.enabled || hooks_.enabled();
  std::optional<std::string> text;
  if (hooks_.read_text) {
    text = hooks_.read_text();
  } else if (auto *cb = QGuiApplication::clipboard()) {
    const QString t = cb->text();
    if (!t.isNull())
      text = t.toStdString();
  }
  // What the clipboard held at start, or while the watch was off, counts as seen (nothing readable too): an
  // old link does not pop up at every start or when the watch is turned on, and the first link copied
  // after either is offered.
  if (!primed_ || !watching) {
    primed_ = true;
    last_ = text;
    return;
  }
  // An unreadable clipboard leaves last_ alone, so the same text showing up again afterwards is
  // not offered twice. Copying A, then B, then A does offer A again.
  if (!text || last_ == text)
    return;
  // Stored before the hook runs, so a poll that happens while the hook is still busy sees the text
  // as old.
  last_ = text;
  if (auto link = normalize_pasted_link(*text); link && hooks_.on_link)
    hooks_.on_link(*link);
}

} // namespace yorv::app
