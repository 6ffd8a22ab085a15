#pragma once

// Row records of the UI's lists. Texts are QStrings: a copy shares the characters (atomic
// reference count) and never copies them, so records can be handed to other threads too.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

namespace yorv::ui {

// One row of the main window's download list, fields in the window's order.
struct DownloadRowData {
  QString added;
  QString category;
  QString description;
  QString eta;
  qint64 id = 0; // the download's id: the model tells rows apart by it
  QString kind;  // file-kind key of the row's icon
  QString last_try;
  QString name;
  QString parent;
  float progress = 0.0f;
  QString q;
  QString referer;
  QString save_to;
  bool selected = false;
  QString size;
  QString speed;
  int status_class = 0; // 0 queued, 1 connecting/downloading/assembling, 2 paused, 3 completed, 4 failed
  QString status;
  QString torrent;

  static QList<QByteArray> role_names();
  QVariant field(int index) const;
};

// One found link of the site grabber, also one video of the playlist dialog.
struct GrabbedLinkRowData {
  bool checked = false;
  QString ext;
  QString kind;
  QString name;
  QString text; // the link's text in the page (for a video: its number)
  QString url;

  static QList<QByteArray> role_names();
  QVariant field(int index) const;
};

// One row of the shared data table: one text per column.
struct DataTableRowData {
  QString text1;
  QString text2;
  QString text3;

  static QList<QByteArray> role_names();
  QVariant field(int index) const;
};

// One connection of a download in the progress window.
struct ConnectionRow {
  QString downloaded_text;
  QString state_text;
  QString number_text;
  double end_fraction = 0.0;
  double start_fraction = 0.0;
  bool active = false;
  QString speed_text; // the connection's speed while it receives, else empty

  static QList<QByteArray> role_names();
  QVariant field(int index) const;
};

// One queue of the scheduler window's list.
struct QueueListRow {
  QString name;
  int count = 0;        // downloads of the queue that are not completed
  qint64 id = 0;        // the queue's id: the model tells rows apart by it
  bool running = false; // some download of the queue runs or waits to run

  static QList<QByteArray> role_names();
  QVariant field(int index) const;
};

// One browser tile of the browser-extension dialog.
struct BrowserRowData {
  QString hint;
  QString name;
  QColor color;
  bool installed = false;

  static QList<QByteArray> role_names();
  QVariant field(int index) const;
};

// Exact equality: texts byte for byte, the progress fraction numerically (NaN equals nothing).
bool download_row_data_equals(const DownloadRowData &a, const DownloadRowData &b);
DownloadRowData download_row_data_clone(const DownloadRowData &row);
bool grabbed_link_row_equals(const GrabbedLinkRowData &a, const GrabbedLinkRowData &b);

inline bool operator==(const DownloadRowData &a, const DownloadRowData &b) {
  return download_row_data_equals(a, b);
}
inline bool operator==(const GrabbedLinkRowData &a, const GrabbedLinkRowData &b) {
  return grabbed_link_row_equals(a, b);
}
bool operator==(const DataTableRowData &a, const DataTableRowData &b);
bool operator==(const ConnectionRow &a, const ConnectionRow &b);
bool operator==(const QueueListRow &a, const QueueListRow &b);
bool operator==(const BrowserRowData &a, const BrowserRowData &b);

} // namespace yorv::ui
