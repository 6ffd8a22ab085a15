/*
 * Resolves the per-user folders from the environment and creates them on demand. data_folder takes
 * its base from data_base, which falls back on user_home, and fills a missing data folder from the
 * older one through create_private_directories and copy_private. Nothing is cached, so a changed
 * environment takes effect at the next call. Failures while filling the folder are dropped, and
 * the path is returned all the same.
 */
#include "data_folder.h"

#include <cerrno>
#include <cstdlib>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_moves.h"
#include "os_error.h"
#include "whole_file.h"

namespace yorv::engine {

namespace fs = std::filesystem;

std::optional<fs::path> user_home() {
  if (const char *h = std::getenv("HOME"); h && *h == '/')
    return fs::path(h);
  std::vector<char> buf(16384);
  passwd pw{};
  passwd *found = nullptr;
  // A user without an entry gives 0 with `found` null, so both are tested. pw_dir points into
  // `buf`, hence the copy into a path.
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return fs::path(found->pw_dir);
  return std::nullopt;
}

Status create_private_directories(const fs::path &dir) {
  if (dir.empty())
    return fail(os_error(ENOENT, "could not create a folder without a name"));
  fs::path cur;
  for (const auto &part : dir) {
    cur /= part;
    // Folders already there keep their mode. A plain file as the last part also gives EEXIST; the
    // S_ISDIR check below catches it.
    if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST)
      return fail(os_error(errno, "could not create the folder " + cur.string()));
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0)
    return fail(os_error(errno, "could not open the folder " + dir.string()));
  if (!S_ISDIR(st.st_mode))
    return fail(os_error(ENOTDIR, "could not use " + dir.string() + " as a folder"));
  return {};
}

namespace {

std::optional<fs::path> data_base() {
  if (const char *x = std::getenv("XDG_DATA_HOME"); x && *x == '/')
    return fs::path(x);
  if (auto home = user_home())
    return *home / ".local" / "share";
  return std::nullopt;
}

// Copies through a private temporary file and a rename, so a half-copied file never takes the name.
bool copy_private(const fs::path &from, const fs::path &to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return false;
  auto bytes = read_whole_file(from);
  return bytes && write_file_atomic(to, *bytes);
}

} // namespace

fs::path data_folder() {
  auto base = data_base();
  if (!base)
    return fs::path("oxel-data");
  fs::path data = *base / "Oxel" / "OxelDownload" / "data";
  // An existing folder ends the matter here, so older copies never overwrite newer settings.
  if (exists_through_links(data))
    return data;
  fs::path older = *base / "Tovimar" / "Tovimar" / "data";
  if (!exists_through_links(older))
    return data;
  (void)create_private_directories(data);
  for (const char *name : {"settings.json", "downloads.json"})
    (void)copy_private(older / name, data / name);
  return data;
}

} // namespace yorv::engine
