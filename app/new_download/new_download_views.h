/*
 * Each use of the macro expands into a Q_PROPERTY, a getter, a `write_` method, a change signal
 * and a private field, and the classes are built from such properties plus plain signals. State
 * flows one way through the writers, whose change signals let bound markup follow; user actions
 * come back as signals that mostly carry no data, so a receiver reads the properties. The equality
 * test in the writer also ends the loop when two bound sides write the same value back to each
 * other. The objects take no action of their own and reset nothing between two showings. The macro
 * leaves the access at private, which is why each class reopens `public:` before its constructor.
 */
#pragma once
// The view objects of the four windows through which an address becomes a download: the new-download
// dialog ("Download File Info"), the already-downloaded and duplicate-link questions and the refresh-address
// dialog. Typed properties that notify only on a change, one signal per callback; `shown` is the window's
// visibility as the application sets it, and `raise_requested` brings the shown window to the front.

#include <QObject>
#include <QString>
#include <QStringList>

// One property of a view object: getter, writer that notifies only on a change, and its signal.
#define YORV_VIEW_PROPERTY(type, name, initial)                                                              \
  Q_PROPERTY(type name READ name WRITE write_##name NOTIFY name##_changed)                                   \
public:                                                                                                      \
  type name() const {                                                                                        \
    return name##_;                                                                                          \
  }                                                                                                          \
  void write_##name(const type &value) {                                                                     \
    if (name##_ == value)                                                                                    \
      return;                                                                                                \
    name##_ = value;                                                                                         \
    emit name##_changed();                                                                                   \
  }                                                                                                          \
  Q_SIGNAL void name##_changed();                                                                            \
                                                                                                             \
private:                                                                                                     \
  type name##_ = initial;

namespace yorv::app {

// List defaults stand in an extra pair of parentheses because the preprocessor would otherwise
// split the macro's arguments at the commas between the braces. `category_index` and
// `category_name` are separate fields that start in step (index 0 is "General"); writing one does
// not move the other, so a caller must write both.
class NewDownloadDialog : public QObject {
  Q_OBJECT
  YORV_VIEW_PROPERTY(QString, address, {})
  YORV_VIEW_PROPERTY(QStringList, categories,
                     (QStringList{"General", "Compressed", "Documents", "Music", "Programs", "Video",
                                  "Images"}))
  YORV_VIEW_PROPERTY(int, category_index, 0)
  YORV_VIEW_PROPERTY(QString, category_name, QStringLiteral("General"))
  YORV_VIEW_PROPERTY(QString, save_path, {})
  YORV_VIEW_PROPERTY(bool, remember_path, false)
  YORV_VIEW_PROPERTY(QString, description, {})
  YORV_VIEW_PROPERTY(QString, file_name, {})
  YORV_VIEW_PROPERTY(QString, file_kind, QStringLiteral("general"))
  YORV_VIEW_PROPERTY(QString, size_text, {})
  YORV_VIEW_PROPERTY(QString, status_text, {})
  YORV_VIEW_PROPERTY(bool, status_is_error, false)
  YORV_VIEW_PROPERTY(bool, checking, false)
  YORV_VIEW_PROPERTY(QString, notice_text, {})
  YORV_VIEW_PROPERTY(bool, offer_browser, false)
  YORV_VIEW_PROPERTY(bool, is_torrent, false)
  YORV_VIEW_PROPERTY(int, connections, 32)
  YORV_VIEW_PROPERTY(QStringList, queues, (QStringList{"Main queue"}))
  YORV_VIEW_PROPERTY(int, queue_index, 0)
  YORV_VIEW_PROPERTY(bool, use_auth, false)
  YORV_VIEW_PROPERTY(QString, login_user, {})
  YORV_VIEW_PROPERTY(QString, login_password, {})
  YORV_VIEW_PROPERTY(bool, keep_on_top, false)
  YORV_VIEW_PROPERTY(bool, shown, false)

public:
  // Without a parent the object belongs to whoever declares it, as with the members of
  // NewDownloadWindows; a parent given here would delete it.
  explicit NewDownloadDialog(QObject *parent = nullptr) : QObject(parent) {}

signals:
  // Emitting this does not change `address`; the property moves only when its writer is called.
  void address_edited(const QString &text);
  void check();
  void pick_torrent();
  void category_selected(int index);
  void browse();
  // Carries no values, so path, name, login and the rest must be in the properties before it is
  // emitted.
  void start_download();
  void download_later();
  void cancel();
  void copy_error();
  void open_in_browser();
  // The window's close button.
  void close_requested();
  // Runs from the program to the window, against the direction of the user's signals. It is needed
  // beside `shown` because write_shown(true) on a window whose `shown` is already true returns at
  // the equality test and notifies nobody.
  void raise_requested();
};

// Name and path are independent texts, neither derived from the other, so both need writing before
// the window is shown for another file.
class AlreadyDownloadedDialog : public QObject {
  Q_OBJECT
  YORV_VIEW_PROPERTY(QString, existing_name, {})
  YORV_VIEW_PROPERTY(QString, existing_path, {})
  YORV_VIEW_PROPERTY(bool, keep_on_top, false)
  YORV_VIEW_PROPERTY(bool, shown, false)

public:
  explicit AlreadyDownloadedDialog(QObject *parent = nullptr) : QObject(parent) {}

signals:
  // None of the answers says which file is meant; the receiver has to know it from `existing_path`
  // or its own state.
  void open_existing_file();
  void open_existing_folder();
  void download_again();
  void cancelled();
  void close_requested();
  void raise_requested();
};

// `choice` starts at 1, not 0, and the writer takes any int without a range check. `choice` and
// `remember` keep the last answer until someone writes them again, so a new question needs them
// set anew.
class DuplicateLinkDialog : public QObject {
  Q_OBJECT
  YORV_VIEW_PROPERTY(int, choice, 1)
  YORV_VIEW_PROPERTY(QString, file_name, {})
  YORV_VIEW_PROPERTY(QString, download_status, {})
  YORV_VIEW_PROPERTY(bool, remember, false)
  YORV_VIEW_PROPERTY(bool, keep_on_top, false)
  YORV_VIEW_PROPERTY(bool, shown, false)

public:
  explicit DuplicateLinkDialog(QObject *parent = nullptr) : QObject(parent) {}

signals:
  // Sent without arguments: `choice` and `remember` must hold the final answer when this is
  // emitted.
  void answer();
  void cancel();
  void close_requested();
  void raise_requested();
};

// `waiting` starts true, so a first write_waiting(true) emits nothing; markup has to take the
// initial value from the property and not wait for a signal.
class RefreshAddressDialog : public QObject {
  Q_OBJECT
  YORV_VIEW_PROPERTY(QString, file_name, {})
  YORV_VIEW_PROPERTY(QString, page_address, {})
  YORV_VIEW_PROPERTY(bool, waiting, true)
  // The text of the pasted-address field.
  YORV_VIEW_PROPERTY(QString, address_text, {})
  YORV_VIEW_PROPERTY(bool, keep_on_top, false)
  YORV_VIEW_PROPERTY(bool, shown, false)

public:
  explicit RefreshAddressDialog(QObject *parent = nullptr) : QObject(parent) {}

signals:
  // The pasted text is not passed along, so `address_text` must be up to date before this is
  // emitted.
  void use_address();
  void stop_waiting();
  void open_page();
  void close_requested();
  void raise_requested();
};

} // namespace yorv::app
