#pragma once
// The File Properties dialog: the facts of one download, with its place on disk, address, referer,
// description and server login editable. Its view object, and the controller that fills it from the download
// and stores the edits on OK.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QString>

#include "dialog_view.h"
#include "manager.h"

namespace yorv::app {

class FilePropertiesDialog : public DialogView {
  Q_OBJECT
  Q_PROPERTY(QString file_name READ file_name WRITE write_file_name NOTIFY file_name_changed)
  Q_PROPERTY(QString file_kind READ file_kind WRITE write_file_kind NOTIFY file_kind_changed)
  Q_PROPERTY(
      QString file_extension READ file_extension WRITE write_file_extension NOTIFY file_extension_changed)
  Q_PROPERTY(QString type_text READ type_text WRITE write_type_text NOTIFY type_text_changed)
  Q_PROPERTY(QString status_text READ status_text WRITE write_status_text NOTIFY status_text_changed)
  Q_PROPERTY(QString size_text READ size_text WRITE write_size_text NOTIFY size_text_changed)
  Q_PROPERTY(
      QString date_added_text READ date_added_text WRITE write_date_added_text NOTIFY date_added_text_changed)
  Q_PROPERTY(QString last_try_text READ last_try_text WRITE write_last_try_text NOTIFY last_try_text_changed)
  Q_PROPERTY(QString result_text READ result_text WRITE write_result_text NOTIFY result_text_changed)
  Q_PROPERTY(bool is_complete READ is_complete WRITE write_is_complete NOTIFY is_complete_changed)
  Q_PROPERTY(QString save_path READ save_path WRITE write_save_path NOTIFY save_path_changed)
  Q_PROPERTY(QString address READ address WRITE write_address NOTIFY address_changed)
  Q_PROPERTY(QString referer READ referer WRITE write_referer NOTIFY referer_changed)
  Q_PROPERTY(QString description READ description WRITE write_description NOTIFY description_changed)
  Q_PROPERTY(bool use_login READ use_login WRITE write_use_login NOTIFY use_login_changed)
  Q_PROPERTY(QString login_user READ login_user WRITE write_login_user NOTIFY login_user_changed)
  Q_PROPERTY(
      QString login_password READ login_password WRITE write_login_password NOTIFY login_password_changed)
  Q_PROPERTY(QString error_text READ error_text WRITE write_error_text NOTIFY error_text_changed)
  Q_PROPERTY(bool busy READ busy WRITE write_busy NOTIFY busy_changed)
  YORV_DIALOG_VIEW_PROPERTY(QString, file_name);
  YORV_DIALOG_VIEW_PROPERTY(QString, file_kind) = QStringLiteral("general");
  YORV_DIALOG_VIEW_PROPERTY(QString, file_extension);
  YORV_DIALOG_VIEW_PROPERTY(QString, type_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, status_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, size_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, date_added_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, last_try_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, result_text);
  YORV_DIALOG_VIEW_PROPERTY(bool, is_complete) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, save_path);
  YORV_DIALOG_VIEW_PROPERTY(QString, address);
  YORV_DIALOG_VIEW_PROPERTY(QString, referer);
  YORV_DIALOG_VIEW_PROPERTY(QString, description);
  YORV_DIALOG_VIEW_PROPERTY(bool, use_login) = false;
  YORV_DIALOG_VIEW_PROPERTY(QString, login_user);
  YORV_DIALOG_VIEW_PROPERTY(QString, login_password);
  YORV_DIALOG_VIEW_PROPERTY(QString, error_text);
  // The download's files are being moved to the new place: OK waits for the result.
  YORV_DIALOG_VIEW_PROPERTY(bool, busy) = false;

public:
  using DialogView::DialogView;

signals:
  void file_name_changed();
  void file_kind_changed();
  void file_extension_changed();
  void type_text_changed();
  void status_text_changed();
  void size_text_changed();
  void date_added_text_changed();
  void last_try_text_changed();
  void result_text_changed();
  void is_complete_changed();
  void save_path_changed();
  void address_changed();
  void referer_changed();
  void description_changed();
  void use_login_changed();
  void login_user_changed();
  void login_password_changed();
  void error_text_changed();
  void busy_changed();
  void browse_clicked();
  void open_clicked();
  void ok_clicked();
  void cancel_clicked();
};

// The texts of the dialog's information rows for one download.
// "Downloading (42.5%)": the status word, with the share done while downloading or paused with a known size.
std::string properties_status_text(const engine::DownloadView &view);
// "1.50 MB (1,572,864 bytes)", or "Unknown".
std::string properties_size_text(const std::optional<std::uint64_t> &size);
// The extension after the last dot in upper case; empty when the name has no dot or it is first or last.
std::string file_extension_upper(const std::string &file_name);

struct FilePropertiesPorts {
  // The system's save-file chooser starting in `folder` (empty: its own choice) with `name` filled in;
  // empty when cancelled.
  std::function<std::optional<std::string>(const std::string &folder, const std::string &name)>
      choose_save_path;
  // Opens an existing local file with its default program.
  std::function<void(const std::filesystem::path &)> open_file;
  // The download was changed: the main window shows it.
  std::function<void()> refresh;
  // A message box: the failure of a move whose dialog shows another fill by then.
  std::function<void(const std::string &)> show_message;
};

class FilePropertiesController {
public:
  FilePropertiesController(FilePropertiesDialog &view, engine::EngineHandle engine,
                           FilePropertiesPorts ports);
  // Fills the dialog from the download and shows it; an unknown id shows nothing.
  void open(std::uint64_t id);
  // While shown, the facts (status, size, dates, result) follow the download; the edited fields stay.
  void reload();
  // The texts it wrote (the type line, the facts, the error line), again in the language now in use.
  void retranslate();

private:
  void write_type(const engine::DownloadView &v);
  void write_facts(const engine::DownloadView &v);
  // The error line from its text's maker (none: empty), kept so that a change of language writes it again.
  void show_error(std::function<std::string()> text);
  void ok();
  // The result of the move that OK started, on the UI thread.
  void placed(std::uint64_t serial, const engine::Status &result);
  void refused_place(const std::string &why);
  void browse();
  void open_file();

  FilePropertiesDialog &view_;
  engine::EngineHandle engine_;
  FilePropertiesPorts ports_;
  std::optional<std::uint64_t> id_;
  // The move whose result the dialog waits for; a new fill of the dialog waits for none.
  std::uint64_t placing_ = 0;
  // Gone with the controller: a move's result that comes later touches nothing.
  std::shared_ptr<int> life_ = std::make_shared<int>(0);
  std::function<std::string()> error_;
};

} // namespace yorv::app
