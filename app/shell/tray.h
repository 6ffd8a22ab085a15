#pragma once
// The notification-area icon and its menu. A chosen entry becomes a TrayCommand on a channel that
// the 100 ms UI timer drains.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>

#include "channel.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace yorv::app {

enum class TrayCommand : std::uint8_t {
  Restore = 0,
  AddNewDownload = 1,
  ResumeAll = 2,
  StopAll = 3,
  SpeedLimiter = 4,
  Scheduler = 5,
  Options = 6,
  About = 7,
  Exit = 8,
};

using TrayChannel = Channel<TrayCommand>;

struct TrayRecord {
  QSystemTrayIcon *icon = nullptr;
  QMenu *menu = nullptr;
  std::vector<std::pair<QAction *, TrayCommand>> entries; // menu order
  QAction *speed_limiter = nullptr;                       // check item that follows the limiter
};

// The 32 x 32 picture of the program's icon, from its built-in RGBA table.
QImage tray_icon_image();
// The program's icon image as the icon of every window (the picture above when the image is missing).
void set_program_window_icon();

// The menu with translated texts; each entry sends its command.
TrayRecord build_tray_menu(std::shared_ptr<TrayChannel> commands);

// Gives the menu's entries their texts in the language now active.
void retranslate_tray_menu(TrayRecord &tray);

// The icon with its menu, or none when the desktop has no notification area.
std::optional<TrayRecord> build_tray(std::shared_ptr<TrayChannel> commands);

// Waits up to `limit` for a notification area to appear (a panel may still be starting when the
// program is started at log-in), processing events meanwhile.
bool wait_for_notification_area(std::chrono::milliseconds limit);

// Removes the icon and frees the menu.
void destroy_tray(TrayRecord &tray);

} // namespace yorv::app
