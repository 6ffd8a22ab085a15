/*
 * Keeps a map from download id to an entry with the view object, the window over it and the state
 * for its connection speeds. The engine's current picture of a download goes through fill() into
 * the view, on opening and again at each poll(), while clicks travel back to the engine through
 * the handlers that wire() connects. Closing takes two steps: close() marks and hides the entry,
 * and remove() destroys it afterwards. In between the entry is still in the map, so code that
 * looks one up has to check its closing mark.
 */
#include "progress_windows.h"

#include <algorithm>
#include <cstdio>

#include <QThread>

#include "after_done_table.h"
#include "download_texts.h"
#include "i18n.h"
#include "keep_on_top.h"
#include "settings_ops.h"
#include "state_ops.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

// Drops "user:password@" from every address in the text.
std::string without_logins(std::string text) {
  for (size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
    const size_t host = at + 3;
    size_t end = host;
    while (end < text.size() && text[end] != '/' && text[end] != '?' && text[end] != '#' &&
           text[end] != ' ' && text[end] != '\n' && text[end] != '\t')
      ++end;
    const size_t last_at = text.rfind('@', end == host ? host : end - 1);
    if (last_at != std::string::npos && last_at >= host && last_at < end)
      text.erase(host, last_at + 1 - host);
  }
  return text;
}

} // namespace

std::string error_report(const eng::DownloadView &view) {
  const std::string error =
      view.error && !view.error->empty() ? *view.error : std::string("No error details were provided.");
  const FailureCategory category = error_category(error);
  return fmt::format("Yorv Download error\n{}\n{}\n\nFile: {}\nURL: {}\nSave path: {}\n\nDetails:\n{}",
                     category.cause, category.advice, view.file_name, without_logins(view.url),
                     view.path.string(), without_logins(error));
}

// The constructing thread is taken for the UI thread. Handlers that read a window back do nothing
// on any other thread, so the object has to be created there.
ProgressWindows::ProgressWindows(eng::EngineHandle engine, ProgressPorts ports, QObject *parent)
    : QObject(parent), engine_(std::move(engine)), ports_(std::move(ports)),
      ui_thread_(QThread::currentThread()) {}

ProgressWindows::~ProgressWindows() {
  // Each window goes before the view object it binds to.
  for (auto &[id, entry] : windows_)
    entry->window.reset();
  windows_.clear();
}

std::chrono::steady_clock::time_point ProgressWindows::now() const {
  return ports_.now ? ports_.now() : std::chrono::steady_clock::now();
}

ProgressWindow *ProgressWindows::view_of(std::uint64_t id) const {
  auto it = windows_.find(id);
  return it == windows_.end() || it->second->closing ? nullptr : it->second->view.get();
}

// The ids are a copy, which lets poll() close windows while it walks them; sorting gives a fixed
// order that the unordered map does not.
std::vector<std::uint64_t> ProgressWindows::open_ids() const {
  std::vector<std::uint64_t> ids;
  for (const auto &[id, entry] : windows_)
    if (!entry->closing)
      ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  return ids;
}

// The speeds object lives in the entry and is updated at each fill, so readings of different
// downloads never mix. The view gets a pointer to a local result, valid only during the call.
void ProgressWindows::fill(Entry &entry, const eng::DownloadView &view) {
  const auto speeds = entry.speeds.update(view.segments, now());
  fill_progress_window(*entry.view, view, &speeds);
}

void ProgressWindows::open(std::uint64_t id) {
  const auto view = eng::get_download_view(*engine_, id);
  if (!view)
    return;
  if (auto it = windows_.find(id); it != windows_.end()) {
    if (!it->second->closing) {
      fill(*it->second, *view);
      if (it->second->window)
        it->second->window->show();
      return;
    }
    // A window on its way out is not brought back: a new one takes its place.
    it->second->window.reset();
    windows_.erase(it);
  }

  auto entry = std::make_unique<Entry>();
  entry->view = std::make_unique<ProgressWindow>();
  ProgressWindow &w = *entry->view;
  const eng::Settings settings = eng::engine_settings(*engine_);
  // These starting values are written before wire(), so none of the handlers here can take them
  // for a change made by the user and send it to the engine.
  w.write_speed_limit_on(view->speed_limit_kb.has_value());
  w.write_speed_limit_kbps(initial_speed_limit_kbps(*view));
  w.write_on_complete_action(menu_index_of(view->on_complete));
  w.write_show_complete_dialog(settings.show_complete_dialog);
  w.write_force_shutdown(settings.force_shutdown);
  wire(w, id);
  fill(*entry, *view);
  if (!ports_.make_window)
    return;
  entry->window = ports_.make_window(w);
  // The entry is not in the map yet, so a window that could not be made leaves nothing behind.
  if (!entry->window)
    return;
  entry->window->show();
  w.write_keep_on_top(true);
  // The window may be closed before the timer fires; the QPointer is null by then and the closure
  // does nothing.
  QPointer<ProgressWindow> weak(&w);
  if (ports_.run_later)
    ports_.run_later(keep_on_top_ms, [weak, thread = ui_thread_] {
      if (weak && QThread::currentThread() == thread)
        weak->write_keep_on_top(false);
    });
  // Moving the unique_ptr leaves the view where it is, so the window and the handlers stay bound
  // to the same object.
  windows_[id] = std::move(entry);
}

void ProgressWindows::show(std::uint64_t id) {
  const std::uint32_t mode = eng::engine_settings(*engine_).progress_mode;
  if (mode > 1)
    return;
  open(id);
  if (mode == 1) {
    // open() may have made no window, so the entry is looked up again. A window that was already
    // open is minimised too.
    auto it = windows_.find(id);
    if (it != windows_.end() && !it->second->closing && it->second->window)
      it->second->window->minimize();
  }
}

void ProgressWindows::close(std::uint64_t id) {
  auto it = windows_.find(id);
  if (it == windows_.end() || it->second->closing)
    return;
  // Set before hide(), so a close request arriving meanwhile returns at the check above.
  it->second->closing = true;
  if (it->second->window)
    it->second->window->hide();
  // close() also runs inside signals sent by this very view, so with run_later its destruction
  // waits until the handler has returned. The pointer tells entries apart: after close(7) and a
  // quick open(7), the late remove() finds another view under 7 and leaves it alone.
  const ProgressWindow *view = it->second->view.get();
  if (ports_.run_later)
    ports_.run_later(1, [this, id, view] { remove(id, view); });
  else
    remove(id, view);
}

void ProgressWindows::remove(std::uint64_t id, const ProgressWindow *view) {
  auto it = windows_.find(id);
  if (it == windows_.end() || it->second->view.get() != view)
    return;
  // Taken out of the map first, so a lookup made while the window is being destroyed no longer
  // finds it.
  std::unique_ptr<Entry> entry = std::move(it->second);
  windows_.erase(it);
  entry->window.reset();
  entry->view.reset();
}

void ProgressWindows::raise_shown() {
  for (auto &[id, entry] : windows_)
    if (!entry->closing && entry->window)
      entry->window->raise();
}

void ProgressWindows::poll() {
  for (const std::uint64_t id : open_ids()) {
    const auto view = eng::get_download_view(*engine_, id);
    if (!view || view->status == eng::DownloadStatus::Completed) {
      close(id);
      continue;
    }
    auto it = windows_.find(id);
    if (it != windows_.end() && !it->second->closing)
      fill(*it->second, *view);
  }
}

// Both the view and this object end a connection when they go. Most handlers need just the id; the
// two that read controls check usable() first.
void ProgressWindows::wire(ProgressWindow &w, std::uint64_t id) {
  QPointer<ProgressWindow> weak(&w);
  // Handlers that read the window back do nothing once it is gone or off the UI thread.
  auto usable = [weak, thread = ui_thread_] { return weak && QThread::currentThread() == thread; };
  connect(&w, &ProgressWindow::cancel_clicked, this, [this, id] {
    eng::pause_download(*engine_, id);
    close(id);
  });
  connect(&w, &ProgressWindow::close_clicked, this, [this, id] { close(id); });
  connect(&w, &ProgressWindow::close_requested, this, [this, id] { close(id); });
  connect(&w, &ProgressWindow::pause_clicked, this, [this, id] { eng::pause_download(*engine_, id); });
  connect(&w, &ProgressWindow::resume_clicked, this, [this, id] { eng::resume_download(engine_, id); });
  connect(&w, &ProgressWindow::retry_clicked, this, [this, id] {
    eng::resume_download(engine_, id);
    if (ports_.refresh_main_window)
      ports_.refresh_main_window();
  });
  connect(&w, &ProgressWindow::open_folder_clicked, this, [this, id] {
    if (const auto view = eng::get_download_view(*engine_, id); view && ports_.open_download_folder)
      ports_.open_download_folder(*view);
  });
  connect(&w, &ProgressWindow::copy_error_clicked, this, [this, id] {
    const auto view = eng::get_download_view(*engine_, id);
    if (!view || !ports_.set_clipboard)
      return;
    // A value here means failure: it is the reason, and an empty result is success.
    const auto failure = ports_.set_clipboard(error_report(*view));
    if (!ports_.show_message)
      return;
    if (failure)
      ports_.show_message(tr_fmt("Could not copy the error details:\n\n{}", *failure));
    else
      ports_.show_message(app::tr("Error details copied to the clipboard."));
  });
  connect(&w, &ProgressWindow::limit_changed, this, [this, id, weak, usable] {
    if (!usable())
      return;
    // Raised to at least 1 before the cast: 0 becomes 1, and -5 becomes 1 instead of a huge
    // unsigned number.
    const int kb = std::max(weak->speed_limit_kbps(), 1);
    eng::set_download_speed_limit(*engine_, id, weak->speed_limit_on(), static_cast<std::uint64_t>(kb));
  });
  connect(&w, &ProgressWindow::completion_changed, this, [this, id, weak, usable] {
    if (!usable())
      return;
    eng::set_on_complete_action(*engine_, id, after_done_from_menu(weak->on_complete_action()));
    // The action above belongs to this download, but the two check boxes are program settings.
    // They are read afresh so that other settings keep their current values, and saved only when
    // one of the two differs.
    eng::Settings s = eng::engine_settings(*engine_);
    if (s.show_complete_dialog == weak->show_complete_dialog() && s.force_shutdown == weak->force_shutdown())
      return;
    s.show_complete_dialog = weak->show_complete_dialog();
    s.force_shutdown = weak->force_shutdown();
    if (auto saved = eng::engine_set_settings(engine_, s); !saved) {
      const std::string text =
          tr_fmt("The settings could not be saved:\n\n{}", eng::message_chain(saved.error()));
      std::fprintf(stderr, "%s\n", text.c_str());
      if (ports_.show_message)
        ports_.show_message(text);
    }
  });
}

} // namespace yorv::app
