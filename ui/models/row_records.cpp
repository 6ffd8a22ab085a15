/*
 * Gives each row record its role names, its values by index and its equality. A list model
 * publishes name i as role Qt::UserRole + i and hands i back to field(), so both must keep the
 * same order. Equality decides which rows a refresh rewrites and reports, so a field missing from
 * a comparison would leave its changes unseen.
 */
#include "row_records.h"

namespace yorv::ui {

// The position here is the index for field(): "eta" at 3 is role Qt::UserRole + 3 and returns
// through case 3. A name added in the middle shifts all later cases.
QList<QByteArray> DownloadRowData::role_names() {
  // `id` and `parent` are taken by QML; the roles carry the renamed forms.
  return {"added", "category",    "description",  "eta",    "row_id",  "kind",    "last_try",
          "name",  "parent_page", "progress",     "q",      "referer", "save_to", "selected",
          "size",  "speed",       "status_class", "status", "torrent"};
}

QVariant DownloadRowData::field(int index) const {
  switch (index) {
  case 0:
    return added;
  case 1:
    return category;
  case 2:
    return description;
  case 3:
    return eta;
  case 4:
    return id;
  case 5:
    return kind;
  case 6:
    return last_try;
  case 7:
    return name;
  case 8:
    return parent;
  case 9:
    return progress;
  case 10:
    return q;
  case 11:
    return referer;
  case 12:
    return save_to;
  case 13:
    return selected;
  case 14:
    return size;
  case 15:
    return speed;
  case 16:
    return status_class;
  case 17:
    return status;
  case 18:
    return torrent;
  // data() subtracts Qt::UserRole, so a standard role such as Qt::DisplayRole arrives as a
  // negative index and gets an invalid variant.
  default:
    return {};
  }
}

// Without an id these rows are matched by position, so a link inserted at the top rewrites the
// later rows that now differ.
QList<QByteArray> GrabbedLinkRowData::role_names() {
  return {"checked", "ext", "kind", "name", "text", "url"};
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
    return text;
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

QList<QByteArray> ConnectionRow::role_names() {
  // The end comes before the start here; reordering only one of the two lists would swap the
  // fractions silently, as both are doubles.
  return {"downloaded_text", "state_text", "number_text", "end_fraction",
          "start_fraction",  "active",     "speed_text"};
}

QVariant ConnectionRow::field(int index) const {
  switch (index) {
  case 0:
    return downloaded_text;
  case 1:
    return state_text;
  case 2:
    return number_text;
  case 3:
    return end_fraction;
  case 4:
    return start_fraction;
  case 5:
    return active;
  case 6:
    return speed_text;
  default:
    return {};
  }
}

QList<QByteArray> QueueListRow::role_names() {
  return {"name", "count", "row_id", "running"};
}

QVariant QueueListRow::field(int index) const {
  switch (index) {
  case 0:
    return name;
  case 1:
    return count;
  case 2:
    return id;
  case 3:
    return running;
  default:
    return {};
  }
}

QList<QByteArray> BrowserRowData::role_names() {
  return {"hint", "name", "brand_color", "installed"};
}

QVariant BrowserRowData::field(int index) const {
  switch (index) {
  case 0:
    return hint;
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

// Covers all nineteen fields. A NaN progress makes a row unequal even to itself, so each refresh
// reports it as changed.
bool download_row_data_equals(const DownloadRowData &a, const DownloadRowData &b) {
  // Cheap fields first; QString compares lengths before characters.
  return a.id == b.id && a.progress == b.progress && a.selected == b.selected &&
         a.status_class == b.status_class && a.added == b.added && a.category == b.category &&
         a.description == b.description && a.eta == b.eta && a.kind == b.kind && a.last_try == b.last_try &&
         a.name == b.name && a.parent == b.parent && a.q == b.q && a.referer == b.referer &&
         a.save_to == b.save_to && a.size == b.size && a.speed == b.speed && a.status == b.status &&
         a.torrent == b.torrent;
}

// The copied QStrings share their characters with `row` until one side is modified.
DownloadRowData download_row_data_clone(const DownloadRowData &row) {
  return row;
}

bool grabbed_link_row_equals(const GrabbedLinkRowData &a, const GrabbedLinkRowData &b) {
  return a.checked == b.checked && a.ext == b.ext && a.kind == b.kind && a.name == b.name &&
         a.text == b.text && a.url == b.url;
}

bool operator==(const DataTableRowData &a, const DataTableRowData &b) {
  return a.text1 == b.text1 && a.text2 == b.text2 && a.text3 == b.text3;
}

bool operator==(const ConnectionRow &a, const ConnectionRow &b) {
  return a.active == b.active && a.end_fraction == b.end_fraction && a.start_fraction == b.start_fraction &&
         a.downloaded_text == b.downloaded_text && a.state_text == b.state_text &&
         a.number_text == b.number_text && a.speed_text == b.speed_text;
}

// Equal ids are not enough: a queue whose count alone changed must compare unequal to be redrawn.
bool operator==(const QueueListRow &a, const QueueListRow &b) {
  return a.count == b.count && a.id == b.id && a.running == b.running && a.name == b.name;
}

// QColor equality includes the colour spec, so one shade held as RGB and as HSV counts as
// different.
bool operator==(const BrowserRowData &a, const BrowserRowData &b) {
  return a.installed == b.installed && a.color == b.color && a.hint == b.hint && a.name == b.name;
}

} // namespace yorv::ui
