/*
 * Paints the program's icon into a constant table at compile time and shows it, with a menu, in
 * the desktop's notification area. Choosing a menu entry or clicking the icon does no work of its
 * own: the handler sends a TrayCommand into the shared channel, which the handlers keep alive.
 * build_tray gives up at once when there is no notification area, so a caller that can wait calls
 * wait_for_notification_area first. The returned record holds plain pointers that its copies
 * share, and destroy_tray frees what they point to.
 */
#include "tray.h"

#include <array>

#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QThread>

#include "i18n.h"

namespace yorv::app {
namespace {

constexpr int kSide = 32;

// The icon: a blue rounded tile with a white arrow pointing down onto a bar, RGBA rows top to bottom.
constexpr std::array<std::uint8_t, kSide * kSide * 4> make_icon_table() {
  std::array<std::uint8_t, kSide * kSide * 4> px{};
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int i = (y * kSide + x) * 4;
      // Rounded corners of radius 6.
      const int cx = x < 6 ? 6 - x : x > 25 ? x - 25 : 0;
      // cx and cy say how far the pixel lies outside the square 6 to 25, and are 0 within it.
      // Pixel (0, 0) gives 36 + 36 = 72, above 36, and stays out; pixel (2, 2) gives 16 + 16 = 32
      // and is painted.
      const int cy = y < 6 ? 6 - y : y > 25 ? y - 25 : 0;
      const bool inside = cx * cx + cy * cy <= 36;
      // A skipped pixel keeps the zeros of px{}, so its alpha is 0 and the corner is transparent.
      if (!inside)
        continue;
      const bool shaft = x >= 13 && x <= 18 && y >= 5 && y <= 17;
      const int half = 24 - y; // arrow head from y 14 to 23
      // The head loses one pixel on each side per row: at y 14 half is 10 and x runs from 6 to 25,
      // at y 23 half is 1 and only x 15 and 16 remain.
      const bool head = y >= 14 && y <= 23 && x >= 15 - half + 1 && x <= 16 + half - 1;
      const bool bar = y >= 25 && y <= 27 && x >= 7 && x <= 24;
      const bool white = shaft || head || bar;
      px[i + 0] = white ? 255 : 0x1F;
      px[i + 1] = white ? 255 : 0x6F;
      px[i + 2] = white ? 255 : 0xEB;
      px[i + 3] = 255;
    }
  }
  return px;
}

constexpr auto kIconTable = make_icon_table();
static_assert(kIconTable.size() == 4096);

} // namespace

QImage tray_icon_image() {
  QImage img(kIconTable.data(), kSide, kSide, kSide * 4, QImage::Format_RGBA8888);
  // The image above merely wraps the constant table; copy() gives the caller one that owns its
  // pixels.
  return img.copy();
}

void set_program_window_icon() {
  QIcon icon(QStringLiteral(":/Yorv/Ui/app_icon.png"));
  // An icon made from a missing file need not be null, so the test is whether it offers a size.
  if (icon.availableSizes().isEmpty())
    icon = QIcon(QPixmap::fromImage(tray_icon_image()));
  QGuiApplication::setWindowIcon(icon);
}

namespace {

// The English text of each entry, by command.
const char *entry_text(TrayCommand code) {
  switch (code) {
  case TrayCommand::Restore:
    return "Restore Yorv Download";
  case TrayCommand::AddNewDownload:
    return "Add new download…";
  case TrayCommand::ResumeAll:
    return "Resume all downloads";
  case TrayCommand::StopAll:
    return "Stop all downloads";
  case TrayCommand::SpeedLimiter:
    return "Speed Limiter";
  case TrayCommand::Scheduler:
    return "Scheduler…";
  case TrayCommand::Options:
    return "Options…";
  case TrayCommand::About:
    return "About";
  case TrayCommand::Exit:
    return "Exit";
  }
  // Reached only by a value outside the enumeration. As the switch has no default, compilers can
  // warn about a command without a text.
  return "";
}

} // namespace

void retranslate_tray_menu(TrayRecord &tray) {
  // The text is looked up afresh from the command, since a text already translated could not serve
  // as the key for another language.
  for (auto &[action, code] : tray.entries)
    action->setText(QString::fromStdString(tr(entry_text(code))));
}

TrayRecord build_tray_menu(std::shared_ptr<TrayChannel> commands) {
  TrayRecord t;
  t.menu = new QMenu();
  auto add = [&](TrayCommand code, bool checkable = false) {
    QAction *a = t.menu->addAction(QString::fromStdString(tr(entry_text(code))));
    if (checkable) {
      // On a click Qt flips the check mark itself before it emits triggered, so the mark has
      // already changed when the command is sent.
      a->setCheckable(true);
      a->setChecked(false);
      a->setEnabled(true);
    }
    // The closure outlives this call and so holds the channel and the code by value. With the
    // action as context, the connection ends when the action is deleted.
    QObject::connect(a, &QAction::triggered, a, [commands, code] { commands->send(code); });
    t.entries.emplace_back(a, code);
    return a;
  };
  add(TrayCommand::Restore);
  add(TrayCommand::AddNewDownload);
  add(TrayCommand::ResumeAll);
  add(TrayCommand::StopAll);
  t.menu->addSeparator();
  t.speed_limiter = add(TrayCommand::SpeedLimiter, true);
  add(TrayCommand::Scheduler);
  add(TrayCommand::Options);
  t.menu->addSeparator();
  add(TrayCommand::About);
  add(TrayCommand::Exit);
  return t;
}

std::optional<TrayRecord> build_tray(std::shared_ptr<TrayChannel> commands) {
  if (!QSystemTrayIcon::isSystemTrayAvailable())
    return std::nullopt;
  const QImage img = tray_icon_image();
  if (img.isNull())
    return std::nullopt;
  // Built after both checks, so that an early return leaves no menu behind.
  TrayRecord t = build_tray_menu(commands);
  t.icon = new QSystemTrayIcon(QIcon(QPixmap::fromImage(img)));
  t.icon->setToolTip(QStringLiteral("Yorv Download"));
  // The icon does not take ownership of the menu, which is why destroy_tray deletes both.
  t.icon->setContextMenu(t.menu);
  QObject::connect(t.icon, &QSystemTrayIcon::activated, t.icon,
                   [commands](QSystemTrayIcon::ActivationReason r) {
                     // Other reasons, such as a middle click or the request for the context menu,
                     // send nothing.
                     if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick)
                       commands->send(TrayCommand::Restore);
                   });
  t.icon->show();
  return t;
}

bool wait_for_notification_area(std::chrono::milliseconds limit) {
  QElapsedTimer clock;
  clock.start();
  // The area is tested before the clock, so even a limit of 0 gets one look. The limit is checked
  // between sleeps and can be overrun: 250 ms fails after about 300.
  while (!QSystemTrayIcon::isSystemTrayAvailable()) {
    if (clock.elapsed() >= limit.count())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    QThread::msleep(100);
  }
  return true;
}

void destroy_tray(TrayRecord &tray) {
  // The icon goes first because it refers to the menu. A record from build_tray_menu has no icon.
  // The actions die with the menu, so the entries and speed_limiter are cleared too, and a second
  // call finds nothing to free.
  if (tray.icon) {
    tray.icon->hide();
    delete tray.icon;
    tray.icon = nullptr;
  }
  delete tray.menu;
  tray.menu = nullptr;
  tray.entries.clear();
  tray.speed_limiter = nullptr;
}

} // namespace yorv::app
