// The whole life of the process: start-up in order, the event loop, shut-down in order.

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "add_ops.h"
#include "api.h"
#include "app_context.h"
#include "autostart.h"
#include "clipboard_monitor.h"
#include "crypto_dpapi.h"
#include "data_folder.h"
#include "display_loss.h"
#include "i18n.h"
#include "main_window_host.h"
#include "manager.h"
#include "message_boxes.h"
#include "render_loop.h"
#include "runtime.h"
#include "settings.h"
#include "settings_ops.h"
#include "single_instance.h"
#include "state_ops.h"
#include "store.h"
#include "tools_ops.h"
#include "tray.h"
#include "update.h"
#include "version.h"
#include "workers.h"

namespace app = yorv::app;
namespace eng = yorv::engine;

namespace {

// A modal box with the program's title, the information icon and OK.
void show_message_box(const std::string &text) {
  QMessageBox box(QMessageBox::Information, QStringLiteral("Yorv Download"), QString::fromStdString(text),
                  QMessageBox::Ok);
  box.exec();
}

// A message that does not hold the program up: a box of its own, closed by the user.
void show_notice(const std::string &text) {
  auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Yorv Download"),
                              QString::fromStdString(text), QMessageBox::Ok);
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setModal(false);
  box->show();
}

// A settings change that could not be saved is not applied; the user is told why.
void report_settings_failure(const eng::Status &saved) {
  if (saved)
    return;
  const std::string text =
      app::tr_fmt("The settings could not be saved:\n\n{}", eng::message_chain(saved.error()));
  std::fprintf(stderr, "%s\n", text.c_str());
  show_notice(text);
}

// Troubles with the secret key (already on standard error), once each.
void show_secret_key_notice() {
  if (auto notice =
          eng::take_secret_key_notice([](std::string_view form, const std::vector<std::string> &values) {
            return app::tr_fmt_values(form, values);
          }))
    show_notice(*notice);
}

bool ask_yes_no(const std::string &title, const std::string &text) {
  QMessageBox box(QMessageBox::Information, QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No); // a restore is a deliberate choice, never a stray Return
  return box.exec() == QMessageBox::Yes;
}

// Whether a window system can be reached at all (a second copy started without one only forwards).
bool display_available() {
  return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int fail_with(const std::string &text) {
  std::fprintf(stderr, "Error: %s\n", text.c_str());
  return 1;
}

// Engine start with the download-list recovery question.
eng::Result<eng::EngineHandle> start_engine(const eng::RuntimeHandle &runtime,
                                            const std::filesystem::path &data) {
  auto engine = eng::engine_new(runtime, data);
  if (engine)
    return *engine;
  const auto &err = engine.error();
  if (!err.recovery)
    return eng::fail(err.error);
  const auto &r = *err.recovery;
  const std::string details = app::tr_fmt(
      "Primary list: {}\nBackup: {}\nPreserved corrupt file: {}\nPrimary error: {}\nBackup error: {}",
      r.primary_path.string(), r.backup_path.string(), r.corrupt_path.string(), r.primary_error,
      r.backup_error ? *r.backup_error : app::tr("No backup error was reported."));
  if (r.primary_missing) {
    // The list is gone beside a backup with downloads: started empty, the backup would soon be replaced.
    if (!ask_yes_no(app::tr("Download list recovery"),
                    app::tr_fmt("The download list is missing, but a validated backup is available.\n\n{}"
                                "\n\nRestore it now? This requires your confirmation.",
                                details)))
      return eng::fail(app::tr_fmt("Could not start Yorv Download because the saved download list is missing "
                                   "and its backup was not restored.\n\n{}\n\nTo start with an empty list, "
                                   "remove the backup {} first.",
                                   details, r.backup_path.string()));
  } else if (!r.backup_valid ||
             !ask_yes_no(
                 app::tr("Download list recovery"),
                 app::tr_fmt(
                     "The primary download list could not be read, but a validated backup is "
                     "available.\n\n{}\n\nRestore it now? This requires your confirmation. The existing "
                     "primary file will be preserved as the corrupt copy; it will not be overwritten "
                     "silently.",
                     details)))
    return eng::fail(app::tr_fmt(
        "Could not start Yorv Download because the saved download list is damaged.\n\n{}", details));
  if (auto restored = eng::restore_downloads_backup(r.primary_path); !restored)
    return eng::fail(app::tr_fmt("Could not restore the validated download-list backup.\n\n{}\n\n{}", details,
                                 eng::message_chain(restored.error())));
  auto again = eng::engine_new(runtime, data);
  if (!again)
    return eng::fail(app::tr_fmt(
        "The backup restore was attempted, but the app still could not load the download list.\n\n{}\n\n{}",
        details, eng::message_chain(again.error().error)));
  return *again;
}

} // namespace

int main(int argc, char **argv) {
  // Qt takes its own options out of argv, so the command line is read from a copy first.
  const std::vector<std::string> args(argv, argv + argc);
  const bool background = app::has_background_flag(args);

  // Downloads and the local API's connections all need descriptors: as many as the system allows.
  eng::raise_open_file_limit();

  const std::filesystem::path data = eng::data_folder();
  // The data folder holds the list and the settings: private to the user from the start.
  if (auto made = eng::create_private_directories(data); !made)
    std::fprintf(stderr, "could not create %s: %s\n", data.c_str(), made.error().message.c_str());
  const std::uint16_t port = eng::load_settings(data / "settings.json").browser_port;
  const std::optional<std::string> item = app::first_item_argument(args);

  // Single instance: a second copy hands its item over and ends.
  const app::SingleInstance instance = app::acquire_single_instance(data);
  if (!instance.first) {
    const auto outcome = app::hand_over_to_running_copy(port, item);
    if (outcome == app::HandOver::Accepted)
      return 0;
    const std::string message = app::hand_over_message(outcome, app::command_line_item(item).has_value());
    if (display_available()) {
      QApplication qt(argc, argv);
      show_message_box(message);
    } else {
      std::fprintf(stderr, "%s\n", message.c_str());
    }
    return 0;
  }
  std::unique_ptr<app::ApiServer> api;
  if (auto bound = app::ApiServer::bind(port)) {
    api = std::move(*bound);
  } else if (app::forward_to_running_copy(port, item)) {
    return 0; // another copy holds the port and took the item
  }

  eng::RuntimeHandle runtime;
  try {
    runtime = std::make_shared<eng::Runtime>();
  } catch (const std::exception &ex) {
    return fail_with(std::string("could not start the async runtime: ") + ex.what());
  }

  QApplication qt(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName(QStringLiteral("OxelDownload"));
  QApplication::setApplicationVersion(QString::fromLatin1(eng::app_version));
  app::quit_event_loop_on_signals();
  // Before the first Qt Quick window, which fixes the render loop.
  app::choose_render_loop();

  auto started = start_engine(runtime, data);
  if (!started) {
    const std::string text = eng::message_chain(started.error());
    show_message_box(app::tr_fmt("Could not start Yorv Download:\n\n{}", text));
    runtime->shutdown();
    return fail_with(text);
  }
  const eng::EngineHandle engine = *started;
  eng::start_tools_maintenance(engine);

  // The main window, hidden until shown below.
  auto host = app::MainWindowHost::create(engine, runtime);
  if (!host) {
    show_message_box(host.error().message);
    eng::engine_stop(engine);
    runtime->shutdown();
    return fail_with(host.error().message);
  }
  app::MainWindowHost &main_window = **host;

  app::AppContext ctx;
  ctx.runtime = runtime;
  ctx.engine = engine;
  ctx.ui_thread = QThread::currentThread();
  ctx.main_window = {QThread::currentThread(), main_window.window()};
  ctx.tray_commands = app::TrayChannel::create();

  // Language.
  eng::Settings settings = eng::engine_settings(*engine);
  app::set_active_language(app::pick_language(settings.language));

  // First run: start at log-in unless the installer set the copy up.
  if (!settings.autostart_set) {
    if (!app::installed_marker_exists(data))
      app::set_autostart(true);
    settings.autostart_set = true;
    report_settings_failure(eng::engine_set_settings(engine, settings));
  }

  // Started at log-in the panel may come up a moment after the program; a hidden start waits for it.
  if (background)
    app::wait_for_notification_area(std::chrono::seconds(5));
  std::optional<app::TrayRecord> tray = app::build_tray(ctx.tray_commands);
  ctx.tray_exists = tray.has_value();
  main_window.set_tray(tray ? &*tray : nullptr);

  // Self-update: the menu's check, the start-up step after the main window, the pending update at exit.
  app::SelfUpdate updates(
      runtime, [data, engine] { return eng::builtin_update_config(data, eng::engine_http_client(*engine)); },
      {[](const std::string &text) { app::post_to_ui([text] { app::show_message_box(text); }); },
       [](const std::string &title, const std::string &text, std::function<void(bool)> answer) {
         app::post_to_ui([title, text, answer] { answer(app::ask_yes_no_titled(title, text)); });
       },
       [](std::function<void()> fn) { app::post_to_ui(std::move(fn)); }, [] { app::quit_program(); },
       [](const std::string &line) { std::fprintf(stderr, "%s\n", line.c_str()); }});
  main_window.openers().check_for_updates = [&updates] { updates.check_for_updates_clicked(); };
  updates.start();

  // Local API and its 50 ms timer, only with a bound server.
  std::shared_ptr<app::ApiChannel> api_channel;
  if (api) {
    api_channel = app::ApiChannel::create();
    api->start({api_channel, [engine] { return app::api_config_json(eng::engine_settings(*engine)); }});
  }

  // Clipboard, read on the UI thread once a second.
  app::ClipboardMonitor clipboard({[engine] { return eng::engine_settings(*engine).clipboard_monitor; },
                                   nullptr,
                                   [&main_window](const std::string &link) {
                                     if (auto *flow = main_window.new_download())
                                       flow->flow().take_clipboard_link(link);
                                   }});
  clipboard.start();

  app::UiTimers timers;
  timers.start({
                   [&] { main_window.controller().pump_api_requests(api_channel->drain()); },
                   [&] { main_window.poll_tray(*ctx.tray_commands); },
                   [&] {
                     main_window.controller().housekeeping_tick();
                     show_secret_key_notice();
                   },
                   [&] { main_window.small_dialogs().countdown_tick(); },
               },
               api != nullptr);

  // Showing: hidden only in the tray with "--background".
  if (!(background && ctx.tray_exists)) {
    main_window.raise();
    QPointer<app::MainWindowHost> ref(&main_window);
    for (const int ms : {250, 1200})
      QTimer::singleShot(ms, &qt, [ref] {
        if (ref)
          ref->raise_again_at_start();
      });
    // One prompt per start: the extension set-up until it has been shown once, then the tip of the day.
    if (eng::engine_settings(*engine).extension_prompted) {
      QTimer::singleShot(1200, &qt, [ref, engine] {
        const auto now = eng::engine_settings(*engine);
        const auto seconds = static_cast<std::int64_t>(std::time(nullptr));
        if (ref &&
            app::tip_of_the_day_due(now.show_tips, static_cast<std::int64_t>(now.tips_last_shown), seconds))
          ref->small_dialogs().show_tip_at_startup();
      });
    } else {
      QTimer::singleShot(800, &qt, [ref] {
        if (ref)
          ref->small_dialogs().prompt_extension_setup();
      });
    }
  }

  // Command-line item for the list, taken as a second copy would hand it over; after the main window is
  // shown, so that its dialog comes up over it with the keyboard.
  if (const auto own = app::command_line_item(item); own && app::item_accepted(*own))
    if (auto &open = main_window.openers().new_download)
      open(app::item_to_open(*own), {}, nullptr);

  // Until the exit save below, losing the X server ends the program with that save.
  app::save_list_on_display_loss(engine);
  // A signal taken while start-up still ran (a modal question, the wait for the panel) has already
  // asked to quit.
  const int rc = app::quitting() ? 0 : qt.exec();

  // Shut-down.
  timers.stop();
  clipboard.stop();
  updates.stop();
  main_window.discard_probe_download();
  eng::engine_stop(engine);
  eng::save_on_exit(*engine);
  app::display_loss_handled_by_shutdown();
  runtime->shutdown(std::chrono::milliseconds(2000));
  main_window.set_tray(nullptr);
  host->reset();
  if (tray)
    app::destroy_tray(*tray);
  api.reset();
  updates.apply_at_exit();
  return rc == 0 ? 0 : fail_with("the event loop ended with status " + std::to_string(rc));
}
