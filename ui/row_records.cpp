/*
 * Gives each row record its QML role names, its numbered field access and its equality.
 * role_names() and field() are two halves of one table: the name at position i belongs to case i,
 * so a new field must be added at the same place in both. The list models add Qt::UserRole to a
 * position to form the role and subtract it again on reading. The comparisons decide which rows a
 * refresh rewrites, so a field left out of one would leave old values on screen.
 */
#include "row_records.h"

namespace yorv::ui {

QList<QByteArray> DownloadRowData::role_names() {
  // `id`, `state` and `parent` are taken by QML; the roles carry the renamed forms.
  return {"added",       "category", "desc",     "eta",        "file_type", "date",  "name",
          "parent_page", "queue",    "referer",  "saveto",     "size",      "speed", "status",
          "torrent",     "row_id",   "progress", "state_code", "selected"};
}

// Three fields are published under other names: `parent_page` at 7 reads `parent`, `row_id` at 15
// reads `id` and `state_code` at 17 reads `state`.
QVariant DownloadRowData::field(int index) const {
  switch (index) {
  case 0:
    return added;
  case 1:
    return category;
  case 2:
    return desc;
  case 3:
    return eta;
  case 4:
    return file_type;
  case 5:
    return date;
  case 6:
    return name;
  case 7:
    return parent;
  case 8:
    return queue;
  case 9:
    return referer;
  case 10:
    return saveto;
  case 11:
    return size;
  case 12:
    return speed;
  case 13:
    return status;
  case 14:
    return torrent;
  case 15:
    return id;
  case 16:
    return progress;
  case 17:
    return state;
  case 18:
    return selected;
  // Standard roles end up here too: Qt::DisplayRole is 0, so the model asks for field -256 and
  // gets an invalid QVariant.
  default:
    return {};
  }
}

QList<QByteArray> GrabbedLinkRowData::role_names() {
  return {"checked", "ext", "kind", "name", "link_text", "url"};
}

QVariant GrabbedLinkRowData::field(int index) const {
  switch (index) {
  case 0:
    return checked;
  case 1:
    return ext;
  case 2:
    return kind;
  case 3:
    return name;
  case 4:
    return link_text;
  case 5:
    return url;
  default:
    return {};
  }
}

QList<QByteArray> DataTableRowData::role_names() {
  return {"text1", "text2", "text3"};
}

QVariant DataTableRowData::field(int index) const {
  switch (index) {
  case 0:
    return text1;
  case 1:
    return text2;
  case 2:
    return text3;
  default:
    return {};
  }
}

QList<QByteArray> ConnectionRowData::role_names() {
  return {"downloaded", "status", "number", "end_fraction", "start_fraction", "active"};
}

QVariant ConnectionRowData::field(int index) const {
  switch (index) {
  case 0:
    return downloaded;
  case 1:
    return status;
  case 2:
    return number;
  case 3:
    return end_fraction;
  case 4:
    return start_fraction;
  case 5:
    return active;
  default:
    return {};
  }
}

// `row_id` at position 2 stands for the field `id`, the same renaming as in the download rows.
QList<QByteArray> QueueRowData::role_names() {
  return {"name", "pending", "row_id", "running"};
}

QVariant QueueRowData::field(int index) const {
  switch (index) {
  case 0:
    return name;
  case 1:
    return pending;
  case 2:
    return id;
  case 3:
    return running;
  default:
    return {};
  }
}

// `brand_color` at position 2 delivers the field `color`, as a QColor value inside the QVariant.
QList<QByteArray> BrowserRowData::role_names() {
  return {"note", "name", "brand_color", "installed"};
}

QVariant BrowserRowData::field(int index) const {
  switch (index) {
  case 0:
    return note;
  case 1:
    return name;
  case 2:
    return color;
  case 3:
    return installed;
  default:
    return {};
  }
}

bool download_row_data_equals(const DownloadRowData &a, const DownloadRowData &b) {
  // Cheap fields first; QString compares lengths before characters.
  return a.id == b.id && a.progress == b.progress && a.selected == b.selected && a.state == b.state &&
         a.added == b.added && a.category == b.category && a.desc == b.desc && a.eta == b.eta &&
         a.file_type == b.file_type && a.date == b.date && a.name == b.name && a.parent == b.parent &&
         a.queue == b.queue && a.referer == b.referer && a.saveto == b.saveto && a.size == b.size &&
         a.speed == b.speed && a.status == b.status && a.torrent == b.torrent;
}

// The copy shares its texts with `row` until one side changes them, so cloning costs reference
// counts rather than characters.
DownloadRowData download_row_data_clone(const DownloadRowData &row) {
  return row;
}

// The operator== for these rows in the header forwards here, so set_rows() depends on this
// comparison.
bool grabbed_link_row_equals(const GrabbedLinkRowData &a, const GrabbedLinkRowData &b) {
  return a.checked == b.checked && a.ext == b.ext && a.kind == b.kind && a.name == b.name &&
         a.link_text == b.link_text && a.url == b.url;
}

bool operator==(const DataTableRowData &a, const DataTableRowData &b) {
  return a.text1 == b.text1 && a.text2 == b.text2 && a.text3 == b.text3;
}

// The fractions are compared exactly, without a tolerance: the smallest change makes the row count
// as different, and a NaN makes it differ even from itself.
bool operator==(const ConnectionRowData &a, const ConnectionRowData &b) {
  return a.active == b.active && a.end_fraction == b.end_fraction && a.start_fraction == b.start_fraction &&
         a.downloaded == b.downloaded && a.status == b.status && a.number == b.number;
}

bool operator==(const QueueRowData &a, const QueueRowData &b) {
  return a.pending == b.pending && a.id == b.id && a.running == b.running && a.name == b.name;
}

bool operator==(const BrowserRowData &a, const BrowserRowData &b) {
  return a.installed == b.installed && a.color == b.color && a.note == b.note && a.name == b.name;
}

} // namespace yorv::ui
