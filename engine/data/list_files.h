#pragma once
// Download list files: plain address lists (one address a line) and the .ef2 block format.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.h"

namespace yorv::engine {

inline constexpr std::string_view default_block_list_name = "oxel-download-list.ef2";
inline constexpr std::string_view default_plain_list_name = "oxel-download-links.txt";

struct ListFileEntry {
  std::string url;
  std::optional<std::string> referer;
  std::optional<std::string> cookie;
  std::optional<std::string> user_agent;
  std::optional<std::string> filename;
  std::optional<std::string> description;

  bool operator==(const ListFileEntry &) const = default;
};

// Entries of a plain list or a block list, in the order of the text: addresses that begin "http://",
// "https://" or "ftp://". Never fails.
std::vector<ListFileEntry> import_list_text(std::string_view text);

// The block format, CR LF line ends. Line breaks and other control characters inside a value become blanks,
// so that a value can never add lines of its own.
std::string export_list_text(const std::vector<ListFileEntry> &entries);

// One address a line, joined by CR LF, no line end after the last.
std::string export_plain_list_text(const std::vector<std::string> &urls);

// Reads a list file; invalid UTF-8 becomes U+FFFD.
Result<std::vector<ListFileEntry>> read_list_file(const std::filesystem::path &path);

// Writes an exported list; the file is private to the user (it may hold cookies). It is replaced whole, so a
// failed write leaves an earlier file of that name as it was.
Status write_list_file(const std::filesystem::path &path, std::string_view text);

} // namespace yorv::engine
