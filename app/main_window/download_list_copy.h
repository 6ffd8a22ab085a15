#pragma once
// The main window's copy of the engine's download list: kept up to date from the views that changed
// since the last read, with each download's row, sort key and lower-cased texts worked out once per
// change, and the list's order under a sort key kept until a change moves it.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "download_rows.h"
#include "manager.h"
#include "row_models.h"

namespace yorv::app {

// A download's place under one sort key; only the member of that key is filled.
struct SortKey {
  std::string text;       // lower-cased texts; folders as their parts
  std::int64_t whole = 0; // instants
  std::uint64_t count = 0;
  double real = 0.0;
  auto operator<=>(const SortKey &) const = default;
};
SortKey sort_key_of(const ListedDownload &download, const std::string &key);
SortKey sort_key_of(const engine::DownloadView &view, const std::string &key);

// Lower-cased as the toolkit does it, without the round trip for plain ASCII.
std::string lower_text(const std::string &text);

class DownloadListCopy {
public:
  struct Item {
    ListedDownload view;
    SortKey key;
    std::unique_ptr<std::array<std::string, 3>> lowered; // name, address, description
    // While the download is out of the list model (hidden by a filter or the side bar): the row the model
    // last held, as long as it still shows this view.
    std::unique_ptr<ui::DownloadRowData> kept_row;
    // The row last handed to the list model still shows this view. Rows are kept by the model, or by
    // `kept_row` while out of it, never twice.
    bool row_shown = false;
    bool keyed = false; // `key` is worked out for the list's sort key (`keyed_for_`)
  };

  // Takes the engine's changes; true when any download was added, changed or removed.
  bool update(engine::Engine &engine);
  // Every row is to be built again (their texts follow the language).
  void drop_rows();

  const std::map<std::uint64_t, Item> &items() const { return items_; }
  const Item *find(std::uint64_t id) const;
  Item *find(std::uint64_t id);
  // Downloads whose row changed in the last update.
  const std::vector<std::uint64_t> &changed_rows() const { return changed_rows_; }
  // The row of a download, without the selection flag.
  ui::DownloadRowData row(const Item &item);
  ui::DownloadRowData row(std::uint64_t id) { return row(items_.at(id)); }
  // Whether the name, the address or the description holds a lower-cased text.
  static bool filter_keeps(const std::string &lower_filter, Item &item);
  // Every download, sorted by the key (equal keys in id order, the whole list reversed when descending).
  // Valid until the next update.
  const std::vector<Item *> &sorted(const std::string &key, bool descending);
  // Counts the calls of `sorted` that gave a new order.
  std::uint64_t order_generation() const { return order_generation_; }

private:
  std::map<std::uint64_t, Item> items_;
  std::string keyed_for_; // the sort key of the items whose `keyed` is set
  SharedTexts shared_texts_;
  std::uint64_t revision_ = 0;
  std::vector<std::uint64_t> changed_rows_;
  std::vector<Item *> order_;
  std::string order_key_;
  bool order_descending_ = false;
  bool order_valid_ = false;
  std::uint64_t order_generation_ = 0;
};

} // namespace yorv::app
