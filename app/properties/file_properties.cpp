/*
 * Shows the properties of one download and applies the edits on OK. open() fills the whole dialog,
 * while reload() and retranslate() rewrite texts that the user does not type, so input in progress
 * survives them. ok() checks the path, stores the address, login and description, and then, if the
 * path changed, starts a job whose result comes back to placed(). The counter placing_ links a
 * result to the fill it belongs to: open() and each started move raise it, so an older result is
 * recognised as outdated.
 */
#include "file_properties.h"

#include <fmt/format.h>

#include "download_texts.h"
#include "finish_ops.h"
#include "i18n.h"
#include "size_text.h"
#include "state_ops.h"
#include "text_util.h"
#include "workers.h"

namespace yorv::app {

namespace eng = yorv::engine;
namespace fs = std::filesystem;

namespace {

QString q(const std::string &s) {
  return QString::fromStdString(s);
}

std::string trimmed(const QString &text) {
  return text.trimmed().toStdString();
}

} // namespace

std::string properties_status_text(const eng::DownloadView &v) {
  std::string text = tr(status_word(v.status));
  // A percentage needs a known total above zero; a progress of 0.4256 is shown as " (42.6%)".
  const bool sized = v.total_size && *v.total_size > 0;
  if (sized && (v.status == eng::DownloadStatus::Downloading || v.status == eng::DownloadStatus::Paused))
    text += fmt::format(" ({:.1f}%)", static_cast<double>(download_progress(v)) * 100.0);
  return text;
}

std::string properties_size_text(const std::optional<std::uint64_t> &size) {
  if (!size)
    return tr("Unknown");
  return tr_fmt("{} ({} bytes)", eng::format_size(*size), std::to_string(*size));
}

// Gives "GZ" for "a.tar.gz", and nothing for ".profile" or "name.", where the dot is first or
// last. Only ASCII letters are raised, so the bytes of other UTF-8 characters stay intact.
std::string file_extension_upper(const std::string &file_name) {
  const size_t dot = file_name.rfind('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == file_name.size())
    return {};
  std::string ext = file_name.substr(dot + 1);
  for (char &c : ext)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  return ext;
}

FilePropertiesController::FilePropertiesController(FilePropertiesDialog &view, eng::EngineHandle engine,
                                                   FilePropertiesPorts ports)
    : view_(view), engine_(std::move(engine)), ports_(std::move(ports)) {
  QObject::connect(&view_, &FilePropertiesDialog::ok_clicked, &view_, [this] { ok(); });
  // Cancelling or closing only hides the dialog; a move that is already running goes on and still
  // reports to placed().
  QObject::connect(&view_, &FilePropertiesDialog::cancel_clicked, &view_,
                   [this] { view_.write_shown(false); });
  QObject::connect(&view_, &DialogView::close_requested, &view_, [this] { view_.write_shown(false); });
  QObject::connect(&view_, &FilePropertiesDialog::browse_clicked, &view_, [this] { browse(); });
  QObject::connect(&view_, &FilePropertiesDialog::open_clicked, &view_, [this] { open_file(); });
}

void FilePropertiesController::open(std::uint64_t id) {
  const auto found = eng::get_download_view(*engine_, id);
  if (!found)
    return;
  const eng::DownloadView &v = *found;
  id_ = id;
  const std::string ext = file_extension_upper(v.file_name);

  view_.write_file_name(q(v.file_name));
  view_.write_file_kind(q(complete_icon_kind(v.file_name, v.kind)));
  view_.write_file_extension(q(ext));
  write_type(v);
  write_facts(v);
  view_.write_save_path(q(v.path.string()));
  view_.write_address(q(v.url));
  view_.write_referer(q(v.headers.referer.value_or(std::string())));
  view_.write_description(q(v.description.value_or(std::string())));
  view_.write_use_login(v.headers.auth.has_value());
  view_.write_login_user(v.headers.auth ? q(v.headers.auth->first) : QString());
  view_.write_login_password(v.headers.auth ? q(v.headers.auth->second) : QString());
  show_error({});
  // A move that an earlier OK started goes on; its result no longer speaks for this fill.
  ++placing_;
  // placed() does not touch the busy mark for an outdated result, so it has to be cleared here;
  // otherwise ok() would refuse this new fill for good.
  view_.write_busy(false);
  view_.write_shown(true);
  view_.request_raise();
}

// Kept apart from write_facts() because the text depends on the name, category and language, which
// reload() does not follow. Without an extension the category stands alone.
void FilePropertiesController::write_type(const eng::DownloadView &v) {
  const std::string ext = file_extension_upper(v.file_name);
  const std::string category = tr(v.category.empty() ? std::string("General") : v.category);
  view_.write_type_text(q(ext.empty() ? category : tr_fmt("{} file  ·  {}", ext, category)));
}

void FilePropertiesController::show_error(std::function<std::string()> text) {
  error_ = std::move(text);
  view_.write_error_text(error_ ? q(error_()) : QString());
}

void FilePropertiesController::retranslate() {
  show_error(std::move(error_));
  if (!id_ || !view_.shown())
    return;
  if (const auto found = eng::get_download_view(*engine_, *id_)) {
    write_type(*found);
    write_facts(*found);
  }
}

// Writes none of the fields that ok() reads back, which is what makes it fit for refreshing while
// the user types.
void FilePropertiesController::write_facts(const eng::DownloadView &v) {
  const bool complete = v.status == eng::DownloadStatus::Completed;
  view_.write_status_text(q(properties_status_text(v)));
  view_.write_is_complete(complete);
  view_.write_size_text(q(properties_size_text(v.total_size)));
  view_.write_date_added_text(q(format_timestamp(v.added_at)));
  // The finish time first, else the last attempt.
  const auto last = v.finished_at ? v.finished_at : v.last_try;
  view_.write_last_try_text(last ? q(format_timestamp(*last)) : QString());
  // An error goes first, even for a completed download.
  if (v.error)
    view_.write_result_text(q(*v.error));
  else
    view_.write_result_text(complete ? q(tr("The file was downloaded successfully")) : QString());
}

void FilePropertiesController::reload() {
  if (!id_ || !view_.shown())
    return;
  if (const auto found = eng::get_download_view(*engine_, *id_))
    write_facts(*found);
}

// The reason is translated inside the maker, so it follows a later change of language as well.
void FilePropertiesController::refused_place(const std::string &why) {
  show_error([why] { return tr_fmt("Could not change where it is saved: {}", tr(why)); });
}

void FilePropertiesController::ok() {
  // A second OK during a move is ignored, so two moves cannot run from the same fill.
  if (!id_ || view_.busy())
    return;
  const auto found = eng::get_download_view(*engine_, *id_);
  if (!found)
    return;
  const eng::DownloadView &v = *found;
  const bool complete = v.status == eng::DownloadStatus::Completed;

  // Where it goes, checked before anything is stored: a refused OK leaves the download as it was.
  fs::path wanted(trimmed(view_.save_path()));
  // A bare name renames in the download's own folder; any other relative path is refused, never
  // resolved against the program's working folder.
  if (!wanted.empty() && wanted.is_relative()) {
    const std::string text = wanted.string();
    // For a download at /dl/a.zip, "b.zip" becomes /dl/b.zip, while "sub/b.zip" and ".." are
    // refused. Without a parent folder the joined path would still be relative, so that is refused
    // too.
    if (text.find('/') != std::string::npos || text == "." || text == ".." || v.path.parent_path().empty()) {
      refused_place("type a file name, or the full path starting with /");
      return;
    }
    wanted = v.path.parent_path() / wanted;
  }
  // An empty field means no move. The comparison is on the text alone, so "/dl/./a.zip" counts as
  // the same place as "/dl/a.zip".
  const bool moves = !wanted.empty() && wanted.lexically_normal() != v.path.lexically_normal();
  // A path ending in a slash, such as "/dl/new/", has no file name part.
  if (moves && wanted.filename().empty()) {
    refused_place("type a file name");
    return;
  }

  eng::DownloadEdit edit;
  // The address is left out of the edit once the download is complete.
  if (!complete)
    edit.url = trimmed(view_.address());
  edit.referer = trimmed(view_.referer());
  edit.description = trimmed(view_.description());
  // The login is set only when the box is ticked and a user name is given. The password is not
  // trimmed, since spaces can be part of it.
  const std::string user = trimmed(view_.login_user());
  if (view_.use_login() && !user.empty())
    edit.login = std::pair(user, view_.login_password().toStdString());
  // Stored before the move starts: a refusal here means no file is touched, but a move that fails
  // later does not take these edits back.
  if (const auto changed = eng::change_download_url(*engine_, *id_, edit); !changed) {
    show_error([why = eng::message_chain(changed.error())] { return why; });
    return;
  }
  if (!moves) {
    view_.write_shown(false);
    if (ports_.refresh)
      ports_.refresh();
    return;
  }
  // A move to another file system copies the whole file: it runs off the UI thread, and the dialog keeps
  // what was typed until its result comes.
  const std::uint64_t serial = ++placing_;
  show_error({});
  view_.write_busy(true);
  // The result may arrive after this controller is gone, so the callback checks this before it
  // uses the object. The job itself works on copies and needs nothing from the dialog.
  std::weak_ptr<int> alive = life_;
  run_job_and_post<eng::Status>(
      [engine = engine_, id = *id_, complete, wanted]() -> eng::Status {
        // A finished download takes the full path, an unfinished one the folder and the name
        // separately.
        if (complete)
          return eng::move_finished_download(*engine, id, wanted);
        return eng::rename_unfinished_download(*engine, id, wanted.parent_path(), wanted.filename().string());
      },
      [this, alive, serial](eng::Status result) {
        if (!alive.expired())
          placed(serial, result);
      });
}

void FilePropertiesController::placed(std::uint64_t serial, const eng::Status &result) {
  // If OK started move 5 and the dialog was then filled again, placing_ is 6: result 5 must not
  // close the dialog or write its error there.
  if (serial == placing_) {
    view_.write_busy(false);
    if (result) {
      view_.write_shown(false);
    } else {
      refused_place(eng::message_chain(result.error()));
      // Closed while the files moved: the dialog comes back to say why they did not, with what was typed.
      if (!view_.shown()) {
        view_.write_shown(true);
        view_.request_raise();
      }
    }
  } else if (!result && ports_.show_message) {
    // The dialog was filled again meanwhile: the failure is said apart, the new fill stays as it is.
    ports_.show_message(tr_fmt("Could not move the file:\n\n{}", eng::message_chain(result.error())));
  }
  // The list shows the download where it is now, moved or not.
  if (ports_.refresh)
    ports_.refresh();
}

void FilePropertiesController::browse() {
  if (!ports_.choose_save_path)
    return;
  const fs::path now(view_.save_path().toStdString());
  std::error_code ec;
  const fs::path folder = now.parent_path();
  // The picker gets a starting folder only if it exists, but the file name in either case. With
  // the error code, a folder that cannot be read counts as missing instead of throwing.
  const bool folder_exists = !folder.empty() && fs::is_directory(folder, ec);
  if (const auto chosen =
          ports_.choose_save_path(folder_exists ? folder.string() : std::string(), now.filename().string()))
    if (!chosen->empty())
      view_.write_save_path(q(*chosen));
}

void FilePropertiesController::open_file() {
  if (!id_ || !ports_.open_file)
    return;
  // The download's file as it is now, and only when it is there: never anything taken for an address.
  const auto v = eng::get_download_view(*engine_, *id_);
  // The path comes from the engine and not from the field, because a path typed but not yet
  // confirmed has moved nothing.
  if (!v || v->status != eng::DownloadStatus::Completed || !v->path.is_absolute())
    return;
  std::error_code ec;
  if (fs::exists(v->path, ec))
    ports_.open_file(v->path);
}

} // namespace yorv::app
