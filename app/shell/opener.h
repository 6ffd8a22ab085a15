#pragma once
// Handing files, folders and web addresses to the desktop, the "Open with" chooser, event sounds,
// and the text order of the download list's columns.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QObject>
#include <QUrl>

#include "manager.h"

class QProcess;

namespace yorv::app {

// What the desktop may be asked to open: an http or https address, or a local path that exists.
std::optional<QUrl> system_open_target(std::string_view target);

// Starts a program with an argument list, not waiting for it (it is reaped in the background). The
// child keeps only its standard streams: no socket or file of this process lives on in it.
bool launch_detached(const std::string &program, const std::vector<std::string> &args);

// Opens the target with its default handler; anything else is ignored.
void open_with_system(std::string_view target);

// The desktop's chooser for an existing file (xdg-open, by absolute path, never a shell).
void open_with_dialog(std::string_view path);

// Plays sound files with a player found among fixed system paths; a new sound cuts off the one
// still playing; silent when no player or no file exists.
class SoundPlayer : public QObject {
public:
  explicit SoundPlayer(std::vector<std::string> player_candidates = default_players(),
                       QObject *parent = nullptr);
  ~SoundPlayer() override;

  // True when a player was started.
  bool play(std::string_view path);

  static std::vector<std::string> default_players();

private:
  std::vector<std::string> players_;
  QProcess *current_ = nullptr;
};

// The process-wide player used by the event sounds.
void play_event_sound(std::string_view path);

// Full Unicode lower-casing, then byte order; a prefix sorts first.
bool compare_text_nocase(std::string_view a, std::string_view b);

// Row order by a text key (lower-cased), ties broken by the smaller download id.
bool row_text_before(std::string_view key_a, std::uint64_t id_a, std::string_view key_b, std::uint64_t id_b);

// The folder part of a target path (without its last component); none when it has none.
std::optional<std::string> folder_part(std::string_view target_path);

// Row order by folder: component by component, bytes compared with case; an absent folder first.
bool row_folder_before(const std::optional<std::string> &folder_a, std::uint64_t id_a,
                       const std::optional<std::string> &folder_b, std::uint64_t id_b);

// The column comparators of the download list.
bool view_before_by_folder(const engine::DownloadView &a, const engine::DownloadView &b);
bool view_before_by_description(const engine::DownloadView &a, const engine::DownloadView &b);
bool view_before_by_error(const engine::DownloadView &a, const engine::DownloadView &b);
bool view_before_by_page(const engine::DownloadView &a, const engine::DownloadView &b);

} // namespace yorv::app
