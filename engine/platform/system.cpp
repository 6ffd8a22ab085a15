/*
 * Measures volumes, sets file times, starts systemctl and a virus scanner as child processes, and
 * finds or creates the per-user data folder. The disk check puts its questions to a VolumeQueries
 * object and the power actions can hand their command to a launcher, so a caller can replace
 * either. Both scan functions get their argument list from virus_scan_command and stop when it
 * gives none. The list then goes to process.h as separate arguments, so no shell reads the file's
 * path. The data folder starts from the XDG variable or the home folder, and takes over two files
 * from an older folder when it is first made.
 */
#include "system.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <fmt/format.h>

#include "os_error.h"
#include "process.h"
#include "size_text.h"
#include "text_util.h"
#include "whole_file.h"

namespace yorv::engine {
namespace fs = std::filesystem;

namespace {

// Follows links: a folder reached through a link is there.
bool exists_through_links(const fs::path &p) {
  struct stat st {};
  return !p.empty() && ::stat(p.c_str(), &st) == 0;
}

} // namespace

// ---- Disk space and volumes ----

std::optional<std::uint64_t> VolumeQueries::free_bytes(const fs::path &folder) const {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0)
    return std::nullopt;
  // f_bavail leaves out the blocks reserved for root, and it counts units of f_frsize: 1000 blocks
  // of 4096 bytes give 4096000. The division below finds an overflow before the product is made,
  // and the answer is then capped at the largest value instead of wrapping to a small one.
  std::uint64_t avail = st.f_bavail, frag = st.f_frsize;
  if (frag != 0 && avail > std::numeric_limits<std::uint64_t>::max() / frag)
    return std::numeric_limits<std::uint64_t>::max();
  return avail * frag;
}

std::optional<std::string> VolumeQueries::file_system_name(const fs::path &folder) const {
  struct statfs st {};
  if (::statfs(folder.c_str(), &st) != 0)
    return std::nullopt;
  // statfs can't tell FAT12/16 from FAT32; FAT32 is what removable disks use.
  switch (static_cast<unsigned long>(st.f_type)) {
  case MSDOS_SUPER_MAGIC:
    return "FAT32";
  case EXFAT_SUPER_MAGIC:
    return "exFAT";
  case 0x7366746eUL: // ntfs3
    return "NTFS";
  case EXT4_SUPER_MAGIC:
    return "ext4";
  case BTRFS_SUPER_MAGIC:
    return "btrfs";
  case XFS_SUPER_MAGIC:
    return "xfs";
  case TMPFS_MAGIC:
    return "tmpfs";
  // A FUSE mount reports this name whatever lies beneath it, so the FAT size limit is not applied
  // there.
  case FUSE_SUPER_MAGIC:
    return "fuse";
  case 0x794c7630UL: // overlayfs
    return "overlay";
  default:
    return std::nullopt;
  }
}

const VolumeQueries &system_volume_queries() {
  static const VolumeQueries queries;
  return queries;
}

std::optional<std::string> check_disk_space(const fs::path &folder, std::uint64_t needed,
                                            std::optional<std::uint64_t> file_size,
                                            const VolumeQueries &volumes) {
  constexpr std::uint64_t margin = 16ull << 20;
  constexpr std::uint64_t fat_limit = 4ull << 30;

  // The nearest folder that exists: a new category folder is measured on its parent.
  std::error_code ec;
  // A relative folder is made absolute so that the walk below can climb past its first part; the
  // parent of a plain "new" is empty and would end the walk at once.
  fs::path probe = folder.is_absolute() || folder.empty() ? folder : fs::absolute(folder, ec);
  if (ec)
    probe = folder;
  // With /mnt/x present, /mnt/x/new/sub is measured on /mnt/x. The root is its own parent, which
  // ends the loop if nothing else does.
  while (!exists_through_links(probe)) {
    fs::path parent = probe.parent_path();
    if (parent.empty() || parent == probe)
      break;
    probe = parent;
  }

  // Unknown free space lets the file pass, and so does needed == 0, since a transfer with nothing
  // left to write must not fail on a full disk.
  if (auto free = volumes.free_bytes(probe); free && needed != 0) {
    // 100 MiB still to write asks for 116 MiB free. The sum is capped so that a huge size can't
    // wrap round and seem to fit.
    std::uint64_t want = needed > std::numeric_limits<std::uint64_t>::max() - margin
                             ? std::numeric_limits<std::uint64_t>::max()
                             : needed + margin;
    if (*free < want)
      return fmt::format("Not enough free space on the disk: the file needs {} more, only {} free.",
                         format_size(needed), format_size(*free));
  }
  // FAT holds at most one byte less than 4 GiB, so a file of exactly 4 GiB is refused too. The
  // whole size counts here, even when most of the file is already written.
  if (file_size && *file_size >= fat_limit) {
    auto name = volumes.file_system_name(probe);
    if (name && (ascii_iequal(*name, "FAT") || ascii_iequal(*name, "FAT32")))
      return fmt::format("This disk uses {}, which can't hold files bigger than 4 GB. Save the file to an "
                         "NTFS or exFAT disk.",
                         *name);
  }
  return std::nullopt;
}

Status set_file_modified_time(const fs::path &file, std::chrono::sys_seconds time) {
  using namespace std::chrono;
  // The range a Windows file time can hold, kept so that both platforms accept the same times.
  static const sys_seconds earliest{sys_days{year{1601} / January / 1}};
  // The last accepted second is 23:59:59 on 31 December 30827.
  static const sys_seconds latest{sys_days{year{30828} / January / 1} - seconds{1}};
  if (time < earliest || time > latest)
    return fail(os_error(EINVAL));
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT; // access time stays
  times[1].tv_sec = static_cast<time_t>(time.time_since_epoch().count());
  times[1].tv_nsec = 0;
  if (::utimensat(AT_FDCWD, file.c_str(), times, 0) != 0)
    return fail(os_error(errno));
  return {};
}

Status set_file_modified_time(const fs::path &file, std::chrono::system_clock::time_point time) {
  // floor always rounds to the earlier second, also before 1970: -0.5 s becomes -1, where a plain
  // cast would give 0.
  return set_file_modified_time(file, std::chrono::floor<std::chrono::seconds>(time));
}

// ---- Power actions ----

SystemctlPowerActions::SystemctlPowerActions(Launcher launch) : launch_(std::move(launch)) {}

std::optional<fs::path> SystemctlPowerActions::systemctl_path() {
  for (const char *p : {"/usr/bin/systemctl", "/bin/systemctl"})
    if (::access(p, X_OK) == 0)
      return fs::path(p);
  return std::nullopt;
}

void SystemctlPowerActions::run(std::vector<std::string> args) {
  auto program = systemctl_path();
  if (!program)
    return;
  // The absolute path becomes argv[0], because starting a process makes no PATH search. A launcher
  // gets the same full list, but is not called when systemctl is not found.
  args.insert(args.begin(), program->string());
  if (launch_) {
    launch_(args);
    return;
  }
  ProcessSpec spec;
  spec.argv = std::move(args);
  (void)start_detached(spec);
}

void SystemctlPowerActions::suspend(bool force) {
  if (force)
    run({"suspend", "--ignore-inhibitors"});
  else
    run({"suspend"});
}

void SystemctlPowerActions::hibernate() {
  run({"hibernate"});
}

void SystemctlPowerActions::power_off(bool force) {
  if (force)
    run({"poweroff", "--ignore-inhibitors"});
  else
    run({"poweroff"});
}

PowerActions &system_power_actions() {
  static SystemctlPowerActions actions;
  return actions;
}

// ---- Virus scan ----

namespace {

// Shell-like words: blanks separate, '...' is literal, "..." groups with \" and \\ escapes, a backslash
// outside quotes takes the next character. Nothing is expanded.
std::vector<std::string> split_words(std::string_view text) {
  // in_word is kept apart from cur so that an empty pair of quotes still gives an empty argument.
  // Quoted and bare pieces that touch join into one word: a"b c"d gives ab cd.
  std::vector<std::string> words;
  std::string cur;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (is_ascii_space(c)) {
      if (in_word)
        words.push_back(std::move(cur));
      cur.clear();
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '\'') {
      // Without a closing quote the rest of the text belongs to the word, and setting i to the end
      // finishes the loop.
      auto end = text.find('\'', i + 1);
      cur.append(text.substr(i + 1, end == std::string_view::npos ? std::string_view::npos : end - i - 1));
      i = end == std::string_view::npos ? text.size() : end;
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Before any other character the backslash is kept, so "C:\dir" in double quotes stays as
        // typed.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
          ++i;
        cur += text[i];
      }
    } else if (c == '\\' && i + 1 < text.size()) {
      // A backslash at the very end has nothing to take and falls to the last branch, which keeps
      // it.
      cur += text[++i];
    } else {
      cur += c;
    }
  }
  if (in_word)
    words.push_back(std::move(cur));
  return words;
}

// The search goes on behind the inserted text, so a path that itself holds the placeholder is not
// replaced again and the loop ends. The searched text must not be empty, as that would match
// everywhere.
std::string replace_all(std::string s, std::string_view what, std::string_view with) {
  for (std::size_t pos = 0; (pos = s.find(what, pos)) != std::string::npos; pos += with.size())
    s.replace(pos, what.size(), with);
  return s;
}

} // namespace

std::optional<std::vector<std::string>> virus_scan_command(const fs::path &file, std::string_view program,
                                                           std::string_view args) {
  // The path stays one argument with its own bytes; a relative one never reads as an option.
  std::string path = file.string();
  if (!path.empty() && path.front() == '-')
    path = "./" + path;

  std::string_view prog = trim_ascii_space(program);
  if (prog.empty()) {
    auto clamscan = find_on_path("clamscan");
    if (!clamscan)
      return std::nullopt;
    return std::vector<std::string>{clamscan->string(), path};
  }
  // Quotes are stripped after the blanks, and the program is never split into words, so "/opt/my
  // scan/run" in quotes works with its blank.
  while (!prog.empty() && prog.front() == '"')
    prog.remove_prefix(1);
  while (!prog.empty() && prog.back() == '"')
    prog.remove_suffix(1);
  auto exe = find_on_path(prog);
  if (!exe)
    return std::nullopt;

  std::vector<std::string> argv{exe->string()};
  constexpr std::string_view placeholder = "[File]";
  // Splitting comes before replacing, so blanks and quotes in the path can't break the argument.
  // With args --log [File] and the path /d/a b.zip, the list is the program, --log and /d/a b.zip.
  bool has_placeholder = args.find(placeholder) != std::string_view::npos;
  for (auto &word : split_words(args))
    argv.push_back(has_placeholder ? replace_all(std::move(word), placeholder, path) : std::move(word));
  if (!has_placeholder)
    argv.push_back(path);
  return argv;
}

void virus_scan_file(const fs::path &file, std::string_view program, std::string_view args) {
  auto argv = virus_scan_command(file, program, args);
  if (!argv)
    return;
  ProcessSpec spec;
  spec.argv = std::move(*argv);
  (void)start_detached(spec);
}

ScanResult virus_scan_file_and_wait(const fs::path &file, std::string_view program, std::string_view args,
                                    std::chrono::milliseconds timeout) {
  auto argv = virus_scan_command(file, program, args);
  if (!argv)
    return ScanResult::NotStarted;
  ProcessSpec spec;
  spec.argv = std::move(*argv);
  spec.timeout = timeout;
  auto r = run_process(spec);
  // Only a run that gave no result lands here; a timeout still gives a result, and succeeded()
  // turns that into Failed.
  if (!r)
    return ScanResult::NotStarted;
  return r->succeeded() ? ScanResult::Clean : ScanResult::Failed;
}

// ---- Data folder ----

std::optional<fs::path> user_home() {
  // A relative HOME is passed over, as it would mean a different folder with each working
  // directory.
  if (const char *h = std::getenv("HOME"); h && *h == '/')
    return fs::path(h);
  // getpwuid_r puts the strings of pw into this buffer, so it must live until the path has been
  // copied out. An entry too big for it counts as no home.
  std::vector<char> buf(16384);
  passwd pw{};
  passwd *found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir &&
      found->pw_dir[0] == '/')
    return fs::path(found->pw_dir);
  return std::nullopt;
}

Status create_private_directories(const fs::path &dir) {
  if (dir.empty())
    return fail(os_error(ENOENT));
  fs::path cur;
  // For /a/b this tries /, /a and /a/b in turn. Folders that already exist keep their mode.
  for (const auto &part : dir) {
    cur /= part;
    if (::mkdir(cur.c_str(), 0700) != 0 && errno != EEXIST)
      return fail(os_error(errno));
  }
  // EEXIST also comes back for a plain file of that name, so the end of the path is checked to be
  // a folder, with links followed.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0)
    return fail(os_error(errno));
  if (!S_ISDIR(st.st_mode))
    return fail(os_error(ENOTDIR));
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
  // An older folder may lack either file; that one is then simply not copied.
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
  // Once the new folder exists the older one is no longer looked at, so later settings are not
  // overwritten by old copies. The older files stay where they are.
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
