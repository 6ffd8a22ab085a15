/*
 * Passes targets to the desktop's opener, plays event sounds and orders the rows of the download
 * list. A target is first checked by system_open_target or by a plain existence test, and only
 * then reaches launch_detached as a separate argument. Sounds go through one SoundPlayer, which
 * owns at most one current process and retires the old one before starting the next. The column
 * comparators reduce each view to a text or folder key and fall back on the download id.
 */
#include "opener.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include <QProcess>
#include <QString>
#include <QStringList>

#include "process.h"

namespace yorv::app {
namespace {

// stat follows symbolic links, so a dangling link counts as missing, as does a path that cannot be
// reached for lack of permission.
bool exists(const std::string &path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

std::string trimmed(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).trimmed().toStdString();
}

std::string lowered(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toLower().toStdString();
}

// In the child, before exec: every descriptor above the standard streams goes.
void close_inherited_descriptors() {
  ::close_range(3, ~0U, 0);
}

// Keeps the first part even when empty, which marks an absolute path, and drops later empty ones:
// "/a//b/" gives "", "a", "b". The views point into the argument, which must outlive them.
std::vector<std::string_view> components(std::string_view p) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= p.size()) {
    const auto j = p.find('/', i);
    const auto part = p.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    if (!part.empty() || out.empty())
      out.push_back(part);
    if (j == std::string_view::npos)
      break;
    i = j + 1;
  }
  return out;
}

} // namespace

std::optional<QUrl> system_open_target(std::string_view target) {
  const QString text = QString::fromUtf8(target.data(), static_cast<qsizetype>(target.size()));
  if (text.isEmpty())
    return std::nullopt;
  const QUrl url(text, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  if (url.isValid() && (scheme == "http" || scheme == "https") && !url.host().isEmpty())
    return url;
  if (text.startsWith('/') && exists(std::string(target)))
    return QUrl::fromLocalFile(text);
  return std::nullopt;
}

bool launch_detached(const std::string &program, const std::vector<std::string> &args) {
  engine::ProcessSpec spec;
  spec.argv.push_back(program);
  spec.argv.insert(spec.argv.end(), args.begin(), args.end());
  return engine::start_detached(spec).has_value();
}

void open_with_system(std::string_view target) {
  // The desktop's opener, as the default handler would be reached, but without handing it this
  // process's descriptors.
  if (const auto url = system_open_target(target))
    launch_detached(
        "/usr/bin/xdg-open",
        {url->isLocalFile() ? std::string(target) : url->toString(QUrl::FullyEncoded).toStdString()});
}

void open_with_dialog(std::string_view path) {
  const std::string p(path);
  if (p.empty() || p.front() != '/' || !exists(p))
    return;
  launch_detached("/usr/bin/xdg-open", {p});
}

SoundPlayer::SoundPlayer(std::vector<std::string> player_candidates, QObject *parent)
    : QObject(parent), players_(std::move(player_candidates)) {}

SoundPlayer::~SoundPlayer() {
  // The process is a child object, deleted after this body; killing it and waiting up to a second
  // keeps it from being destroyed while still running.
  if (current_ && current_->state() != QProcess::NotRunning) {
    current_->kill();
    current_->waitForFinished(1000);
  }
}

// In order of preference: play takes the first that is executable.
std::vector<std::string> SoundPlayer::default_players() {
  return {"/usr/bin/paplay", "/usr/bin/pw-play", "/usr/bin/aplay"};
}

bool SoundPlayer::play(std::string_view path) {
  // Blanks are trimmed outside the quotes and again inside them. The length test below keeps a
  // single quote character from counting as both ends of a pair.
  std::string p = trimmed(path);
  // A path copied from a file manager often comes in one pair of double quotes.
  if (p.size() >= 2 && p.front() == '"' && p.back() == '"')
    p = trimmed(std::string_view(p).substr(1, p.size() - 2));
  if (p.empty() || !exists(p))
    return false;
  std::string player;
  for (const auto &c : players_) {
    if (::access(c.c_str(), X_OK) == 0) {
      player = c;
      break;
    }
  }
  if (player.empty())
    return false;
  if (current_) {
    // The previous sound stops; its process object goes once it has ended.
    auto *old = current_;
    current_ = nullptr;
    // Connected before the kill, so the end cannot be missed. A process that has already ended
    // will not signal again and is deleted directly.
    QObject::connect(old, &QProcess::finished, old, &QObject::deleteLater);
    if (old->state() != QProcess::NotRunning)
      old->kill();
    else
      old->deleteLater();
  }
  current_ = new QProcess(this);
  current_->setProgram(QString::fromStdString(player));
  current_->setArguments({QString::fromStdString(p)});
  current_->setStandardOutputFile(QProcess::nullDevice());
  current_->setStandardErrorFile(QProcess::nullDevice());
  current_->setChildProcessModifier(close_inherited_descriptors);
  // The start is not waited for, so the result does not depend on how playback ends.
  current_->start();
  return true;
}

void play_event_sound(std::string_view path) {
  // Created on the first call and never deleted, so its destructor does not run at program exit.
  static SoundPlayer *player = new SoundPlayer();
  player->play(path);
}

bool compare_text_nocase(std::string_view a, std::string_view b) {
  return lowered(a) < lowered(b);
}

// Keys that differ only in case tie: "Beta" with id 3 comes before "beta" with id 7. With distinct
// ids no two rows compare equal, so the order is stable between sorts.
bool row_text_before(std::string_view key_a, std::uint64_t id_a, std::string_view key_b, std::uint64_t id_b) {
  const auto a = lowered(key_a), b = lowered(key_b);
  if (a != b)
    return a < b;
  return id_a < id_b;
}

// "/a/b.txt" gives "/a", "/b.txt" gives "/", and "b.txt" gives none.
std::optional<std::string> folder_part(std::string_view target_path) {
  const auto slash = target_path.find_last_of('/');
  if (slash == std::string_view::npos)
    return std::nullopt;
  if (slash == 0)
    return std::string("/");
  return std::string(target_path.substr(0, slash));
}

bool row_folder_before(const std::optional<std::string> &folder_a, std::uint64_t id_a,
                       const std::optional<std::string> &folder_b, std::uint64_t id_b) {
  if (folder_a.has_value() != folder_b.has_value())
    return !folder_a.has_value();
  if (folder_a && *folder_a != *folder_b) {
    // Comparing whole strings would put "/a-b" before "/a/b", since '-' sorts below '/'. By
    // components "a" is a prefix of "a-b", so "/a/b" comes first and a folder's contents stay
    // together. Spellings such as "/a//b" and "/a/b" have equal components and go on to the id.
    const auto ca = components(*folder_a), cb = components(*folder_b);
    if (ca != cb)
      return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
  }
  return id_a < id_b;
}

bool view_before_by_folder(const engine::DownloadView &a, const engine::DownloadView &b) {
  return row_folder_before(folder_part(a.path.string()), a.id, folder_part(b.path.string()), b.id);
}

// A missing description counts as empty text and so sorts ahead of the others; the error column
// works the same way.
bool view_before_by_description(const engine::DownloadView &a, const engine::DownloadView &b) {
  return row_text_before(a.description.value_or(""), a.id, b.description.value_or(""), b.id);
}

bool view_before_by_error(const engine::DownloadView &a, const engine::DownloadView &b) {
  return row_text_before(a.error.value_or(""), a.id, b.error.value_or(""), b.id);
}

// The page column: the source page, else the referrer.
bool view_before_by_page(const engine::DownloadView &a, const engine::DownloadView &b) {
  // A page that is present but empty still wins over the referrer.
  const auto page = [](const engine::DownloadView &v) {
    return v.page ? *v.page : v.headers.referer.value_or("");
  };
  return row_text_before(page(a), a.id, page(b), b.id);
}

} // namespace yorv::app
