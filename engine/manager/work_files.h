#pragma once
// Where a download keeps its unfinished data, and the category folders it is saved in.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
// Only what names the download's files (its work files, its finished file or folder, and whether it is
// finished): what a move compares with the list on disk.
DownloadRecord file_names_of(const DownloadRecord &r);
// A hash of what makes the places that names_same_files compares (the work files, the finished file or
// folder, and whether it is finished), for this run of the program only: what stands for a record's names
// where no copy of them is kept. Other hashes, other files; the same places made another way (a folder with a
// trailing slash) hash apart too.
uint64_t file_names_hash(const DownloadRecord &r);
// How the names of files on their way out begin: a removed download's marks, and a finished stream's parts.
inline constexpr std::string_view cleanup_name_prefix = ".oxel-removing-";
// The name that a stream's parts folder takes in its work folder, in one rename, once the stream's file is
// whole: ".oxel-removing-{id}-parts-{n}". It is deleted after the finish; the next start deletes what a kill
// left under such a name.
std::filesystem::path parts_cleanup_path(const DownloadRecord &r, uint64_t n);
// Whether `name` is such a name.
bool is_parts_cleanup_name(std::string_view name);
std::filesystem::path category_save_dir(const Settings &s, const std::string &category);
// Removes the four work files; true when no removal failed.
bool delete_work_files(const DownloadRecord &r);
// Both paths name one regular file (two hard links of it, or the same name).
bool same_regular_file(const std::filesystem::path &a, const std::filesystem::path &b);
// For a download not listed as finished whose file already has its final name as a second name of the part
// file (a finish that a crash cut short before the list was saved): that final name is removed too.
// True when no removal failed.
bool delete_work_files_and_unlisted_finish(const DownloadRecord &r);

} // namespace yorv::engine
