/*
 * Exposes vectors of row records to QML views. The template holds the rows and asks the record
 * type for role names, field values and equality, so a record type must supply all three. A role
 * number maps back to a field number by subtracting Qt::UserRole, which ties the order of
 * role_names() to the cases of field(). The template changes its rows only in set_rows(), which
 * signals the attached views while it works.
 */
#pragma once

// List models over row records. A refresh hands over the whole new row list; only rows that
// differ are rewritten, rows beyond the old end are inserted and surplus rows removed, so views
// keep their scroll position and delegates.

#include "row_records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace yorv::ui {

// moc cannot process class templates, so the `count` property and its signal live in this plain
// base class.
class RecordListModelBase : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY count_changed)
  QML_ANONYMOUS

public:
  using QAbstractListModel::QAbstractListModel;
  virtual int count() const = 0;
  // The list is flat: a valid parent is a row, and rows have no children.
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }

signals:
  void count_changed();
};

template <class Row> class RecordListModel : public RecordListModelBase {
public:
  using RecordListModelBase::RecordListModelBase;

  int count() const override { return static_cast<int>(rows_.size()); }
  // The reference shows the live rows, so its contents change with the next set_rows().
  const std::vector<Row> &rows() const { return rows_; }

  QVariant data(const QModelIndex &index, int role) const override {
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
      return {};
    return rows_[static_cast<size_t>(index.row())].field(role - Qt::UserRole);
  }

  QHash<int, QByteArray> roleNames() const override {
    QHash<int, QByteArray> names;
    const auto list = Row::role_names();
    for (int i = 0; i < list.size(); ++i)
      names.insert(Qt::UserRole + i, list[i]);
    return names;
  }

  // Replaces the rows; returns how many existing rows were rewritten.
  int set_rows(std::vector<Row> fresh) {
    const size_t old_count = rows_.size();
    const size_t common = std::min(old_count, fresh.size());
    int rewritten = 0;
    size_t run_start = common;
    // Neighbouring rewritten rows are reported as one range; `run_start == common` means no range
    // is open. With five rows of which 1, 2 and 4 differ, dataChanged goes out for 1..2 and then
    // for 4..4, and the result is 3.
    auto flush = [&](size_t end) {
      if (run_start < end)
        emit dataChanged(index(static_cast<int>(run_start)), index(static_cast<int>(end - 1)));
      run_start = common;
    };
    for (size_t i = 0; i < common; ++i) {
      if (rows_[i] == fresh[i]) {
        flush(i);
        continue;
      }
      rows_[i] = std::move(fresh[i]);
      ++rewritten;
      if (run_start == common)
        run_start = i;
    }
    flush(common);
    // Growing from 5 to 8 rows inserts 5..7. `fresh` is not empty in this branch, so its size
    // minus one cannot wrap.
    if (fresh.size() > old_count) {
      beginInsertRows({}, static_cast<int>(old_count), static_cast<int>(fresh.size() - 1));
      for (size_t i = old_count; i < fresh.size(); ++i)
        rows_.push_back(std::move(fresh[i]));
      endInsertRows();
      emit count_changed();
    } else if (fresh.size() < old_count) {
      beginRemoveRows({}, static_cast<int>(fresh.size()), static_cast<int>(old_count - 1));
      rows_.resize(fresh.size());
      endRemoveRows();
      emit count_changed();
    }
    return rewritten;
  }

private:
  std::vector<Row> rows_;
};

class DataTableRowModel : public RecordListModel<DataTableRowData> {
  Q_OBJECT
  QML_ELEMENT
public:
  using RecordListModel::RecordListModel;
  // For markup and tools: each entry a list or a map of up to three texts.
  Q_INVOKABLE void set_texts(const QVariantList &rows);
};

class ConnectionRowModel : public RecordListModel<ConnectionRow> {
  Q_OBJECT
  QML_ELEMENT
public:
  using RecordListModel::RecordListModel;
};

class GrabbedLinkRowModel : public RecordListModel<GrabbedLinkRowData> {
  Q_OBJECT
  QML_ELEMENT
public:
  using RecordListModel::RecordListModel;
};

class QueueListRowModel : public RecordListModel<QueueListRow> {
  Q_OBJECT
  QML_ELEMENT
public:
  using RecordListModel::RecordListModel;
};

class BrowserRowModel : public RecordListModel<BrowserRowData> {
  Q_OBJECT
  QML_ELEMENT
public:
  using RecordListModel::RecordListModel;
};

class DownloadRowModel : public RecordListModel<DownloadRowData> {
  Q_OBJECT
  QML_ELEMENT
public:
  using RecordListModel::RecordListModel;
};

} // namespace yorv::ui
