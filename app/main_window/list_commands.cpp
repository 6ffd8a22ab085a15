/*
 * Moves the whole download list out to a text file and back in. A command turns the menu's format
 * text into a ListFormat, asks for a path in a file dialog and starts a job; the job does the file
 * work on a worker thread and posts its result to the UI thread. Results travel as values with
 * ready translated text: an export gives a message when it failed, an import gives an
 * ImportOutcome. Imported entries become paused requests that are handed to the engine in one
 * call.
 */
#include "list_commands.h"

#include <algorithm>
#include <chrono>

#include <QFileDialog>
#include <QString>

#include "add_ops.h"
#include "i18n.h"
#include "list_files.h"
#include "workers.h"

namespace yorv::app {

ListFormat list_format_from(std::string_view format) {
  return format == "ef2" ? ListFormat::Block : ListFormat::Plain;
}

ListDialogInfo list_dialog_info(ListFormat format) {
  if (format == ListFormat::Block)
    return {"Download list", "ef2", std::string(engine::default_block_list_name)};
  return {"Text file", "txt", std::string(engine::default_plain_list_name)};
}

std::string export_list_content(engine::Engine &engine, ListFormat format) {
  // The plain format carries addresses alone; referrer, cookies, user agent, name and description
  // survive only in the block format.
  if (format == ListFormat::Plain)
    return engine::export_plain_list_text(engine::list_download_addresses(engine));
  std::vector<engine::ListFileEntry> entries;
  for (const auto &v : engine::list_download_views(engine)) {
    engine::ListFileEntry e;
    // A Dash download that knows its page is written with the page address, one without a page
    // with its own address.
    e.url = v.kind == engine::DownloadKind::Dash && v.page ? *v.page : v.url;
    e.referer = v.headers.referer;
    e.cookie = v.headers.cookies;
    e.user_agent = v.headers.user_agent;
    e.filename = v.file_name;
    e.description = v.description;
    entries.push_back(std::move(e));
  }
  return engine::export_list_text(entries);
}

std::optional<std::string> export_list_to_file(engine::Engine &engine, ListFormat format,
                                               const std::filesystem::path &path) {
  if (auto st = engine::write_list_file(path, export_list_content(engine, format)); !st)
    return tr_fmt("Could not save the list: {}", engine::message_chain(st.error()));
  return std::nullopt;
}

ImportOutcome import_list_from_file(const engine::EngineHandle &engine, const std::filesystem::path &path,
                                    const std::function<void(std::size_t, std::size_t)> &progress) {
  // The reader gets just the path: the format chosen in the menu has no part in reading.
  auto entries = engine::read_list_file(path);
  if (!entries)
    return {tr_fmt("Could not read the file: {}", engine::message_chain(entries.error())), false, 0};
  if (entries->empty())
    return {tr("No download addresses were found in this file."), false, 0};
  std::vector<engine::NewDownloadRequest> requests;
  requests.reserve(entries->size());
  for (auto &e : *entries) {
    engine::NewDownloadRequest r;
    r.url = e.url;
    r.headers.referer = e.referer;
    r.headers.cookies = e.cookie;
    r.headers.user_agent = e.user_agent;
    // An empty name counts as no name, so the request's file name stays unset.
    if (e.filename && !e.filename->empty())
      r.file_name = e.filename;
    r.description = e.description;
    r.start = false;
    requests.push_back(std::move(r));
  }
  // An address already in the list, or named twice in the file, is added once.
  const auto ids = engine::add_download_list(engine, std::move(requests), true, progress);
  // Slots without an id gave no new download: three entries of which one is a repeat count as 2.
  const std::size_t added = static_cast<std::size_t>(
      std::count_if(ids.begin(), ids.end(), [](const auto &id) { return id.has_value(); }));
  return {
      tr_fmt(
          "{} download(s) were added to the main download queue.\nStart them with Start Queue, or one by one "
          "with Resume.",
          added),
      true, added};
}

std::string import_progress_text(std::size_t done, std::size_t total) {
  return tr_fmt("Importing the download list: {} of {} addresses", done, total);
}

void start_export_job(const engine::EngineHandle &engine, ListFormat format, std::filesystem::path path,
                      std::function<void(const std::string &)> show) {
  run_job_and_post<std::optional<std::string>>(
      [engine, format, path = std::move(path)] { return export_list_to_file(*engine, format, path); },
      [show = std::move(show)](std::optional<std::string> failure) {
        if (failure && show)
          show(*failure);
      });
}

void start_import_job(const engine::EngineHandle &engine, std::filesystem::path path,
                      std::function<void()> refresh, std::function<void(const std::string &)> show,
                      std::function<void(const std::string &)> progress) {
  run_job_and_post<ImportOutcome>(
      [engine, path = std::move(path), progress = std::move(progress)] {
        // A long import tells how far it is, at most a few times a second, on the UI thread.
        auto last = std::chrono::steady_clock::now();
        const auto began = last;
        // Stays empty when no progress is wanted, which is also the default of
        // import_list_from_file.
        std::function<void(std::size_t, std::size_t)> step;
        if (progress)
          step = [&, progress](std::size_t done, std::size_t total) {
            const auto now = std::chrono::steady_clock::now();
            // Nothing is told in the first 300 ms, so a short import stays silent. After that
            // texts are at least 250 ms apart, for example at 320 and 570 ms; the last one, with
            // done equal to total, need not wait for the gap.
            if (now - began < std::chrono::milliseconds(300) ||
                (done < total && now - last < std::chrono::milliseconds(250)))
              return;
            last = now;
            // The posted call owns its text and its copy of `progress`, as it may run after this
            // job has returned.
            post_to_ui([progress, text = import_progress_text(done, total)] { progress(text); });
          };
        return import_list_from_file(engine, path, step);
      },
      [refresh = std::move(refresh), show = std::move(show)](ImportOutcome outcome) {
        // The refresh comes first, so the list is up to date when the message appears.
        if (refresh && outcome.entries_read)
          refresh();
        if (show)
          show(outcome.message);
      });
}

namespace {
QString dialog_filter(const ListDialogInfo &info) {
  // "Text file" and "txt" give "Text file (*.txt)"; the extension is therefore kept without a dot.
  return QString::fromStdString(info.filter_name + " (*." + info.extension + ")");
}
} // namespace

void export_download_list(const engine::EngineHandle &engine, std::string_view format,
                          const std::function<void(const std::string &)> &show) {
  const ListFormat f = list_format_from(format);
  const auto info = list_dialog_info(f);
  const QString path = QFileDialog::getSaveFileName(
      nullptr, QString(), QString::fromStdString(info.default_name), dialog_filter(info));
  // An empty path means the dialog was cancelled.
  if (path.isEmpty())
    return;
  start_export_job(engine, f, path.toStdString(), show);
}

void import_download_list(const engine::EngineHandle &engine, std::string_view format,
                          const std::function<void()> &refresh,
                          const std::function<void(const std::string &)> &show,
                          const std::function<void(const std::string &)> &progress) {
  const auto info = list_dialog_info(list_format_from(format));
  const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(), dialog_filter(info));
  if (path.isEmpty())
    return;
  start_import_job(engine, path.toStdString(), refresh, show, progress);
}

} // namespace yorv::app
