/*
 * Builds the new-download windows and joins them to the desktop. The factory loads each markup
 * file with its view object, then creates the flow over the same view objects and a set of ports,
 * and last lets the flow fill the shared openers. The ports wrap timers, clipboard, file choosers
 * and system openers as callables, so the flow needs no direct call to them. The file-manager call
 * and the popup scan at the top are two of these ports. Teardown has a fixed order: flow, windows,
 * then view objects.
 */
#include "new_download_windows.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTimer>
#include <QUrl>

#include "message_boxes.h"
#include "opener.h"
#include "ui_setup.h"
#include "workers.h"

namespace yorv::app {

namespace eng = yorv::engine;

bool show_file_in_file_manager(const std::string &path) {
  QString uri = QUrl::fromLocalFile(QString::fromStdString(path)).toString(QUrl::FullyEncoded);
  // The address goes inside a quoted text of the call's arguments.
  uri.replace(QLatin1Char('\''), QStringLiteral("%27"));
  QProcess call;
  call.setProgram(QStringLiteral("/usr/bin/gdbus"));
  // The arguments go to the program as a list with no shell between, so only gdbus's own quoting
  // matters. A single arg() does not scan the inserted text again; chaining a second one would
  // take the %27 in the address for a place marker.
  call.setArguments({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--timeout"),
                     QStringLiteral("2"), QStringLiteral("--dest"),
                     QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("--object-path"),
                     QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("--method"),
                     QStringLiteral("org.freedesktop.FileManager1.ShowItems"),
                     QStringLiteral("['%1']").arg(uri), QStringLiteral("")});
  call.setStandardInputFile(QProcess::nullDevice());
  call.start();
  // The limit is longer than the 2 seconds given to gdbus, so a silent file manager normally shows
  // up as gdbus's own error code. A program that could not be started also ends here with false.
  if (!call.waitForFinished(3000)) {
    call.kill();
    call.waitForFinished(1000);
    return false;
  }
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  return call.exitStatus() == QProcess::NormalExit && call.exitCode() == 0;
}

// Returns true at the first open popup found. Hidden windows and windows that are not Qt Quick are
// passed over.
bool popup_open_in_program_windows() {
  for (QWindow *top : QGuiApplication::topLevelWindows()) {
    auto *window = qobject_cast<QQuickWindow *>(top);
    if (!window || !window->isVisible())
      continue;
    // A menu of the main window is a popup window of its own.
    if (window->type() == Qt::Popup)
      return true;
    // Other popups live as items of the window's overlay, a child of its content item.
    for (QQuickItem *layer : window->contentItem()->childItems()) {
      // The types are matched by class name because Qt declares them in private headers. The
      // overlay alone proves nothing, so a visible popup item inside it is required.
      if (!layer->inherits("QQuickOverlay"))
        continue;
      for (QQuickItem *item : layer->childItems())
        if (item->inherits("QQuickPopupItem") && item->isVisible())
          return true;
    }
  }
  return false;
}

namespace {

// The callables outlive this function: `openers` must live as long as the flow that receives them.
NewDownloadPorts desktop_ports(QObject *owner, DialogOpeners &openers, std::function<void()> refresh) {
  NewDownloadPorts p;
  // `owner` is the timer's context object, so a call still pending when the owner is destroyed is
  // dropped.
  p.run_later = [owner](int ms, std::function<void()> fn) { QTimer::singleShot(ms, owner, std::move(fn)); };
  p.post_to_ui = [](std::function<void()> fn) { post_to_ui(std::move(fn)); };
  p.show_message = [](const std::string &text) { show_message_box(text); };
  p.set_clipboard = [](const std::string &text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  };
  p.open_url = [](const std::string &url) { open_with_system(url); };
  // An empty result means the path was handed to the system, not that a program managed to open
  // it.
  p.open_path = [](const std::string &path) -> std::optional<std::string> {
    if (!system_open_target(path))
      return std::string("it does not exist");
    open_with_system(path);
    return std::nullopt;
  };
  p.show_in_file_manager = [](const std::string &path) { return show_file_in_file_manager(path); };
  p.choose_torrent_file = [] {
    ModalScope scope;
    return QFileDialog::getOpenFileName(nullptr, QString(), QString(),
                                        QStringLiteral("BitTorrent (*.torrent)"))
        .toStdString();
  };
  // Folder "/data" and name "a.zip" start the chooser at "/data/a.zip"; with an empty folder the
  // bare name is used, since "/a.zip" would point to the root. Cancelling yields an empty string.
  p.choose_save_path = [](const std::string &folder, const std::string &name) {
    ModalScope scope;
    const QString start = QString::fromStdString(folder.empty() ? name : folder + "/" + name);
    return QFileDialog::getSaveFileName(nullptr, QString(), start).toStdString();
  };
  // A modal box or chooser runs its own event loop, in which the clipboard is still read.
  p.popup_open = [] { return message_box_open() || popup_open_in_program_windows(); };
  DialogOpeners *o = &openers;
  p.progress_window = [o](std::uint64_t id) {
    if (o->show_progress_window)
      o->show_progress_window(id);
  };
  p.download_complete = [o](std::uint64_t id) {
    if (o->download_complete)
      o->download_complete(id);
  };
  p.refresh_main = std::move(refresh);
  return p;
}

} // namespace

// On a failure halfway, `w` goes out of scope and the destructor deletes the windows made so far;
// the flow is still null then.
eng::Result<std::unique_ptr<NewDownloadWindows>> NewDownloadWindows::create(eng::EngineHandle engine,
                                                                            QQmlEngine &qml,
                                                                            DialogOpeners &openers,
                                                                            std::function<void()> refresh) {
  std::unique_ptr<NewDownloadWindows> w(new NewDownloadWindows());
  // Built hidden, in this order, and kept until the program ends.
  const std::pair<const char *, QObject *> parts[] = {{"NewDownloadDialog", &w->dialog_},
                                                      {"DuplicateLinkDialog", &w->duplicate_},
                                                      {"AlreadyDownloadedDialog", &w->already_},
                                                      {"RefreshAddressDialog", &w->refresh_}};
  // Maps the building order to the order of the view members in the class: parts[1], the duplicate
  // question, goes to windows_[2] and parts[2] to windows_[1]. dialog_window() relies on slot 0
  // being the main dialog.
  const int slot[] = {0, 2, 1, 3};
  for (int i = 0; i < 4; ++i) {
    QQmlComponent component(&qml, QUrl(QStringLiteral("qrc:/Yorv/Ui/%1.qml").arg(parts[i].first)));
    QObject *made = ui::create_with_properties(
        component, {{QStringLiteral("view"), QVariant::fromValue(parts[i].second)}});
    // The cast gives null both when nothing was created and when the root object is not a window;
    // in the second case the object has no other owner here and must be deleted.
    auto *window = qobject_cast<QQuickWindow *>(made);
    if (!window) {
      delete made;
      return eng::fail(std::string("the window ") + parts[i].first +
                       " could not be loaded: " + component.errorString().toStdString());
    }
    w->windows_[slot[i]] = window;
  }
  // The object stays at this address when the unique_ptr is returned, so the ports may keep the
  // raw pointer.
  NewDownloadWindows *self = w.get();
  w->flow_ = std::make_unique<NewDownloadFlow>(engine, w->dialog_, w->already_, w->duplicate_, w->refresh_,
                                               desktop_ports(self, openers, std::move(refresh)));
  // Has to follow the flow's construction, because it takes the flow by reference.
  fill_new_download_openers(*w->flow_, openers);
  return w;
}

// The flow goes first because it works on the view objects, then the windows, whose markup refers
// to them; the view members are destroyed after this body. The windows need an explicit delete
// since a QPointer does not own its object, and it reads null if a window is already gone.
NewDownloadWindows::~NewDownloadWindows() {
  flow_.reset();
  for (auto &window : windows_)
    if (window)
      delete window.data();
}

} // namespace yorv::app
