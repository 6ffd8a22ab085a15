#pragma once

// List models over row records. A refresh hands over the whole new row list; the model works out
// the inserts, removals, moves and changed rows, so views keep their scroll position and
// delegates.

#include "row_records.h"

#include <QAbstractListModel>
#include <QHash>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <concepts>
#include <iterator>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace yorv::ui {

class RecordListModelBase : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY count_changed)
  QML_ANONYMOUS

public:
  using QAbstractListModel::QAbstractListModel;
  virtual int count() const = 0;
  int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }

signals:
  void count_changed();
};

template <class Row> class RecordListModel : public RecordListModelBase {
public:
  using RecordListModelBase::RecordListModelBase;

  int count() const override { return static_cast<int>(rows_.size()); }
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

  // Replaces the rows; returns how many rows that stay were rewritten. Rows that carry an id are
  // matched by it: rows gone are removed, new ones inserted where they stand, rows that changed
  // place are moved, and only rows whose values differ are reported as changed. Rows without an
  // id (or a list whose ids repeat) are matched by position.
  int set_rows(std::vector<Row> fresh) {
    if constexpr (keyed_row<Row>) {
      if (ids_unique(rows_) && ids_unique(fresh))
        return set_rows_by_id(std::move(fresh));
    }
    return set_rows_by_position(std::move(fresh));
  }

  // Adds rows after the last one.
  void append_rows(std::vector<Row> more) {
    if (more.empty())
      return;
    beginInsertRows({}, count(), count() + static_cast<int>(more.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    endInsertRows();
    emit count_changed();
  }

  // Replaces the row at `i` with a row of the same id; reported as changed when its values differ.
  bool set_row_at(size_t i, Row row) {
    if (i >= rows_.size() || rows_[i] == row)
      return false;
    rows_[i] = std::move(row);
    emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    return true;
  }

  // Above this many moves a reorder is announced as one layout change instead of row moves.
  static constexpr size_t move_limit = 64;

private:
  template <class R> static constexpr bool keyed_row = requires(const R &r) {
    { r.id } -> std::convertible_to<qint64>;
  };

public:
  // Puts the rows into the order of `ids`, which must name each row now held once; rows keep their values.
  // False, with nothing changed, when the ids are another set.
  bool reorder_by_ids(const std::vector<qint64> &ids) requires keyed_row<Row> {
    if (ids.size() != rows_.size())
      return false;
    std::vector<std::pair<qint64, size_t>> at; // id, its place in `ids`, by id
    at.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i)
      at.emplace_back(ids[i], i);
    std::sort(at.begin(), at.end());
    if (std::adjacent_find(at.begin(), at.end(),
                           [](const auto &a, const auto &b) { return a.first == b.first; }) != at.end())
      return false;
    std::vector<size_t> rank(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
      const auto found = std::lower_bound(at.begin(), at.end(), std::pair<qint64, size_t>(rows_[i].id, 0));
      if (found == at.end() || found->first != rows_[i].id)
        return false;
      rank[i] = found->second;
    }
    reorder(std::move(rank));
    return true;
  }

private:
  static bool ids_unique(const std::vector<Row> &rows) {
    std::unordered_set<qint64> seen;
    seen.reserve(rows.size());
    for (const Row &row : rows)
      if (!seen.insert(row.id).second)
        return false;
    return true;
  }

  // Reports rows [first, end) as changed, one range per run.
  void emit_changed_runs(const std::vector<bool> &changed) {
    size_t i = 0;
    while (i < changed.size()) {
      if (!changed[i]) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < changed.size() && changed[end])
        ++end;
      emit dataChanged(index(static_cast<int>(i)), index(static_cast<int>(end - 1)));
      i = end;
    }
  }

  int set_rows_by_position(std::vector<Row> fresh) {
    const size_t old_count = rows_.size();
    const size_t common = std::min(old_count, fresh.size());
    std::vector<bool> changed(common, false);
    int rewritten = 0;
    for (size_t i = 0; i < common; ++i) {
      if (rows_[i] == fresh[i])
        continue;
      rows_[i] = std::move(fresh[i]);
      changed[i] = true;
      ++rewritten;
    }
    emit_changed_runs(changed);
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

  int set_rows_by_id(std::vector<Row> fresh) {
    const size_t old_count = rows_.size();
    std::unordered_map<qint64, size_t> fresh_at;
    fresh_at.reserve(fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i)
      fresh_at.emplace(fresh[i].id, i);

    // Rows that are gone, from the end so that the indexes before a run stay valid.
    for (size_t end = rows_.size(); end > 0;) {
      if (fresh_at.count(rows_[end - 1].id)) {
        --end;
        continue;
      }
      size_t first = end - 1;
      while (first > 0 && !fresh_at.count(rows_[first - 1].id))
        --first;
      beginRemoveRows({}, static_cast<int>(first), static_cast<int>(end - 1));
      rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                  rows_.begin() + static_cast<std::ptrdiff_t>(end));
      endRemoveRows();
      end = first;
    }

    // The rows that stay, put into their new order.
    std::vector<size_t> rank(rows_.size());
    std::vector<bool> is_new(fresh.size(), true);
    for (size_t i = 0; i < rows_.size(); ++i) {
      rank[i] = fresh_at.at(rows_[i].id);
      is_new[rank[i]] = false;
    }
    reorder(rank);

    // New rows, each run at the place it takes among the rows before it.
    for (size_t i = 0; i < fresh.size();) {
      if (!is_new[i]) {
        ++i;
        continue;
      }
      size_t end = i;
      while (end < fresh.size() && is_new[end])
        ++end;
      beginInsertRows({}, static_cast<int>(i), static_cast<int>(end - 1));
      rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(i),
                   std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(i)),
                   std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(end)));
      endInsertRows();
      i = end;
    }

    // Rows that stayed and whose values differ.
    std::vector<bool> changed(rows_.size(), false);
    int rewritten = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (is_new[i] || rows_[i] == fresh[i])
        continue;
      rows_[i] = std::move(fresh[i]);
      changed[i] = true;
      ++rewritten;
    }
    emit_changed_runs(changed);
    if (rows_.size() != old_count)
      emit count_changed();
    return rewritten;
  }

  // Sorts rows_ by `rank` (distinct values, one per row). The longest run of rows already in
  // order stays; each other row is moved next to the row it follows, or, past `move_limit`
  // moves, the whole new order is announced as one layout change.
  void reorder(std::vector<size_t> rank) {
    const size_t n = rank.size();
    // Longest increasing subsequence of rank (patience sorting), as a set of kept ranks.
    std::vector<size_t> tails; // tails[k]: position of the smallest tail of a run of length k + 1
    std::vector<size_t> before(n, n);
    for (size_t i = 0; i < n; ++i) {
      auto it = std::lower_bound(tails.begin(), tails.end(), rank[i],
                                 [&](size_t pos, size_t value) { return rank[pos] < value; });
      if (it != tails.begin())
        before[i] = *(it - 1);
      if (it == tails.end())
        tails.push_back(i);
      else
        *it = i;
    }
    if (tails.size() == n)
      return; // already in order

    // The run kept in place is tails.size() long; past the limit the rows are permuted in place, cycle by
    // cycle, as one layout change.
    if (n - tails.size() > move_limit) {
      emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
      // The new row of the row now at i: its rank itself when the ranks are the rows 0 .. n - 1 (a reorder by
      // ids), else its place among the ranks.
      std::vector<size_t> target = rank;
      std::vector<char> taken(n, 0);
      for (size_t i = 0; i < n && !target.empty(); ++i) {
        if (rank[i] >= n || taken[rank[i]])
          target.clear();
        else
          taken[rank[i]] = 1;
      }
      if (target.empty()) {
        std::vector<size_t> by_rank(n);
        for (size_t i = 0; i < n; ++i)
          by_rank[i] = i;
        std::sort(by_rank.begin(), by_rank.end(), [&](size_t a, size_t b) { return rank[a] < rank[b]; });
        target.resize(n);
        for (size_t k = 0; k < n; ++k)
          target[by_rank[k]] = k;
      }
      const QModelIndexList from = persistentIndexList();
      QModelIndexList to;
      to.reserve(from.size());
      for (const QModelIndex &i : from)
        to.push_back(index(static_cast<int>(target[static_cast<size_t>(i.row())])));
      // Cycle by cycle, each row moved once: a row taken out, the rows that come into its place after it.
      std::vector<size_t> source(n); // the row now at source[k] goes to k
      for (size_t i = 0; i < n; ++i)
        source[target[i]] = i;
      for (size_t i = 0; i < n; ++i) {
        if (source[i] == i)
          continue;
        Row taken = std::move(rows_[i]);
        size_t k = i;
        while (source[k] != i) {
          const size_t from_row = source[k];
          rows_[k] = std::move(rows_[from_row]);
          source[k] = k;
          k = from_row;
        }
        rows_[k] = std::move(taken);
        source[k] = k;
      }
      changePersistentIndexList(from, to);
      emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
      return;
    }

    std::unordered_set<size_t> kept;
    for (size_t i = tails.empty() ? n : tails.back(); i != n; i = before[i])
      kept.insert(rank[i]);
    std::vector<size_t> order = rank;
    std::sort(order.begin(), order.end());

    auto position_of = [&](size_t r) {
      return static_cast<size_t>(std::find(rank.begin(), rank.end(), r) - rank.begin());
    };
    for (size_t t = 0; t < n; ++t) {
      if (kept.count(order[t]))
        continue;
      const size_t from = position_of(order[t]);
      const size_t dest = t == 0 ? 0 : position_of(order[t - 1]) + 1; // just after its predecessor
      if (from == dest)
        continue;
      beginMoveRows({}, static_cast<int>(from), static_cast<int>(from), {}, static_cast<int>(dest));
      const auto at = [](auto &v, size_t i) { return v.begin() + static_cast<std::ptrdiff_t>(i); };
      if (from < dest) {
        std::rotate(at(rows_, from), at(rows_, from + 1), at(rows_, dest));
        std::rotate(at(rank, from), at(rank, from + 1), at(rank, dest));
      } else {
        std::rotate(at(rows_, dest), at(rows_, from), at(rows_, from + 1));
        std::rotate(at(rank, dest), at(rank, from), at(rank, from + 1));
      }
      endMoveRows();
    }
  }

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
  // The record of the row that shows download `id` (role name to value); empty when no row does.
  Q_INVOKABLE QVariantMap record_of(qint64 id) const;
};

} // namespace yorv::ui
