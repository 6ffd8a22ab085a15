#pragma once
// Reading a file the engine keeps as a JSON list of entries.

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "error.h"
#include "json_tree.h"
#include "whole_file.h"

namespace yorv::engine {

// The entries of the list in `path`, each read by `read_item(const JsonValue &, Item &) -> Status`. A missing
// file holds none; a file that cannot be read or holds anything but such a list is reported on stderr with
// `kept` (what stays as it is without it) and holds none either.
template <class Item, class ReadItem>
std::vector<Item> read_list_file(const std::filesystem::path &path, const char *kept, ReadItem read_item) {
  auto bytes = read_whole_file(path);
  if (!bytes) {
    if (bytes.error().code != ENOENT)
      std::fprintf(stderr, "could not read %s: %s\n", path.c_str(), bytes.error().message.c_str());
    return {};
  }
  std::vector<Item> out;
  auto parsed = parse_json(*bytes);
  Status read = parsed ? Status{} : Status(tl::unexpected(parsed.error()));
  if (parsed && parsed->kind != JsonKind::Array)
    read = fail(json_invalid_type(*parsed, "a list"));
  if (read)
    for (const auto &item : parsed->items) {
      Item entry;
      if (read = read_item(item, entry); !read)
        break;
      out.push_back(std::move(entry));
    }
  if (!read) {
    std::fprintf(stderr, "%s could not be read (%s); %s\n", path.c_str(), read.error().message.c_str(), kept);
    return {};
  }
  return out;
}

} // namespace yorv::engine
