#pragma once
// The view objects of the five small windows: the download-complete dialog, the countdown before a power
// action, the browser-extension set-up, the tip of the day and the About window. Each holds what its
// window shows as properties that notify only on change, and one signal per callback; the windows bind to
// them and their controllers work on them alone, so both are tested without a window.

#include <QString>
#include <QVariantList>

#include "dialog_view.h"

namespace yorv::app {

class DownloadCompleteView : public DialogView {
  Q_OBJECT
  Q_PROPERTY(QString file_name READ file_name WRITE write_file_name NOTIFY file_name_changed)
  Q_PROPERTY(QString display_name READ display_name WRITE write_display_name NOTIFY display_name_changed)
  Q_PROPERTY(QString file_kind READ file_kind WRITE write_file_kind NOTIFY file_kind_changed)
  Q_PROPERTY(QString address READ address WRITE write_address NOTIFY address_changed)
  Q_PROPERTY(QString size_text READ size_text WRITE write_size_text NOTIFY size_text_changed)
  Q_PROPERTY(QString saved_as READ saved_as WRITE write_saved_as NOTIFY saved_as_changed)
  Q_PROPERTY(
      bool dont_show_again READ dont_show_again WRITE write_dont_show_again NOTIFY dont_show_again_changed)
  YORV_DIALOG_VIEW_PROPERTY(QString, file_name);
  YORV_DIALOG_VIEW_PROPERTY(QString, display_name);
  YORV_DIALOG_VIEW_PROPERTY(QString, file_kind) = QStringLiteral("general");
  YORV_DIALOG_VIEW_PROPERTY(QString, address);
  YORV_DIALOG_VIEW_PROPERTY(QString, size_text);
  YORV_DIALOG_VIEW_PROPERTY(QString, saved_as);
  YORV_DIALOG_VIEW_PROPERTY(bool, dont_show_again) = false;

public:
  using DialogView::DialogView;

signals:
  void file_name_changed();
  void display_name_changed();
  void file_kind_changed();
  void address_changed();
  void size_text_changed();
  void saved_as_changed();
  void dont_show_again_changed();
  void open_file_clicked();
  void open_with_clicked();
  void open_folder_clicked();
  void close_clicked();
};

class CountdownView : public DialogView {
  Q_OBJECT
  Q_PROPERTY(QString action_text READ action_text WRITE write_action_text NOTIFY action_text_changed)
  Q_PROPERTY(int seconds_left READ seconds_left WRITE write_seconds_left NOTIFY seconds_left_changed)
  Q_PROPERTY(int total_seconds READ total_seconds WRITE write_total_seconds NOTIFY total_seconds_changed)
  YORV_DIALOG_VIEW_PROPERTY(QString, action_text) = QStringLiteral("shut down the computer");
  YORV_DIALOG_VIEW_PROPERTY(int, seconds_left) = 30;
  YORV_DIALOG_VIEW_PROPERTY(int, total_seconds) = 30;

public:
  using DialogView::DialogView;

signals:
  void action_text_changed();
  void seconds_left_changed();
  void total_seconds_changed();
  void now_clicked();
  void stop_clicked();
};

class BrowserExtensionView : public DialogView {
  Q_OBJECT
  // Rows of {hint, name, brand_color, installed}, always five, in the browser table's order.
  Q_PROPERTY(QVariantList browsers READ browsers WRITE write_browsers NOTIFY browsers_changed)
  Q_PROPERTY(QString folder_path READ folder_path WRITE write_folder_path NOTIFY folder_path_changed)
  Q_PROPERTY(QString status_text READ status_text WRITE write_status_text NOTIFY status_text_changed)
  YORV_DIALOG_VIEW_PROPERTY(QVariantList, browsers);
  YORV_DIALOG_VIEW_PROPERTY(QString, folder_path);
  YORV_DIALOG_VIEW_PROPERTY(QString, status_text);

public:
  using DialogView::DialogView;

signals:
  void browsers_changed();
  void folder_path_changed();
  void status_text_changed();
  void browser_clicked(int index);
  void copy_folder_path_clicked();
  void open_folder_clicked();
  void close_clicked();
};

class TipView : public DialogView {
  Q_OBJECT
  Q_PROPERTY(QString tip_text READ tip_text WRITE write_tip_text NOTIFY tip_text_changed)
  Q_PROPERTY(QString tip_counter READ tip_counter WRITE write_tip_counter NOTIFY tip_counter_changed)
  Q_PROPERTY(
      bool show_at_startup READ show_at_startup WRITE write_show_at_startup NOTIFY show_at_startup_changed)
  YORV_DIALOG_VIEW_PROPERTY(QString, tip_text) =
      QStringLiteral("Copy a download link anywhere (Ctrl+C) and Yorv Download offers to download it.");
  YORV_DIALOG_VIEW_PROPERTY(QString, tip_counter) = QStringLiteral("1 / 14");
  YORV_DIALOG_VIEW_PROPERTY(bool, show_at_startup) = true;

public:
  using DialogView::DialogView;

signals:
  void tip_text_changed();
  void tip_counter_changed();
  void show_at_startup_changed();
  void next_tip_clicked();
  void close_clicked();
  void show_at_startup_toggled(bool checked);
};

class AboutView : public DialogView {
  Q_OBJECT
  Q_PROPERTY(QString version READ version WRITE write_version NOTIFY version_changed)
  // The two channel addresses are settings of the build; an empty one hides its button.
  Q_PROPERTY(QString channel_address READ channel_address CONSTANT)
  Q_PROPERTY(QString social_address READ social_address CONSTANT)
  // The toolkit's version for the "made with" line.
  Q_PROPERTY(QString qt_version READ qt_version CONSTANT)
  YORV_DIALOG_VIEW_PROPERTY(QString, version);

public:
  explicit AboutView(QString channel, QString social, QObject *parent = nullptr)
      : DialogView(parent), channel_(std::move(channel)), social_(std::move(social)) {}
  QString channel_address() const { return channel_; }
  QString social_address() const { return social_; }
  QString qt_version() const { return QString::fromLatin1(qVersion()); }

signals:
  void version_changed();
  void open_link(const QString &address);
  void close_clicked();

private:
  QString channel_;
  QString social_;
};

#undef YORV_DIALOG_VIEW_PROPERTY

} // namespace yorv::app
