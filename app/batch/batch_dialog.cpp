/*
 * Drives the batch download dialog: the view's signals call the controller, which reads the fields
 * back from the view and turns them into download requests. The addresses come either from pasted
 * links or from an expanded pattern, and both ways meet in the same emptiness and size checks.
 * Accepted batches go to the engine on a worker, while progress and completion are posted back to
 * refresh the main window. Error texts are kept as functions, so they can be produced again after
 * a language change.
 */
#include "batch_dialog.h"

#include <chrono>

#include <QPointer>

#include "i18n.h"
#include "queue_ops.h"
#include "settings_ops.h"
#include "workers.h"

namespace yorv::app {

namespace eng = yorv::engine;

namespace {

QString q(const std::string &s) {
  return QString::fromStdString(s);
}

std::string s(const QString &text) {
  return text.toStdString();
}

} // namespace

// The output keeps the order of the addresses, and queue, folder, login and start are the same for
// the whole batch. An empty folder leaves the request's folder at its default.
std::vector<eng::NewDownloadRequest>
batch_requests(const std::vector<std::string> &addresses, std::uint64_t queue, const std::string &folder,
               const std::optional<std::pair<std::string, std::string>> &login, bool start) {
  std::vector<eng::NewDownloadRequest> out;
  out.reserve(addresses.size());
  for (const auto &address : addresses) {
    eng::NewDownloadRequest r;
    r.url = address;
    r.queue = queue;
    if (!folder.empty())
      r.folder = std::filesystem::path(folder);
    r.headers.auth = login;
    r.start = start;
    out.push_back(std::move(r));
  }
  return out;
}

// The view is the context of each connection, so Qt drops them when it is destroyed. The lambdas
// capture the controller itself, which therefore has to live as long as the view can send signals.
BatchController::BatchController(BatchDownloadDialog &view, eng::EngineHandle engine, BatchPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)) {
  QObject::connect(&view_, &BatchDownloadDialog::preview_requested, &view_, [this] { preview(); });
  QObject::connect(&view_, &BatchDownloadDialog::add_clicked, &view_, [this] { add(); });
  QObject::connect(&view_, &BatchDownloadDialog::paste_clicked, &view_, [this] { paste(); });
  QObject::connect(&view_, &BatchDownloadDialog::choose_folder_clicked, &view_, [this] { choose_folder(); });
  QObject::connect(&view_, &BatchDownloadDialog::cancel_clicked, &view_,
                   [this] { view_.write_shown(false); });
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { view_.write_shown(false); });
}

void BatchController::open(const std::string &text) {
  const eng::Settings settings = eng::engine_settings(*engine_);
  QStringList names;
  for (const auto &queue : settings.queues)
    names.push_back(q(queue.name));
  // Queue 1 is the fallback both when the port is not set and when it reports no selection.
  const std::uint64_t selected =
      ports_.selected_queue_id ? ports_.selected_queue_id().value_or(1) : std::uint64_t{1};
  // Stays at the first entry when no queue has the selected id.
  int index = 0;
  for (std::size_t i = 0; i < settings.queues.size(); ++i)
    if (settings.queues[i].id == selected)
      index = static_cast<int>(i);
  view_.write_queue_names(names);
  view_.write_queue_index(index);
  QStringList links;
  for (const auto &link : parse_pasted_links(text))
    links.push_back(q(link));
  view_.write_links_text(links.join(QLatin1Char('\n')));
  view_.write_current_tab(0);
  view_.write_save_folder({});
  show_error({});
  view_.write_preview_text({});
  view_.write_start_now(true);
  view_.write_shown(true);
  view_.request_raise();
}

BatchPattern BatchController::pattern() const {
  BatchPattern p;
  p.address = s(view_.pattern_text());
  p.from = s(view_.range_from());
  p.to = s(view_.range_to());
  p.letters = view_.use_letters();
  p.width = view_.wildcard_size();
  return p;
}

void BatchController::preview() {
  // Only the three addresses shown are built, on every keystroke.
  const auto result = batch_pattern_run(pattern());
  if (const auto *message = std::get_if<std::string>(&result))
    view_.write_preview_text(q(*message));
  else
    view_.write_preview_text(q(batch_preview_text(std::get<BatchRun>(result))));
}

// The maker is stored before it is called, and an empty one clears the line.
void BatchController::show_error(std::function<std::string()> text) {
  error_ = std::move(text);
  view_.write_error_text(error_ ? q(error_()) : QString());
}

void BatchController::retranslate() {
  // The stored maker is moved out into the parameter and back into the member, so the error
  // survives the call and only its text is made anew.
  show_error(std::move(error_));
  // The preview is built from the fields as they are; an empty one stays empty until the next edit.
  if (!view_.preview_text().isEmpty())
    preview();
}

void BatchController::add() {
  std::vector<std::string> addresses;
  std::optional<std::pair<std::string, std::string>> login;
  // Tab 1 holds the pattern fields; any other index is read as the list of links, which takes no
  // login.
  if (view_.current_tab() == 1) {
    const BatchPattern p = pattern();
    const auto run = batch_pattern_run(p);
    if (std::holds_alternative<std::string>(run)) {
      // The pattern is captured by value, so the message made after a language change still
      // belongs to the pattern that was refused, even if the fields were edited since.
      show_error([p] { return std::get<std::string>(batch_pattern_run(p)); });
      return;
    }
    // Checked before the expansion, so that a huge range is refused without building its addresses
    // in memory.
    if (std::get<BatchRun>(run).text_bytes > max_batch_text_bytes) {
      show_error(batch_too_long_text);
      return;
    }
    addresses = std::get<std::vector<std::string>>(expand_batch_pattern(p));
    // A login needs a user name: a password alone is ignored. The name is trimmed, while the
    // password is kept exactly as typed, since spaces may belong to it.
    const QString user = view_.login_user().trimmed();
    if (!user.isEmpty())
      login = std::pair{s(user), s(view_.login_password())};
  } else {
    addresses = parse_pasted_links(s(view_.links_text()));
  }
  if (addresses.empty()) {
    show_error([] { return tr("No valid http:// or https:// links"); });
    return;
  }
  // Sums the addresses themselves, which also covers pasted links, not measured until now. A total
  // equal to the limit still passes.
  std::uint64_t bytes = 0;
  for (const auto &address : addresses)
    bytes += address.size();
  if (bytes > max_batch_text_bytes) {
    show_error(batch_too_long_text);
    return;
  }
  const eng::Settings settings = eng::engine_settings(*engine_);
  // A negative index, meaning no choice, counts as the first entry. An index past the end of the
  // settings just read falls back to queue 1: with two queues, index 2 gives id 1.
  const int index = std::max(0, view_.queue_index());
  const std::uint64_t queue = static_cast<std::size_t>(index) < settings.queues.size()
                                  ? settings.queues[static_cast<std::size_t>(index)].id
                                  : std::uint64_t{1};
  const bool start = view_.start_now();
  auto requests = batch_requests(addresses, queue, s(view_.save_folder().trimmed()), login, start);
  view_.write_shown(false);

  // Many addresses go in on a worker in one pass; the list follows a few times a second meanwhile.
  QPointer<BatchDownloadDialog> alive(&view_);
  // The port is copied so that the progress function, which runs on the worker, does not reach
  // into the controller.
  auto refresh = ports_.request_refresh;
  auto progress = [alive, refresh, last = std::chrono::steady_clock::time_point{}](
                      std::size_t done, std::size_t total) mutable {
    const auto now = std::chrono::steady_clock::now();
    // Refreshes are at least 250 ms apart: after one at 0 ms, steps at 100 and 200 ms are skipped
    // and one at 250 ms passes. The last step is left out because the completion function
    // refreshes anyway.
    if (done >= total || now - last < std::chrono::milliseconds(250))
      return;
    last = now;
    // The pointer is tested inside the posted function, when it runs, because the dialog may be
    // destroyed between posting and running.
    post_to_ui([alive, refresh] {
      if (alive && refresh)
        refresh();
    });
  };
  run_job_and_post<bool>(
      [engine = engine_, requests = std::move(requests), progress = std::move(progress), queue,
       start]() mutable {
        // The queue is started only after the whole list has been handed over. The value returned
        // just marks the end of the job.
        eng::add_download_list(engine, std::move(requests), false, progress);
        if (start)
          eng::start_queue(engine, queue);
        return true;
      },
      [this, alive, queue](bool) {
        // Tested before the first use of a member: a destroyed view is taken to mean that the
        // controller may be gone too.
        if (!alive)
          return;
        if (ports_.write_sidebar_key)
          ports_.write_sidebar_key("queue:" + std::to_string(queue));
        if (ports_.request_refresh)
          ports_.request_refresh();
      });
}

void BatchController::paste() {
  if (!ports_.clipboard_text)
    return;
  const QString pasted = q(ports_.clipboard_text()).trimmed();
  if (pasted.isEmpty())
    return;
  // The pasted text goes on a line of its own after what is already there: "a" and "b" become two
  // lines, and no blank line appears when the text already ends in a line break.
  QString text = view_.links_text();
  if (!text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
    text += QLatin1Char('\n');
  view_.write_links_text(text + pasted);
}

void BatchController::choose_folder() {
  if (!ports_.choose_folder)
    return;
  // The picker starts at the general download folder, not at one chosen earlier in the dialog. An
  // empty result leaves the folder field as it was.
  const auto settings = eng::engine_settings(*engine_);
  const std::string chosen = ports_.choose_folder(settings.download_dir.string());
  if (!chosen.empty())
    view_.write_save_folder(q(chosen));
}

} // namespace yorv::app
