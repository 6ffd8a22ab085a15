#pragma once

// Row records of the UI's lists. Texts are QStrings: a copy shares the characters (atomic
// reference count) and never copies them, so records can be handed to other threads too.

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>

namespace yorv::ui {

// One row of the main window's download list.
struct DownloadRowData {
  QString added;
  QString category;
  QString desc;
  QString eta;
  QString file_type;
  QString date;
  QString name;
  QString parent;
  QString queue;
  QString referer;
  QString saveto;
  QString size;
  QString speed;
  QString status;
  QString torrent;
  int id = 0;
  float progress = 0.0f;
  int state = 0; // 0 queued, 1 connecting/downloading/assembling, 2 paused, 3 completed, 4 failed
  bool selected = false;

  static QList<QByteArray> role_names();
  QVariant field(int index) const;
};

// One found link of the site grabber, also one video of the playlist dialog.
struct GrabbedLinkRowData {
  bool checked = false;
  QString ext;
  QString kind;
  QString name;
  QString link_text;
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
struct ConnectionRowData {
  QString downloaded;
  QString status;
  QString number;
  double end_fraction = 0.0;
  double start_fraction = 0.0;
  bool active = false;

  static QList<QByteArray> role_names();
  QVariant field(int index) const;
};

// One queue of the scheduler window's list.
struct QueueRowData {
  QString name;
  int pending = 0;
  int id = 0;
  bool running = false;

  static QList<QByteArray> role_names();
  QVariant field(int index) const;
};

// One browser tile of the browser-extension dialog.
struct BrowserRowData {
  QString note;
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
bool operator==(const ConnectionRowData &a, const ConnectionRowData &b);
bool operator==(const QueueRowData &a, const QueueRowData &b);
bool operator==(const BrowserRowData &a, const BrowserRowData &b);

} // namespace yorv::ui
