#pragma once
// Where a download keeps its unfinished data, the site logins and category folders it uses, and the
// file moves that never overwrite an existing file or follow a symbolic link.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "download_record.h"
#include "error.h"
#include "settings.h"

namespace yorv::engine {

std::filesystem::path work_dir(const DownloadRecord &r);
std::string work_file_stem(const DownloadRecord &r);
std::filesystem::path part_file_path(const DownloadRecord &r);
std::filesystem::path segment_parts_path(const DownloadRecord &r);
std::filesystem::path video_part_path(const DownloadRecord &r);
std::filesystem::path audio_part_path(const DownloadRecord &r);
// Part file, parts folder, video part, audio part.
std::vector<std::filesystem::path> work_file_paths(const DownloadRecord &r);
bool path_exists(const std::filesystem::path &p);

// Paths compared component by component ("a/b/" equals "a/b", "a/./b" equals "a/b").
bool same_path(const std::filesystem::path &a, const std::filesystem::path &b);

std::filesystem::path category_save_dir(const Settings &s, const std::string &category);
// The stored login for an address; a login is sent only to the scheme, host and port it was saved for
// (a site without a scheme applies to https and http on the default ports).
std::optional<std::pair<std::string, std::string>> site_login_for_url(const Settings &s,
                                                                      std::string_view url);

// Renames without ever replacing an existing target (EEXIST fails); across file systems copies and
// then deletes the source. Symbolic links are copied as links, never followed.
Status move_path(const std::filesystem::path &from, const std::filesystem::path &to);
Status copy_dir_recursive(const std::filesystem::path &from, const std::filesystem::path &to);

// Removes a file or (without following links) a folder; a missing path counts as removed. Refuses a
// path whose last component is empty, "." or "..".
bool remove_path(const std::filesystem::path &p);
// Removes the four work files; true when no removal failed.
bool delete_work_files(const DownloadRecord &r);

// SHA-256 of a file as 64 lower-case hex digits, read in 64 KiB blocks.
Result<std::string> sha256_file(const std::filesystem::path &p);

} // namespace yorv::engine
