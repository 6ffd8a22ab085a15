/*
 * Mirrors the engine's download list and answers questions about its rows, order and filter from
 * cached results. `update` asks for what changed since the last revision, replaces the stored
 * views and drops only the cached results that the change touches. `sorted`, `filter_keeps` and
 * `row` then work from the stored items, the first two filling in missing keys and lower-cased
 * texts as they go. The order holds pointers into the item map, so whatever adds, removes or moves
 * items has to mark it invalid.
 */
#include "download_list_copy.h"

#include <algorithm>
#include <cmath>

#include <QString>

#include "download_rows.h"
#include "opener.h"

namespace yorv::app {

namespace eng = yorv::engine;
using eng::DownloadStatus;

namespace {

bool is_running(DownloadStatus s) {
  return s == DownloadStatus::Connecting || s == DownloadStatus::Downloading ||
         s == DownloadStatus::Assembling;
}

// The fallback of the "last try" text in the row, so that sorting by date agrees with what the
// column shows.
eng::DateTime date_of(const ListedDownload &v) {
  return v.finished_at ? *v.finished_at : v.last_try ? *v.last_try : v.added_at;
}

// Whether two views of a download give the same row.
bool same_row_inputs(const ListedDownload &a, const ListedDownload &b) {
  // Has to cover each field that `build_download_row` reads; one left out would leave an old row
  // on show after it changed. The address is absent because no row text uses it.
  return a.status == b.status && a.downloaded == b.downloaded && a.total_size == b.total_size &&
         a.speed == b.speed && a.time_left == b.time_left && a.parts_done == b.parts_done &&
         a.parts_total == b.parts_total && a.queue == b.queue && a.kind == b.kind && a.peers == b.peers &&
         a.torrent_uploaded == b.torrent_uploaded && a.torrent_upload_speed == b.torrent_upload_speed &&
         a.added_at == b.added_at && a.finished_at == b.finished_at && a.last_try == b.last_try &&
         a.file_name == b.file_name && a.category == b.category && a.path == b.path && a.error == b.error &&
         a.description == b.description && a.page == b.page && a.referer == b.referer;
}

} // namespace

std::string lower_text(const std::string &s) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
  // ASCII.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out = s;
    for (char &c : out)
      if (c >= 'A' && c <= 'Z')
        c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  return QString::fromStdString(s).toLower().toStdString();
}

SortKey sort_key_of(const eng::DownloadView &view, const std::string &key) {
  return sort_key_of(listed_download(view), key);
}

// Members that the key does not use stay at their defaults, so they tie when two keys are
// compared. A key name not listed here sorts by date.
SortKey sort_key_of(const ListedDownload &v, const std::string &key) {
  SortKey k;
  if (key == "name") {
    k.text = lower_text(v.file_name);
  } else if (key == "size") {
    // With no known total the bytes so far stand in, as they do in the row's size text.
    k.count = v.total_size.value_or(v.downloaded);
  } else if (key == "desc") {
    k.text = lower_text(v.description.value_or(""));
  } else if (key == "speed") {
    // A NaN would break the strict ordering that std::sort requires, so speeds that are not finite
    // count as 0, as do those of downloads not running.
    k.real = is_running(v.status) && std::isfinite(v.speed) ? v.speed : 0.0;
  } else if (key == "added") {
    k.whole = v.added_at.time_since_epoch().count();
  } else if (key == "status") {
    k.count = static_cast<std::uint64_t>(v.status);
  } else if (key == "saveto") {
    // Folder by folder, bytes with case; a download without a folder first. The parts are joined with a
    // byte below every byte a part holds, so that the text compares as the list of parts does.
    if (const auto folder = folder_part(v.path)) {
      // Marks that there is a folder at all: the root folder has no parts and gives just this
      // byte, which still sorts after the empty text of no folder.
      k.text.push_back('\x01');
      bool first = true;
      std::size_t start = 0;
      // For "/home/me" the first slash ends an empty part, which is skipped; then "home" and "me"
      // are added with a zero byte between them. Doubled or trailing slashes add nothing either.
      while (start <= folder->size()) {
        const std::size_t slash = folder->find('/', start);
        const std::size_t end = slash == std::string::npos ? folder->size() : slash;
        if (end > start) {
          if (!first)
            k.text.push_back('\0');
          // With '/' as the separator "a b" would sort before "a/b", since a space is below a
          // slash; with the zero byte, "a/b" stays right behind "a".
          k.text.append(*folder, start, end - start);
          first = false;
        }
        if (slash == std::string::npos)
          break;
        start = slash + 1;
      }
    }
  } else if (key == "parent") {
    k.text = lower_text(v.page ? *v.page : v.referer.value_or(""));
  } else if (key == "referer") {
    k.text = lower_text(v.referer.value_or(""));
  } else if (key == "eta") {
    // An unknown time left counts as 0 and so comes first in ascending order.
    k.count = v.time_left.value_or(0);
  } else {
    k.whole = date_of(v).time_since_epoch().count();
  }
  return k;
}

bool DownloadListCopy::update(eng::Engine &engine) {
  eng::DownloadChanges changes = eng::download_changes_since(engine, revision_);
  revision_ = changes.revision;
  changed_rows_.clear();
  // A full answer is the whole list: items are carried over by id with their cached rows, and
  // those it does not name vanish when `items_` is replaced.
  if (changes.full) {
    std::map<std::uint64_t, Item> kept;
    for (auto &changed : changes.changed) {
      ListedDownload v = listed_download(std::move(changed));
      auto node = items_.extract(v.id);
      auto &item = kept.emplace(v.id, node ? std::move(node.mapped()) : Item{}).first->second;
      // Compared before the view is overwritten below, while the old values are still there.
      if (item.row_shown && !same_row_inputs(item.view, v)) {
        item.row_shown = false;
        item.kept_row.reset();
      }
      item.view = std::move(v);
      item.lowered.reset();
      item.keyed = false;
    }
    const bool any = !items_.empty() || !kept.empty();
    items_ = std::move(kept);
    // The items now live in new map nodes, so the pointers in `order_` no longer hold.
    order_valid_ = false;
    for (const auto &[id, item] : items_)
      if (!item.row_shown)
        changed_rows_.push_back(id);
    return any;
  }
  if (changes.changed.empty() && changes.removed.empty())
    return false;
  // Erasing a map node leaves the others where they are; only the order, which may point at the
  // erased one, has to go.
  for (std::uint64_t id : changes.removed)
    if (items_.erase(id) != 0)
      order_valid_ = false;
  for (auto &changed : changes.changed) {
    ListedDownload v = listed_download(std::move(changed));
    const std::uint64_t id = v.id;
    auto [it, added] = items_.try_emplace(id);
    Item &item = it->second;
    if (added)
      order_valid_ = false;
    if (!item.row_shown || !same_row_inputs(item.view, v)) {
      item.row_shown = false;
      item.kept_row.reset();
      changed_rows_.push_back(id);
    }
    item.view = std::move(v);
    item.lowered.reset();
    if (item.keyed) {
      SortKey fresh = sort_key_of(item.view, keyed_for_);
      // The order is dropped only if the key really moved: sorted by name, a download that merely
      // gained bytes keeps its place and no new sort is needed.
      if (order_valid_ && keyed_for_ == order_key_ && fresh != item.key)
        order_valid_ = false;
      item.key = std::move(fresh);
    }
  }
  return true;
}

// Sort keys and order survive, since they come from the views and not from translated texts.
void DownloadListCopy::drop_rows() {
  for (auto &[id, item] : items_) {
    item.row_shown = false;
    item.kept_row.reset();
  }
  shared_texts_.clear();
}

// Null for an unknown id. The pointer holds until the item is removed or a full update moves it.
const DownloadListCopy::Item *DownloadListCopy::find(std::uint64_t id) const {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : &it->second;
}

DownloadListCopy::Item *DownloadListCopy::find(std::uint64_t id) {
  const auto it = items_.find(id);
  return it == items_.end() ? nullptr : &it->second;
}

ui::DownloadRowData DownloadListCopy::row(const Item &item) {
  return build_download_row(item.view, &shared_texts_);
}

// The filter must already have gone through `lower_text`. The lowered texts are made at the first
// non-empty filter and kept until the item's next update.
bool DownloadListCopy::filter_keeps(const std::string &lower_filter, Item &item) {
  if (lower_filter.empty())
    return true;
  if (!item.lowered)
    item.lowered = std::make_unique<std::array<std::string, 3>>(std::array<std::string, 3>{
        lower_text(item.view.file_name), lower_text(item.view.url),
        item.view.description ? lower_text(*item.view.description) : std::string()});
  const auto &[name, url, description] = *item.lowered;
  return name.find(lower_filter) != std::string::npos || url.find(lower_filter) != std::string::npos ||
         (item.view.description && description.find(lower_filter) != std::string::npos);
}

const std::vector<DownloadListCopy::Item *> &DownloadListCopy::sorted(const std::string &key,
                                                                      bool descending) {
  if (order_valid_ && key == order_key_ && descending == order_descending_)
    return order_;
  // The other direction of the same order is that order reversed, equal keys included.
  if (order_valid_ && key == order_key_) {
    std::reverse(order_.begin(), order_.end());
    order_descending_ = descending;
    ++order_generation_;
    return order_;
  }
  if (key != keyed_for_) {
    for (auto &[id, item] : items_)
      item.keyed = false;
    keyed_for_ = key;
  }
  // One sort over the downloads, texts compared by their first eight bytes as one number before they are
  // compared whole, and not at all between downloads of one run of equal texts (one folder, no
  // description): no text is copied, hashed or looked up.
  struct Place {
    std::uint64_t head; // the text's first eight bytes, big-endian, zeros after its end
    std::uint32_t run;  // downloads next to each other in id order with equal texts share it
    Item *item;
  };
  const std::string *last_text = nullptr;
  std::uint32_t run = 0;
  std::vector<Place> places;
  places.reserve(items_.size());
  for (auto &[id, item] : items_) {
    if (!item.keyed) {
      item.key = sort_key_of(item.view, key);
      item.keyed = true;
    }
    std::uint64_t head = 0;
    const std::string &text = item.key.text;
    // "ab" gives 0x6162000000000000. With the first byte highest, comparing the numbers gives the
    // same result as comparing the bytes; equal heads still need the whole text.
    for (std::size_t b = 0; b < 8; ++b)
      head = head << 8 | (b < text.size() ? static_cast<unsigned char>(text[b]) : 0u);
    // Texts A, A, B, A get runs 0, 0, 1, 2. The same run proves equal texts, but different runs do
    // not prove different ones, so those are still compared.
    if (last_text && *last_text != text)
      ++run;
    last_text = &text;
    places.push_back({head, run, &item});
  }
  std::sort(places.begin(), places.end(), [](const Place &a, const Place &b) {
    const SortKey &x = a.item->key, &y = b.item->key;
    if (a.run != b.run) {
      if (a.head != b.head)
        return a.head < b.head;
      if (const int c = x.text.compare(y.text); c != 0)
        return c < 0;
    }
    if (x.whole != y.whole)
      return x.whole < y.whole;
    if (x.count != y.count)
      return x.count < y.count;
    if (x.real != y.real)
      return x.real < y.real;
    // The id settles ties, because std::sort does not keep equal elements in their earlier order.
    return a.item->view.id < b.item->view.id;
  });
  order_.clear();
  order_.reserve(places.size());
  for (const Place &p : places)
    order_.push_back(p.item);
  // Reversing after the sort, ties included, is what lets the shortcut above switch direction
  // without sorting.
  if (descending)
    std::reverse(order_.begin(), order_.end());
  order_key_ = key;
  order_descending_ = descending;
  order_valid_ = true;
  ++order_generation_;
  return order_;
}

} // namespace yorv::app
