/*
 * Works out where a download's unfinished data lies, and removes it. The paths come from the
 * record's fields: work_dir picks the folder, the stem is put under it, and each kind of work file
 * has its own ending. A stored work_stem replaces the derived one, so a new file_name then leaves
 * the work files where they are. Deletion walks the same list of paths that the other functions
 * build, so a new kind of work file has to be added to work_file_paths to be removed.
 */
#include "work_files.h"

#include <cerrno>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "file_moves.h"
#include "manager.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

bool temp_set(const DownloadRecord &r) {
  return r.temp_dir && !r.temp_dir->empty();
}

} // namespace

fs::path work_dir(const DownloadRecord &r) {
  return temp_set(r) ? *r.temp_dir : r.save_dir;
}

std::string work_file_stem(const DownloadRecord &r) {
  if (r.work_stem)
    return *r.work_stem;
  // Outside the save folder, downloads with equal names can meet, so the id goes in front: id 7
  // with "a.mp4" gives "7-a.mp4".
  if (same_path(work_dir(r), r.save_dir))
    return r.file_name;
  return fmt::format("{}-{}", r.id, r.file_name);
}

fs::path part_file_path(const DownloadRecord &r) {
  std::string stem;
  if (r.work_stem)
    stem = *r.work_stem;
  else if (temp_set(r))
    stem = fmt::format("{}-{}", r.id, r.file_name);
  else
    stem = r.file_name;
  return work_dir(r) / (stem + ".tvpart");
}

fs::path segment_parts_path(const DownloadRecord &r) {
  return work_dir(r) / fmt::format(".{}.tvparts", work_file_stem(r));
}

fs::path video_part_path(const DownloadRecord &r) {
  return work_dir(r) / fmt::format(".{}.video.tvpart", work_file_stem(r));
}

fs::path audio_part_path(const DownloadRecord &r) {
  return work_dir(r) / fmt::format(".{}.audio.tvpart", work_file_stem(r));
}

std::vector<fs::path> work_file_paths(const DownloadRecord &r) {
  return {part_file_path(r), segment_parts_path(r), video_part_path(r), audio_part_path(r)};
}

// Fields not copied keep their defaults and so cannot make two results differ. A field that starts
// to shape a path belongs both here and in file_names_hash.
DownloadRecord file_names_of(const DownloadRecord &r) {
  DownloadRecord n;
  n.id = r.id;
  n.kind = r.kind;
  n.status = r.status;
  n.save_dir = r.save_dir;
  n.file_name = r.file_name;
  n.torrent_folder = r.torrent_folder;
  n.temp_dir = r.temp_dir;
  n.work_stem = r.work_stem;
  return n;
}

uint64_t file_names_hash(const DownloadRecord &r) {
  // What the five paths are made of (see work_file_paths and download_target_path), not the paths
  // themselves: a save hashes every download, and making the paths costs several times the hash. The file
  // name is left out where no path holds it.
  const bool folder = r.kind == DownloadKind::Torrent && r.torrent_folder;
  std::string text{r.status == DownloadStatus::Completed ? 'f' : 'u', temp_set(r) ? 't' : '-',
                   r.work_stem ? 's' : '-', folder ? 'd' : '-'};
  const auto add = [&](std::string_view part) {
    // The zero byte ends each part, so "ab" then "c" does not hash like "a" then "bc".
    text += part;
    text += '\0';
  };
  add(temp_set(r) ? r.temp_dir->native() : r.save_dir.native());
  add(r.save_dir.native());
  if (r.work_stem)
    add(*r.work_stem);
  if (folder)
    add(*r.torrent_folder);
  if (!r.work_stem || !folder)
    add(r.file_name);
  text += std::to_string(r.id);
  return std::hash<std::string>{}(text);
}

fs::path parts_cleanup_path(const DownloadRecord &r, uint64_t n) {
  return work_dir(r) / fmt::format("{}{}-parts-{}", cleanup_name_prefix, r.id, n);
}

bool is_parts_cleanup_name(std::string_view name) {
  // Takes the leading digits off the text and tells whether there were 1 to 20 of them; 20 is the
  // most a uint64_t needs in decimal.
  auto digits = [&](std::string_view &rest) {
    const size_t n = rest.find_first_not_of("0123456789");
    const size_t len = n == std::string_view::npos ? rest.size() : n;
    rest.remove_prefix(len);
    return len > 0 && len <= 20;
  };
  if (!name.starts_with(cleanup_name_prefix))
    return false;
  name.remove_prefix(cleanup_name_prefix.size());
  if (!digits(name) || !name.starts_with("-parts-"))
    return false;
  // Seven is the length of "-parts-". After "12-parts-3" the last digits must leave nothing over.
  name.remove_prefix(7);
  return digits(name) && name.empty();
}

fs::path category_save_dir(const Settings &s, const std::string &category) {
  auto it = s.category_dirs.find(category);
  // A non-empty folder set for the category wins over the category_folders switch.
  if (it != s.category_dirs.end() && !it->second.empty())
    return it->second;
  if (s.category_folders) {
    if (category == "General")
      return s.download_dir;
    return s.download_dir / category;
  }
  return s.download_dir;
}

bool delete_work_files(const DownloadRecord &r) {
  bool ok = true;
  for (const auto &p : work_file_paths(r)) {
    // Never a path that is the save folder or the work folder itself.
    if (same_path(p, r.save_dir) || same_path(p, work_dir(r)))
      continue;
    if (!remove_path(p))
      ok = false;
  }
  return ok;
}

bool same_regular_file(const fs::path &a, const fs::path &b) {
  struct stat sa {
  }, sb{};
  // lstat does not follow symbolic links, so a link to the other file is not taken for it.
  // Checking the type of one side is enough, as equal device and inode mean one file.
  return ::lstat(a.c_str(), &sa) == 0 && ::lstat(b.c_str(), &sb) == 0 && S_ISREG(sa.st_mode) &&
         sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool delete_work_files_and_unlisted_finish(const DownloadRecord &r) {
  bool ok = true;
  // This has to run before delete_work_files: the inode shared with the part file is what shows
  // that the target belongs to this download. A target with another inode is left alone.
  if (r.status != DownloadStatus::Completed && r.kind != DownloadKind::Torrent) {
    const fs::path target = download_target_path(r);
    if (!same_path(target, part_file_path(r)) && same_regular_file(part_file_path(r), target) &&
        ::unlink(target.c_str()) != 0 && errno != ENOENT)
      ok = false;
  }
  return delete_work_files(r) && ok;
}

} // namespace yorv::engine
