#include "list_commands.h"

#include <QFileDialog>
#include <QString>

#include "i18n.h"
#include "list_files.h"
#include "add_ops.h"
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
  if (format == ListFormat::Plain)
    return engine::export_plain_list_text(engine::list_download_addresses(engine));
  std::vector<engine::ListFileEntry> entries;
  for (const auto &v : engine::list_download_views(engine)) {
    engine::ListFileEntry e;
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

ImportOutcome import_list_from_file(const engine::EngineHandle &engine, const std::filesystem::path &path) {
  auto entries = engine::read_list_file(path);
  if (!entries)
    return {tr_fmt("Could not read the file: {}", engine::message_chain(entries.error())), false, 0};
  if (entries->empty())
    return {tr("No download addresses were found in this file."), false, 0};
  std::size_t added = 0;
  for (auto &e : *entries) {
    // Checked before each add, so an address named twice in the file is added once.
    if (engine::find_download_by_url(*engine, e.url))
      continue;
    engine::NewDownloadRequest r;
    r.url = e.url;
    r.headers.referer = e.referer;
    r.headers.cookies = e.cookie;
    r.headers.user_agent = e.user_agent;
    if (e.filename && !e.filename->empty())
      r.file_name = e.filename;
    r.description = e.description;
    r.start = false;
    engine::add_downloads(engine, std::move(r));
    ++added;
  }
  return {
      tr_fmt(
          "{} download(s) were added to the main download queue.\nStart them with Start Queue, or one by one "
          "with Resume.",
          added),
      true, added};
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
                      std::function<void()> refresh, std::function<void(const std::string &)> show) {
  run_job_and_post<ImportOutcome>(
      [engine, path = std::move(path)] { return import_list_from_file(engine, path); },
      [refresh = std::move(refresh), show = std::move(show)](ImportOutcome outcome) {
        if (refresh && outcome.entries_read)
          refresh();
        if (show)
          show(outcome.message);
      });
}

namespace {
QString dialog_filter(const ListDialogInfo &info) {
  return QString::fromStdString(info.filter_name + " (*." + info.extension + ")");
}
} // namespace

void export_download_list(const engine::EngineHandle &engine, std::string_view format,
                          const std::function<void(const std::string &)> &show) {
  const ListFormat f = list_format_from(format);
  const auto info = list_dialog_info(f);
  const QString path = QFileDialog::getSaveFileName(
      nullptr, QString(), QString::fromStdString(info.default_name), dialog_filter(info));
  if (path.isEmpty())
    return;
  start_export_job(engine, f, path.toStdString(), show);
}

void import_download_list(const engine::EngineHandle &engine, std::string_view format,
                          const std::function<void()> &refresh,
                          const std::function<void(const std::string &)> &show) {
  const auto info = list_dialog_info(list_format_from(format));
  const QString path = QFileDialog::getOpenFileName(nullptr, QString(), QString(), dialog_filter(info));
  if (path.isEmpty())
    return;
  start_import_job(engine, path.toStdString(), refresh, show);
}

} // namespace yorv::app
