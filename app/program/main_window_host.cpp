/*
 * Builds the main window and connects it to the rest of the program through bundles of callbacks.
 * The static factory loads the markup, creates the controller, then makes the dialog and progress
 * windows one group after another, handing them the controller's shared table of openers. User
 * actions travel from a window through its callbacks to the controller, the view or the engine.
 * Tray commands arrive through a periodic poll, which uses the same opener table. The controller
 * must exist before the groups are made, and teardown releases it after the groups reset ahead of
 * it, with the QML engine going last.
 */
#include "main_window_host.h"

#include <cstdio>
#include <memory>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QPalette>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSGRendererInterface>
#include <QScreen>
#include <QTimer>
#include <QtQml/qqml.h>
#include <QtQml/qqmlextensionplugin.h>

#include "add_ops.h"
#include "api_resolve.h"
#include "app_context.h"
#include "autostart.h"
#include "dialog_window.h"
#include "i18n.h"
#include "keep_on_top.h"
#include "message_boxes.h"
#include "opener.h"
#include "progress_window_host.h"
#include "settings_ops.h"
#include "state_ops.h"
#include "tools_ops.h"
#include "ui_setup.h"
#include "virus_scan.h"
#include "workers.h"

// A statically linked QML plugin must be referenced somewhere to be registered. The macro declares
// global symbols, so it has to stand outside the namespace.
Q_IMPORT_QML_PLUGIN(Yorv_UiPlugin)

namespace yorv::app {

namespace eng = yorv::engine;

// Only stores the engine handle. Loading the window can fail, and a constructor has no result to
// return, so that work is left to create().
MainWindowHost::MainWindowHost(eng::EngineHandle engine) : engine_(std::move(engine)) {}

// The order is set by hand. The window groups reset here go before the controller whose openers
// they were given, and the main window goes after that. Resetting an empty pointer does nothing,
// so this also serves a host that create() abandoned halfway.
MainWindowHost::~MainWindowHost() {
  progress_.reset();
  grabber_.reset();
  scheduler_.reset();
  playlist_.reset();
  batch_.reset();
  properties_.reset();
  small_.reset();
  new_download_.reset();
  controller_.reset();
  if (window_) {
    // Qt Quick's software renderer frees the textures of images that went away only at its next frame,
    // and not when its last window goes: one more frame of this window frees those of the others.
    if (window_->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
      window_->grabWindow();
    // A QPointer does not own its target, so the window is deleted explicitly. It also turns null
    // if the window has already been destroyed, which the test above relies on to avoid a second
    // delete.
    delete window_.data();
  }
  // The QML engine must outlive the objects created from it, so it is released only after the
  // window.
  qml_.reset();
}

// The callbacks that need the host capture `this` and look at its members when they are called,
// not now. That is why ports made before the dialogs exist can still reach them later, and why
// those callbacks test for null. create() calls this twice, and both sets act on the same host.
MainPorts MainWindowHost::make_ports() {
  MainPorts p;
  p.show_message = [](const std::string &text) { show_message_box(text); };
  p.ask_ok_cancel = [](const std::string &title, const std::string &text) {
    return ask_ok_cancel(title, text);
  };
  p.ask_yes_no = [](const std::string &text) { return ask_yes_no(text); };
  p.message_box_open = [] { return message_box_open(); };
  p.open_path = [](const std::string &path) { open_with_system(path); };
  p.open_folder = [](const std::string &path) { open_with_system(path); };
  p.open_with = [](const std::string &path) { open_with_dialog(path); };
  p.play_sound = [](const std::string &path) { play_event_sound(path); };
  p.clipboard_text = [] { return QGuiApplication::clipboard()->text().toStdString(); };
  p.set_clipboard = [](const std::string &text) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
  };
  p.scan_file = [](const std::filesystem::path &path, const eng::Settings &s,
                   std::function<void(bool)> done) {
    // The scan blocks until its program ends or the ten-minute limit is reached, so it gets its
    // own thread. Everything it needs is captured by value, because the caller's references may be
    // gone before the detached thread finishes.
    std::thread([path, program = s.virus_program, args = s.virus_args, done = std::move(done)] {
      const auto result = eng::virus_scan_file_and_wait(path, program, args, std::chrono::minutes(10));
      const bool clean = result == eng::ScanResult::Clean;
      // The answer is handed back through the UI queue so that `done` does not run on the scanning
      // thread. Any result other than Clean, not just a detected virus, arrives as false.
      post_to_ui([done, clean] { done(clean); });
    }).detach();
  };
  // The host is the timer's context object, so a pending call is dropped if the host is destroyed
  // first.
  p.run_later = [this](int ms, std::function<void()> fn) { QTimer::singleShot(ms, this, std::move(fn)); };
  p.quit = [] { quit_program(); };
  p.raise_window = [this] { raise(); };
  // The tray's menu and the texts the windows were given in code take a new language here; the windows'
  // own texts follow on their own, the site grabber's written ones at its next step.
  p.apply_language = [this](const std::string &code) {
    if (tray_)
      retranslate_tray_menu(*tray_);
    if (options_)
      options_->controller().language_switched(code);
    if (playlist_)
      playlist_->controller().retranslate();
    if (batch_)
      batch_->controller().retranslate();
    if (scheduler_)
      scheduler_->controller().retranslate();
    if (new_download_)
      new_download_->flow().retranslate();
    if (small_)
      small_->retranslate();
    if (properties_)
      properties_->retranslate();
  };
  // An open Options shows the new theme in its drop-down; message boxes and file choosers take its colours,
  // as the windows' own controls do.
  p.apply_theme = [this](int index) {
    if (options_)
      options_->controller().theme_switched(index);
    // The markup's own theme object, as the window shows it.
    QObject *theme = window_ ? window_->property("theme_colours").value<QObject *>() : nullptr;
    if (!theme)
      return;
    const auto colour = [theme](const char *name) { return theme->property(name).value<QColor>(); };
    const bool dark = theme->property("dark").toBool();
    QPalette palette;
    palette.setColor(QPalette::Window, colour("window_background"));
    palette.setColor(QPalette::Base, colour("field_background"));
    palette.setColor(QPalette::AlternateBase, colour("surface_alt"));
    // Button and Light follow the theme's colours only in dark mode; a light theme uses the two
    // fixed colours instead.
    palette.setColor(QPalette::Button, dark ? colour("surface_alt") : QColor(0xF0, 0xF3, 0xF8));
    palette.setColor(QPalette::Light, dark ? colour("surface_border") : QColor(Qt::white));
    palette.setColor(QPalette::Mid, colour("border"));
    palette.setColor(QPalette::Dark, colour("text_muted"));
    // This form of setColor fills the active, inactive and disabled groups together. The disabled
    // colours therefore have to be set afterwards, or this loop would overwrite them.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      palette.setColor(role, colour("text"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      palette.setColor(QPalette::Disabled, role, colour("text_muted"));
    palette.setColor(QPalette::PlaceholderText, colour("text_muted"));
    palette.setColor(QPalette::Highlight, colour("accent"));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, colour("accent"));
    QApplication::setPalette(palette);
  };
  p.choose_save_path = [](const std::string &folder, const std::string &name) {
    // The scope object lives until the chooser has returned. A cancelled chooser gives an empty
    // string here, as this port has no separate value for "nothing chosen".
    ModalScope scope;
    return QFileDialog::getSaveFileName(nullptr, QString(), QString::fromStdString(folder + "/" + name))
        .toStdString();
  };
  return p;
}

eng::Result<std::unique_ptr<MainWindowHost>> MainWindowHost::create(eng::EngineHandle engine,
                                                                    eng::RuntimeHandle runtime) {
  // The constructor is private, which rules out make_unique. From here on the host owns whatever
  // has been built, so each early return below cleans up through the destructor.
  std::unique_ptr<MainWindowHost> host(new MainWindowHost(engine));
  // Filled in before the controller is constructed, because openers_ is passed to it there.
  host->openers_.check_video_tool_updates = [engine] {
    eng::check_tools_now(engine);
    // The update runs in a worker that holds its own copy of the engine handle, so it does not
    // depend on the host staying alive.
    start_ytdlp_update_worker([engine] { return eng::update_video_downloader(*engine); },
                              [](const std::string &text) { show_message_box(text); });
  };

  ui::apply_ui_defaults();
  set_program_window_icon();
  host->qml_ = std::make_unique<QQmlEngine>();
  ui::prepare_engine(*host->qml_);
  // Constructing the component from a built-in resource starts loading the markup at once, so the
  // UI defaults and the engine's preparation have to come first.
  QQmlComponent component(host->qml_.get(), QUrl(QStringLiteral("qrc:/Yorv/Ui/MainWindow.qml")));
  // The view is given as an initial property so that the markup has it while its bindings are
  // first evaluated. It is a member of the host and is destroyed after the window, so the pointer
  // stays valid for the window's whole life.
  QObject *made =
      ui::create_with_properties(component, {{QStringLiteral("view"), QVariant::fromValue(&host->view_)}});
  auto *window = qobject_cast<QQuickWindow *>(made);
  // The cast gives null both when nothing was created and when the root object is not a window. In
  // the second case the object still has to be deleted; in the first, deleting null does nothing.
  if (!window) {
    delete made;
    return eng::fail("the main window could not be loaded: " + component.errorString().toStdString());
  }
  host->window_ = window;
  host->controller_ =
      std::make_unique<MainController>(host->view_, engine, host->make_ports(), host->openers_);
  // A plain pointer for the callbacks below. Returning the unique_ptr moves ownership but not the
  // object, so the address stays good after create() ends.
  MainWindowHost *self = host.get();
  auto dialogs = NewDownloadWindows::create(engine, *host->qml_, host->controller_->openers(),
                                            [self] { self->controller_->request_refresh(); });
  if (!dialogs)
    return tl::unexpected(dialogs.error());
  host->new_download_ = std::move(*dialogs);
  // The window is hidden first, and the controller then decides whether closing also ends the
  // program. The tray is looked up at the moment of closing, so one set after create() counts too.
  QObject::connect(&host->view_, &MainWindow::close_requested, host.get(), [self] {
    if (self->window_)
      self->window_->hide();
    if (self->controller_->close_requested(self->tray_ != nullptr))
      quit_program();
  });
  // The small dialogs and the progress windows share the main window's desktop ports and folder opener.
  QPointer<MainController> controller(host->controller_.get());
  auto open_download_folder = [controller](const eng::DownloadView &view) {
    if (controller)
      controller->open_download_folder(view);
  };
  const MainPorts desktop = host->make_ports();
  SmallDialogPorts small_ports;
  small_ports.open_path = desktop.open_path;
  small_ports.open_with = desktop.open_with;
  small_ports.open_download_folder = open_download_folder;
  small_ports.set_clipboard = desktop.set_clipboard;
  small_ports.run_later = desktop.run_later;
  host->small_ = std::make_unique<SmallDialogs>(*host->qml_, window, engine, std::move(small_ports),
                                                desktop.show_message);
  host->small_->fill(host->controller_->openers());
  ListPorts list_ports;
  list_ports.shown_ids = [controller] {
    return controller ? controller->view_ids() : std::vector<std::uint64_t>{};
  };
  // Zero is accepted as an id here and only negative values mean no current row: -1 gives no
  // value, 0 gives 0 and 7 gives 7.
  list_ports.current_id = [self]() -> std::optional<std::uint64_t> {
    const qint64 id = self->view_.current_row();
    return id >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(id)) : std::nullopt;
  };
  list_ports.sidebar_key = [self] { return self->view_.sidebar_key().toStdString(); };
  list_ports.filter_text = [self] { return self->view_.filter_text().toStdString(); };
  // The sidebar key is written before the refresh so that the refresh already runs with "all"
  // selected.
  list_ports.show_all = [self, controller] {
    self->view_.write_sidebar_key(QStringLiteral("all"));
    if (controller)
      controller->refresh();
  };
  list_ports.select_only = [controller](std::uint64_t id) {
    if (!controller)
      return;
    controller->change_selection(static_cast<qint64>(id), false, false);
    controller->refresh();
  };
  list_ports.settings_stored = [controller] {
    if (controller)
      controller->load_settings();
  };
  list_ports.report = desktop.show_message;
  CategoryPorts category_ports;
  category_ports.choose_folder = []() -> std::optional<std::string> {
    ModalScope modal;
    const QString folder = QFileDialog::getExistingDirectory(nullptr, QString(), QString());
    if (folder.isEmpty())
      return std::nullopt;
    return folder.toStdString();
  };
  category_ports.refresh = [controller] {
    if (controller)
      controller->refresh();
  };
  FilePropertiesPorts file_ports;
  file_ports.choose_save_path = [](const std::string &folder,
                                   const std::string &name) -> std::optional<std::string> {
    ModalScope modal;
    // With an empty folder the chooser starts from the bare name: "a.zip" stays "a.zip" and does
    // not become "/a.zip" in the root directory. With "/tmp" it becomes "/tmp/a.zip".
    const QString start = QString::fromStdString(folder.empty() ? name : folder + "/" + name);
    const QString path = QFileDialog::getSaveFileName(nullptr, QString(), start);
    if (path.isEmpty())
      return std::nullopt;
    return path.toStdString();
  };
  // The path is absolute and there: the opener takes it as a local file.
  file_ports.open_file = [](const std::filesystem::path &path) { open_with_system(path.string()); };
  // Copied here because category_ports is moved from in the call below; taken after that, the
  // callback could be empty.
  file_ports.refresh = category_ports.refresh;
  file_ports.show_message = desktop.show_message;
  host->properties_ = std::make_unique<PropertiesDialogs>(*host->qml_, window, engine, std::move(list_ports),
                                                          std::move(category_ports), std::move(file_ports));
  host->properties_->fill(host->controller_->openers());
  BatchPorts batch_ports;
  // Unlike the current row, a queue id must be above zero: both -1 and 0 give no value, while 3
  // gives 3.
  batch_ports.selected_queue_id = [self]() -> std::optional<std::uint64_t> {
    const qint64 id = self->view_.selected_queue_id();
    return id > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(id)) : std::nullopt;
  };
  batch_ports.clipboard_text = desktop.clipboard_text;
  // This port returns a plain string, so cancelling shows up as an empty string and not as a
  // missing value. The grabber's and scheduler's folder choosers behave the same way.
  batch_ports.choose_folder = [](const std::string &start) {
    ModalScope scope;
    return QFileDialog::getExistingDirectory(nullptr, QString(), QString::fromStdString(start)).toStdString();
  };
  auto show_in_sidebar = [self](const std::string &key) {
    self->view_.write_sidebar_key(QString::fromStdString(key));
  };
  batch_ports.write_sidebar_key = show_in_sidebar;
  batch_ports.request_refresh = [controller] {
    if (controller)
      controller->request_refresh();
  };
  host->batch_ = std::make_unique<BatchWindows>(*host->qml_, window, engine, std::move(batch_ports));
  host->batch_->fill(host->controller_->openers());
  PlaylistPorts playlist_ports;
  playlist_ports.list = playlist_lister(resolve_time_limit);
  playlist_ports.clipboard_text = desktop.clipboard_text;
  playlist_ports.choose_folder = [] {
    ModalScope scope;
    return QFileDialog::getExistingDirectory(nullptr).toStdString();
  };
  playlist_ports.write_sidebar_key = show_in_sidebar;
  playlist_ports.request_refresh = [controller] {
    if (controller)
      controller->request_refresh();
  };
  host->playlist_ = std::make_unique<PlaylistWindows>(*host->qml_, window, engine, std::move(playlist_ports));
  host->playlist_->fill(host->controller_->openers());
  GrabberPorts grabber_ports;
  grabber_ports.choose_folder = [](const std::string &start) {
    ModalScope scope;
    return QFileDialog::getExistingDirectory(nullptr, QString(), QString::fromStdString(start)).toStdString();
  };
  grabber_ports.write_sidebar_key = show_in_sidebar;
  grabber_ports.request_refresh = [controller] {
    if (controller)
      controller->request_refresh();
  };
  grabber_ports.run_later = desktop.run_later;
  // The runtime handle is moved into the grabber, its only user here, so it must not be used
  // further down. The engine handle is copied each time because later groups need it too.
  host->grabber_ = std::make_unique<SiteGrabberWindows>(*host->qml_, window, engine, std::move(runtime),
                                                        std::move(grabber_ports));
  host->grabber_->fill(host->controller_->openers());
  SchedulerPorts scheduler_ports;
  scheduler_ports.ask_yes_no = desktop.ask_yes_no;
  scheduler_ports.show_message = desktop.show_message;
  scheduler_ports.choose_folder = [](const std::string &start) {
    ModalScope scope;
    return QFileDialog::getExistingDirectory(nullptr, QString(), QString::fromStdString(start)).toStdString();
  };
  // The scheduler always gets a queue: when the sidebar has none selected, queue 1 stands in. An
  // id of 0 or -1 gives 1, and 4 gives 4.
  scheduler_ports.sidebar_queue = [self]() -> std::uint64_t {
    const qint64 id = self->view_.selected_queue_id();
    return id > 0 ? static_cast<std::uint64_t>(id) : 1;
  };
  scheduler_ports.sidebar_key = [self] { return self->view_.sidebar_key().toStdString(); };
  scheduler_ports.write_sidebar_key = show_in_sidebar;
  scheduler_ports.request_refresh = [controller] {
    if (controller)
      controller->request_refresh();
  };
  host->scheduler_ =
      std::make_unique<SchedulerWindows>(*host->qml_, window, engine, std::move(scheduler_ports));
  host->scheduler_->fill(host->controller_->openers());
  OptionsPorts options_ports;
  options_ports.autostart_enabled = [] { return autostart_enabled(); };
  options_ports.set_autostart = [](bool on) { return set_autostart(on); };
  options_ports.settings_stored = [controller] {
    if (controller)
      controller->load_settings();
  };
  options_ports.show_message = desktop.show_message;
  options_ports.choose_folder = [](const std::string &start) -> std::optional<std::string> {
    ModalScope scope;
    const QString folder =
        QFileDialog::getExistingDirectory(nullptr, QString(), QString::fromStdString(start));
    return folder.isEmpty() ? std::nullopt : std::optional<std::string>(folder.toStdString());
  };
  options_ports.choose_program = []() -> std::optional<std::string> {
    ModalScope scope;
    // A chooser object is used instead of the static helper because the entry filter has to be
    // set: files must be executable, while all directories stay listed so that the user can move
    // through them. Rejecting the dialog or choosing nothing gives no value.
    QFileDialog chooser;
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDotAndDotDot);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
      return std::nullopt;
    return chooser.selectedFiles().front().toStdString();
  };
  options_ports.choose_sound = [](const std::string &start) -> std::optional<std::string> {
    ModalScope scope;
    // The filter's label is translated on each call, so it follows a language change made while
    // the program runs. The patterns in brackets are what the chooser matches and are kept out of
    // the translation.
    const QString file = QFileDialog::getOpenFileName(nullptr, QString(), QString::fromStdString(start),
                                                      QString::fromStdString(yorv::app::tr("Sounds")) +
                                                          " (*.wav *.oga *.ogg *.flac *.mp3)");
    return file.isEmpty() ? std::nullopt : std::optional<std::string>(file.toStdString());
  };
  options_ports.play_sound = desktop.play_sound;
  // The opener is looked up when the button is used, not copied now, and an empty one is skipped
  // because calling an empty std::function throws.
  options_ports.open_browser_extension = [self] {
    if (self->controller_->openers().browser_extension)
      self->controller_->openers().browser_extension();
  };
  host->options_ = std::make_unique<OptionsWindows>(*host->qml_, window, engine, std::move(options_ports));
  host->options_->fill(host->controller_->openers());
  host->progress_ = make_program_progress_windows(
      engine, host->qml_.get(), open_download_folder,
      [controller] {
        if (controller)
          controller->refresh();
      },
      host.get());
  // Added by hand once progress_ is set, since these two openers go straight to it; the other
  // groups are given the table through fill().
  host->controller_->openers().progress_window = [self](std::uint64_t id) { self->progress_->open(id); };
  host->controller_->openers().show_progress_window = [self](std::uint64_t id) { self->progress_->show(id); };
  // Left until the window groups exist, so that anything the settings set off through the ports
  // can reach them.
  host->controller_->load_settings();
  // Within the screen's free area, cut to it where it is larger, now and from each showing on.
  keep_within_screen(window);
  fit_to_screen_when_shown(window);
  // Once the first frame is painted, the heap that reading the list and building the window freed goes
  // back to the system (well under a millisecond). On this thread: where another allocator replaced malloc,
  // this call sets glibc's up, and done from a pool thread that would upset the arena's count of threads
  // when the pool thread ends.
  auto first_frame = std::make_shared<QMetaObject::Connection>();
  *first_frame = QObject::connect(
      window, &QQuickWindow::frameSwapped, host.get(),
      [first_frame] {
        QObject::disconnect(*first_frame);
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
      },
      Qt::QueuedConnection);
  return host;
}

void MainWindowHost::discard_probe_download() {
  if (new_download_)
    new_download_->flow().discard_probe_download();
}

// Does nothing once the program is quitting, so a late request cannot bring the window back. A
// window manager may ignore a plain raise, so the window is also kept on top for a short time, and
// a timer then lifts that.
void MainWindowHost::raise() {
  if (!window_ || quitting())
    return;
  window_->show();
  // Only the minimised bit is masked out; another state in the same set, such as maximised, is
  // passed back unchanged.
  window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
  window_->raise();
  window_->requestActivate();
  view_.write_stay_on_top(true);
  if (small_)
    small_->raise_shown();
  QPointer<MainWindowHost> self(this);
  // The flag has to be cleared before the progress windows are raised, otherwise the main window
  // would still be held above them.
  QTimer::singleShot(keep_on_top_ms, this, [self] {
    if (!self)
      return;
    self->view_.write_stay_on_top(false);
    // The progress windows come back over the main window once it no longer stays on top.
    if (self->progress_)
      self->progress_->raise_shown();
  });
}

// Inside the loop, `continue` means a window does not matter and `return` means the raise is
// called off. The main window is raised only if the loop gets through all windows without finding
// one in use.
void MainWindowHost::raise_again_at_start() {
  for (QWindow *other : QGuiApplication::topLevelWindows()) {
    if (other == window_.data() || !other->isVisible())
      continue;
    const Qt::WindowType type = other->type();
    // An open menu of ours: the person is at work in the window already, and a raise would cover it.
    if (type == Qt::Popup && qobject_cast<QQuickWindow *>(other))
      return;
    // Tips and the tray icon's own window are not windows a person types into.
    if ((type != Qt::Window && type != Qt::Dialog) ||
        other->flags().testAnyFlags(Qt::BypassWindowManagerHint | Qt::X11BypassWindowManagerHint))
      continue;
    // A visible ordinary window or dialog other than the main one: it keeps the focus, and the
    // main window stays where it is.
    return;
  }
  raise();
}

// Runs on the UI thread, as it touches windows and actions. Progress and crawl are updated before
// the commands are handled, so what a command changes in them shows at a later poll.
void MainWindowHost::poll_tray(TrayChannel &commands) {
  if (progress_)
    progress_->poll();
  if (grabber_)
    grabber_->poll();
  // The engine's setting decides, and the menu's tick is made to match it. This comes before the
  // commands, so after a toggle below the tick is checked against the new setting at the next
  // poll.
  if (tray_ && tray_->speed_limiter) {
    const bool on = eng::engine_settings(*engine_).speed_limit_on;
    if (tray_->speed_limiter->isChecked() != on)
      tray_->speed_limiter->setChecked(on);
  }
  // A reference to the live table, so openers are used as they stand now. Each is tested before
  // the call because an entry may be empty.
  DialogOpeners &opened = controller_->openers();
  for (const auto command : commands.drain()) {
    switch (command) {
    case TrayCommand::AddNewDownload:
      raise();
      if (opened.new_download)
        opened.new_download({}, {}, nullptr);
      break;
    case TrayCommand::ResumeAll:
      eng::resume_all(engine_);
      break;
    case TrayCommand::StopAll:
      eng::pause_all(*engine_);
      break;
    case TrayCommand::SpeedLimiter: {
      // Works on a copy of the settings; nothing takes effect until the copy is handed back to the
      // engine below.
      auto s = eng::engine_settings(*engine_);
      s.speed_limit_on = !s.speed_limit_on;
      // A limit of zero is replaced with 500, so switching on never leaves a limit of zero. Off
      // with 0 becomes on with 500, and the next toggle gives off with 500; off with 200 becomes
      // on with 200.
      if (s.speed_limit_kb == 0)
        s.speed_limit_kb = 500;
      if (auto saved = eng::engine_set_settings(engine_, s); !saved) {
        const std::string text =
            tr_fmt("The settings could not be saved:\n\n{}", eng::message_chain(saved.error()));
        std::fprintf(stderr, "%s\n", text.c_str());
        show_message_box(text);
      }
      // Reached after a failed save as well, so the window is refreshed in both cases.
      controller_->refresh();
      break;
    }
    case TrayCommand::Scheduler:
      if (opened.scheduler)
        opened.scheduler(std::nullopt);
      break;
    case TrayCommand::Options:
      if (opened.options)
        opened.options(0);
      break;
    case TrayCommand::About:
      if (opened.about)
        opened.about();
      break;
    case TrayCommand::Exit:
      quit_program();
      break;
    // Any command without a case of its own just brings the main window forward.
    default:
      raise();
      break;
    }
  }
}

} // namespace yorv::app
