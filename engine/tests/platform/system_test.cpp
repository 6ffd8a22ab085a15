/*
 * Checks the free-space and FAT messages, file modification times, power actions, virus-scan
 * command lines and the data folder with its copying of older files. Some tests hand the engine an
 * object that gives preset answers or records calls; others run the same functions on real mounts,
 * child processes and files. The fixture gives a test its own temporary folder and restores PATH,
 * which several scan tests overwrite. Table tests walk an array of cases, so a new rule usually
 * means a new row.
 */
#include "data_folder.h"
#include "disk_space.h"
#include "power.h"
#include "virus_scan.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "process.h"
#include "small_disk.h"
#include "test_support.h"

using namespace yorv::engine;
namespace fs = std::filesystem;
using namespace std::chrono;
using namespace std::chrono_literals;

namespace {

using yorv::test::in_mount_namespace;

constexpr std::uint64_t MiB = 1ull << 20;
constexpr std::uint64_t GiB = 1ull << 30;

using yorv::test::EnvGuard;
using yorv::test::read_file;
using yorv::test::write_file;

// A temporary folder; PATH gets back its value at the end.
class TempDir : public ::testing::Test {
protected:
  // PATH is saved before the test body runs, because the scan tests call setenv directly and later
  // tests in the same process would otherwise inherit their value.
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(root));
    saved_env.save("PATH");
  }
  yorv::test::TempDir dir{"yorv-system"};
  // Initialised from dir, so it must stay declared after it: members are built in declaration
  // order.
  fs::path root = dir.path;
  EnvGuard saved_env;
};

// The owner bits are added after writing, since a file without the execute bit can't be started.
// ScanCommandTable passes a path in a bin folder it never creates, so write_file has to make
// missing parents.
fs::path make_script(const fs::path &p, const std::string &body) {
  write_file(p, "#!/bin/sh\n" + body + "\n");
  fs::permissions(p, fs::perms::owner_all);
  return p;
}

// The mask keeps the permission, setuid, setgid and sticky bits and drops the file type. A failed
// stat gives 0, so a missing file fails a comparison with 0700 or 0600 instead of passing.
unsigned mode_of(const fs::path &p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Answers both queries with preset values, where an empty optional plays a query that failed, and
// notes the folders asked about in call order.
struct FakeVolumes : VolumeQueries {
  std::optional<std::uint64_t> free;
  std::optional<std::string> name;
  // Mutable because the overridden queries are const and still have to record their argument.
  mutable std::vector<fs::path> asked;
  std::optional<std::uint64_t> free_bytes(const fs::path &folder) const override {
    asked.push_back(folder);
    return free;
  }
  std::optional<std::string> file_system_name(const fs::path &folder) const override {
    asked.push_back(folder);
    return name;
  }
};

// The result for 100 MiB free and 90 MiB needed: 90 + 16 = 106, which is more than 100. The preset
// volume and the real tmpfs must both produce exactly this text.
const std::string space_100_90 = "Not enough free space on the disk: the file needs 90.00 MB more and 16.00 "
                                 "MB must stay free, only 100.00 MB free.";
// The name goes in just as the volume reports it, so "fat" stays in lower case in the message.
std::string fat_message(const std::string &name) {
  return "This disk uses " + name +
         ", which can't hold files bigger than 4 GB. Save the file to an NTFS or exFAT disk.";
}

} // namespace

// ---- Disk space ----

TEST_F(TempDir, DiskCheckTable) {
  // The boundary rows pin the arithmetic: 84 MiB + 16 MiB equals the 100 MiB free and passes,
  // while one byte more fails although the text still rounds to 84.00 MB. For UINT64_MAX a plain
  // 64-bit sum with the reserve would wrap to 16 MiB - 1 and seem to fit, so that row demands the
  // message; 2^64 / 2^40 gives its 16777216 TB.
  struct Case {
    std::optional<std::uint64_t> free;
    std::optional<std::string> fs_name;
    // Bytes still to be written, which drive the space check. They can be fewer than the whole
    // file, as in the rows with 1 GiB needed of 5 GiB.
    std::uint64_t needed;
    // Size of the whole file, which drives the FAT check: 4 GiB is refused and 4 GiB - 1 passes.
    // Without a size there is nothing to compare, so FAT32 gives no message.
    std::optional<std::uint64_t> size;
    // Empty means the check has no objection.
    std::optional<std::string> want;
  } cases[] = {
      {100 * MiB, "ext4", 90 * MiB, 90 * MiB, space_100_90},
      {100 * MiB, "ext4", 80 * MiB, 80 * MiB, std::nullopt},
      {100 * MiB, "ext4", 84 * MiB, std::nullopt, std::nullopt}, // exactly needed + 16 MiB free
      {100 * MiB, "ext4", 84 * MiB + 1, std::nullopt,
       "Not enough free space on the disk: the file needs 84.00 MB more and 16.00 MB must stay free, only "
       "100.00 MB free."},
      {0, "ext4", 0, 5 * GiB, std::nullopt}, // nothing needed: never the space message
      {512, "ext4", 1, std::nullopt,
       "Not enough free space on the disk: the file needs 1 B more and 16.00 MB must stay free, only 512 B "
       "free."},
      {100 * GiB, "ext4", UINT64_MAX, std::nullopt,
       "Not enough free space on the disk: the file needs 16777216.00 TB more and 16.00 MB must stay free, "
       "only 100.00 GB free."},
      {100 * GiB, "FAT32", GiB, 5 * GiB, fat_message("FAT32")},
      {100 * GiB, "fat", GiB, 5 * GiB, fat_message("fat")},
      {100 * GiB, "FAT32", GiB, 4 * GiB, fat_message("FAT32")},
      {100 * GiB, "FAT32", GiB, 4 * GiB - 1, std::nullopt},
      {100 * GiB, "FAT32", GiB, std::nullopt, std::nullopt},
      {100 * GiB, "exFAT", GiB, 5 * GiB, std::nullopt},
      {100 * GiB, "NTFS", GiB, 5 * GiB, std::nullopt},
      {100 * GiB, "FAT16x", GiB, 5 * GiB, std::nullopt},
      {100 * MiB, "FAT32", 90 * MiB, 5 * GiB, space_100_90}, // the space message comes first
      {std::nullopt, "FAT32", 90 * MiB, 5 * GiB,
       fat_message("FAT32")}, // a failed free-space query is skipped
      {std::nullopt, std::nullopt, 90 * MiB, 5 * GiB, std::nullopt},
  };
  for (const auto &c : cases) {
    FakeVolumes v;
    v.free = c.free;
    v.name = c.fs_name;
    EXPECT_EQ(check_disk_space(root, c.needed, c.size, v), c.want)
        << c.needed << " of " << (c.free ? *c.free : 0) << " on " << c.fs_name.value_or("?");
  }
}

// A download folder may not exist yet, so the check has to climb to a parent that does before it
// queries the volume.
TEST_F(TempDir, DiskCheckMeasuresTheNearestExistingFolder) {
  FakeVolumes v;
  v.free = 100 * GiB;
  v.name = "FAT32";
  fs::create_directories(root / "a");
  // With 100 GiB free the space check passes and the FAT check runs too, which is why two queries
  // are recorded, both for the existing folder "a".
  EXPECT_TRUE(check_disk_space(root / "a" / "new" / "deeper", GiB, 5 * GiB, v));
  ASSERT_EQ(v.asked.size(), 2u);
  EXPECT_EQ(v.asked[0], root / "a");
  EXPECT_EQ(v.asked[1], root / "a");

  // Cleared so that the first entry below belongs to the next call.
  v.asked.clear();
  // None of these folders exists, so the climb ends at the root folder.
  EXPECT_TRUE(check_disk_space("/nonexistent-yorv/x/y", GiB, 5 * GiB, v));
  EXPECT_EQ(v.asked.at(0), fs::path("/"));
}

TEST_F(TempDir, RealVolumeQueries) {
  auto free = system_volume_queries().free_bytes(root);
  ASSERT_TRUE(free);
  EXPECT_GT(*free, 0u);
  // The queries themselves don't climb: a missing folder gives an empty result. Finding an
  // existing parent is left to check_disk_space.
  EXPECT_FALSE(system_volume_queries().free_bytes(root / "missing"));
  EXPECT_FALSE(system_volume_queries().file_system_name(root / "missing"));
  // More than any disk holds: the real query gives the message with its own free figure.
  auto msg = check_disk_space(root / "new", UINT64_MAX - 1, std::nullopt);
  ASSERT_TRUE(msg);
  // Only the start is compared, because the free figure at the end depends on the machine.
  EXPECT_TRUE(
      msg->starts_with("Not enough free space on the disk: the file needs 16777216.00 TB more and 16.00 MB "
                       "must stay free, only "))
      << *msg;
  EXPECT_EQ(check_disk_space(root, 0, 5 * GiB), std::nullopt); // the temp folder is not FAT
}

// A 100 MiB tmpfs mounted in a private mount namespace: real statvfs figures.
TEST_F(TempDir, RealSpaceMessageOnSmallTmpfs) {
  auto mnt = root / "mnt";
  fs::create_directories(mnt);
  // The results come back as one string, a line for each check, with "none" for no message. The
  // "\x01" marker tells a failed mount apart from a real result.
  auto got = in_mount_namespace([&]() -> std::string {
    if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=100m") != 0)
      return "\x01";
    std::string out;
    out += check_disk_space(mnt / "new" / "category", 90 * MiB, 90 * MiB).value_or("none") + "\n";
    // 80 + 16 = 96 MiB fits into 100 MiB, so this line is "none", and so is the next one, where
    // nothing more is needed.
    out += check_disk_space(mnt, 80 * MiB, 80 * MiB).value_or("none") + "\n";
    out += check_disk_space(mnt, 0, 80 * MiB).value_or("none") + "\n";
    out += system_volume_queries().file_system_name(mnt).value_or("?") + "\n";
    ::umount(mnt.c_str());
    return out;
  });
  // Both an empty result and the marker mean that nothing was measured, so there is nothing to
  // compare.
  if (!got || *got == "\x01")
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("mount namespaces are not available here");
  EXPECT_EQ(*got, space_100_90 + "\nnone\nnone\ntmpfs\n");
}

// A real FAT32 image on a loop device, where mkfs.vfat and loop mounts are available.
TEST_F(TempDir, RealFatMessageOnLoopMount) {
  auto mkfs = find_on_path("mkfs.vfat");
  // The sbin folders are often not on an ordinary user's PATH, so a failed lookup is followed by a
  // look at the usual place.
  if (!mkfs && fs::exists("/sbin/mkfs.vfat"))
    mkfs = "/sbin/mkfs.vfat";
  if (!mkfs)
    GTEST_SKIP() << "mkfs.vfat is not installed";
  auto image = root / "fat.img";
  {
    // resize_file works only on an existing file, so an empty one is made first and then stretched
    // to 64 MiB.
    std::ofstream(image).close();
    fs::resize_file(image, 64 * MiB);
  }
  ProcessSpec mk;
  // "-F 32" forces FAT32; left to itself mkfs.vfat picks the FAT type from the volume size.
  mk.argv = {mkfs->string(), "-F", "32", image.string()};
  mk.capture_output = true;
  auto made = run_process(mk);
  ASSERT_TRUE(made && made->succeeded()) << (made ? made->err : made.error().message);
  auto mnt = root / "fat";
  fs::create_directories(mnt);
  auto got = in_mount_namespace([&]() -> std::string {
    ProcessSpec m;
    // The mount program is used here instead of the system call because the loop option, which
    // ties the image to a loop device, is handled by the program.
    m.argv = {"/bin/mount", "-o", "loop", image.string(), mnt.string()};
    m.capture_output = true;
    auto r = run_process(m);
    if (!r || !r->succeeded())
      return "\x01";
    std::string out;
    // GiB / 1024 is 1 MiB. With the 16 MiB reserve that fits on the 64 MiB image, so the space
    // message doesn't hide the FAT one.
    out += check_disk_space(mnt / "new", GiB / 1024, 5 * GiB).value_or("none") + "\n";
    out += check_disk_space(mnt, GiB / 1024, 4 * GiB - 1).value_or("none") + "\n";
    ::umount(mnt.c_str());
    return out;
  });
  if (!got)
    GTEST_SKIP() << "loop mounts are not available here";
  EXPECT_EQ(*got, fat_message("FAT32") + "\nnone\n");
}

// ---- File times ----

TEST_F(TempDir, ModifiedTimeIsWholeSecondsOnly) {
  auto file = root / "done.bin";
  write_file(file, "x");
  auto folder = root / "folder";
  fs::create_directories(folder);
  // A known access time that must stay.
  timespec keep[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
  // The first entry sets the access time and UTIME_OMIT leaves the modification time alone. The
  // end of the test reads this access time back.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), keep, 0), 0);

  // Half a second before 1970 must give -1, so the fraction is dropped towards the past; rounding
  // towards zero would give 0. The folder row shows that directories are accepted as well.
  struct Case {
    fs::path target;
    system_clock::time_point when;
    std::int64_t want;
  } cases[] = {
      {file, sys_days{2024y / May / 1} + 12h + 750ms, 1714564800},
      {folder, sys_days{2024y / May / 1} + 12h, 1714564800},
      {file, sys_days{1969y / December / 31} + 23h + 59min + 59s + 500ms, -1}, // the fraction is dropped
      {file, sys_days{1970y / January / 1}, 0},
  };
  for (const auto &c : cases) {
    auto r = set_file_modified_time(c.target, c.when);
    ASSERT_TRUE(r) << r.error().message;
    struct stat st {};
    ASSERT_EQ(::stat(c.target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, c.want);
    // The 750 ms and 500 ms of the rows above must not reach the file system.
    EXPECT_EQ(st.st_mtim.tv_nsec, 0);
  }
  // Three rows have set the file's modification time by now, and the access time must still be the
  // one given at the start.
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1000000000);
}

TEST_F(TempDir, ModifiedTimeFailures) {
  auto r = set_file_modified_time(root / "missing", system_clock::now());
  ASSERT_FALSE(r);
  // The code is the plain errno, while the message adds the path, the system's text and the
  // number.
  EXPECT_EQ(r.error().code, ENOENT);
  EXPECT_EQ(r.error().message, "could not set the modification time of " + (root / "missing").string() +
                                   ": No such file or directory (os error 2)");

  auto file = root / "f";
  write_file(file, "x");
  // The file exists, so EINVAL can come only from the date: a time out of range is reported, not
  // moved to the nearest valid one. The type counts seconds because a 64-bit nanosecond count
  // reaches only about 292 years either side of 1970.
  for (sys_seconds t :
       {sys_seconds{sys_days{1600y / December / 31}}, sys_seconds{sys_days{30828y / January / 1}}}) {
    auto out = set_file_modified_time(file, t);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error().code, EINVAL);
  }
}

// ---- Power actions ----

namespace {

// Declared in this test and handed straight to power_action, which therefore has to accept the
// caller's own enum type.
enum class Action { Nothing, Exit, Sleep, Shutdown, Hibernate };

// Writes down the calls, so the table can compare them without the machine going to sleep.
// hibernate takes no force flag, so both Hibernate rows expect the same entry.
struct RecordingPower : PowerActions {
  std::vector<std::string> calls;
  void suspend(bool force) override { calls.push_back(force ? "suspend force" : "suspend"); }
  void hibernate() override { calls.push_back("hibernate"); }
  void power_off(bool force) override { calls.push_back(force ? "power_off force" : "power_off"); }
};

} // namespace

// Nothing and Exit must leave the backend alone even with force set; the other actions make
// exactly one call.
TEST(PowerAction, ActionsReachTheBackend) {
  struct Case {
    Action action;
    bool force;
    std::vector<std::string> want;
  } cases[] = {
      {Action::Nothing, false, {}},
      {Action::Nothing, true, {}},
      {Action::Exit, true, {}},
      {Action::Sleep, false, {"suspend"}},
      {Action::Sleep, true, {"suspend force"}},
      {Action::Shutdown, false, {"power_off"}},
      {Action::Shutdown, true, {"power_off force"}},
      {Action::Hibernate, false, {"hibernate"}},
      {Action::Hibernate, true, {"hibernate"}},
  };
  for (const auto &c : cases) {
    RecordingPower rec;
    power_action(c.action, c.force, rec);
    EXPECT_EQ(rec.calls, c.want) << static_cast<int>(c.action) << " " << c.force;
  }
}

TEST(PowerAction, SystemctlCommandLines) {
  auto systemctl = SystemctlPowerActions::systemctl_path();
  if (!systemctl)
    GTEST_SKIP() << "systemctl is not installed";
  EXPECT_TRUE(systemctl->is_absolute());
  std::vector<std::vector<std::string>> seen;
  // The function passed in receives each command line in place of a started process, so no row
  // suspends or powers off the machine.
  SystemctlPowerActions actions([&](const std::vector<std::string> &argv) { seen.push_back(argv); });
  const std::string s = systemctl->string();
  struct Case {
    Action action;
    bool force;
    std::vector<std::string> want;
  } cases[] = {
      {Action::Sleep, false, {s, "suspend"}},
      {Action::Sleep, true, {s, "suspend", "--ignore-inhibitors"}},
      {Action::Shutdown, false, {s, "poweroff"}},
      {Action::Shutdown, true, {s, "poweroff", "--ignore-inhibitors"}},
      {Action::Hibernate, true, {s, "hibernate"}},
  };
  for (const auto &c : cases) {
    // The backend is shared by the rows and appends to the same vector, so it is emptied before
    // each one.
    seen.clear();
    power_action(c.action, c.force, actions);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], c.want);
  }
  seen.clear();
  power_action(Action::Exit, true, actions);
  EXPECT_TRUE(seen.empty());
}

// ---- Virus scan ----

TEST_F(TempDir, ScanCommandTable) {
  // PATH will hold this folder alone, so a clamscan installed on the machine can't change the row
  // that expects nothing to start.
  auto bin = root / "bin";
  auto scanner = make_script(bin / "scanner", "exit 0");
  make_script(bin / "with space" / "scan", "exit 0");
  ::setenv("PATH", bin.c_str(), 1);
  // Never created: building the command needs the program to exist, as the bin/missing row shows,
  // but not the scanned file. The space in the name checks that the path stays one argument.
  const fs::path file = "/downloads/My File.zip";
  const std::string f = file.string(), s = scanner.string();
  using V = std::vector<std::string>;

  // The arguments are split much as a shell does, with quotes and backslashes, and [File] is
  // replaced wherever it stands, even inside a word: "--log=[File].log" becomes
  // "--log=/downloads/My File.zip.log". Without [File] the path is added at the end. Blanks and
  // quotes around the program are stripped, and a program of blanks alone gives no command.
  struct Case {
    std::string program, args;
    std::optional<V> want;
  } cases[] = {
      {"", "[File]", std::nullopt}, // no clamscan on PATH: nothing is started
      {s, "[File]", V{s, f}},
      {"scanner", "[File]", V{s, f}}, // a bare name is found on PATH
      {s, "/scan [File] /quiet", V{s, "/scan", f, "/quiet"}},
      {s, "/scan", V{s, "/scan", f}},
      {s, "  /scan  ", V{s, "/scan", f}},
      {s, "", V{s, f}},
      {s, "[File] [File]", V{s, f, f}},
      {s, "  [File]  ", V{s, f}},
      {s, "--log=[File].log", V{s, "--log=" + f + ".log"}},
      {s, "--db \"my db\" 'a b' c\\ d \"[File]\"", V{s, "--db", "my db", "a b", "c d", f}},
      {"  \"" + s + "\"  ", "[File]", V{s, f}},
      {"\"\"" + s + "\"", "", V{s, f}},
      {"\"" + (bin / "with space" / "scan").string() + "\"", "-x",
       V{(bin / "with space" / "scan").string(), "-x", f}},
      {(bin / "missing").string(), "[File]", std::nullopt},
      {"   ", "", std::nullopt},
  };
  for (const auto &c : cases)
    EXPECT_EQ(virus_scan_command(file, c.program, c.args), c.want) << c.program << " | " << c.args;

  // With no program set, clamscan from PATH takes the path alone whatever the arguments say.
  auto clamscan = make_script(bin / "clamscan", "exit 0");
  EXPECT_EQ(virus_scan_command(file, "", "--nothing [File] x"), (V{clamscan.string(), f}));
  // A relative name that starts with a dash gets "./" in front, so the scanner reads it as a path
  // and not as options.
  EXPECT_EQ(virus_scan_command("-rf", s, "[File]"), (V{s, "./-rf"}));
}

TEST_F(TempDir, ScannerGetsHostileNamesAsOneArgument) {
  auto log = root / "argv.bin";
  // The script ends each argument it got with a NUL, the one byte no argument can hold, so spaces
  // and newlines in names can't blur where one ends.
  auto scanner = make_script(root / "scan.sh", "printf '%s\\0' \"$@\" > '" + log.string() + "'\nexit 0");
  const std::string names[] = {"a b.zip",       "q\"uote.zip", ";rm -rf x", "$(id).zip",
                               "new\nline.zip", "`id`",        "it's.zip"};
  for (const auto &name : names) {
    auto file = root / "dl" / name;
    write_file(file, "data");
    // Removed so that the log of the previous name can't be taken for this one.
    fs::remove(log);
    EXPECT_EQ(virus_scan_file_and_wait(file, scanner.string(), "--scan [File] --quiet", 10s),
              ScanResult::Clean);
    // The lengths are given because a string built from a plain literal stops at the first NUL:
    // "--scan" and its NUL make 7 bytes, and "--quiet" between two NULs makes 9.
    EXPECT_EQ(read_file(log), std::string("--scan\0", 7) + file.string() + std::string("\0--quiet\0", 9))
        << name;
  }
}

TEST_F(TempDir, ScanResults) {
  auto file = root / "done.bin";
  write_file(file, "EICAR-like test bytes");
  // A scanner of our own that flags any file holding "EICAR".
  auto scanner = make_script(root / "scan.sh", "grep -q EICAR \"$1\" && exit 1; exit 0");
  auto clean = root / "clean.bin";
  write_file(clean, "nothing here");
  auto slow = make_script(root / "slow.sh", "sleep 20");

  // A non-zero exit and a timeout both count as Failed, while a program that can't be found gives
  // NotStarted, so callers can tell a bad scan from none.
  struct Case {
    fs::path file;
    std::string program;
    ScanResult want;
    // The slow row sets 500 ms against a script that sleeps 20 s; the others keep this default.
    std::chrono::milliseconds timeout = 30s; // ample for a loaded machine
  } cases[] = {
      {file, scanner.string(), ScanResult::Failed},
      {clean, scanner.string(), ScanResult::Clean},
      {clean, slow.string(), ScanResult::Failed, 500ms}, // killed at the timeout
      {clean, (root / "missing").string(), ScanResult::NotStarted},
  };
  for (const auto &c : cases)
    EXPECT_EQ(virus_scan_file_and_wait(c.file, c.program, "[File]", c.timeout), c.want) << c.program;

  ::setenv("PATH", (root / "empty").c_str(), 1);
  // PATH now names a folder that doesn't exist, so the search for clamscan finds nothing.
  EXPECT_EQ(virus_scan_file_and_wait(clean, "", "[File]", 500ms), ScanResult::NotStarted);
}

TEST_F(TempDir, ScanStartsWithoutWaiting) {
  auto log = root / "scanned.txt";
  // The script writes under another name and then renames, so the loop below can't see the log
  // half written. The sleep of 0.3 s makes a call that waits measurable.
  auto scanner =
      make_script(root / "scan.sh", "sleep 0.3; printf '%s' \"$1\" > '" + log.string() + ".tmp'; mv '" +
                                        log.string() + ".tmp' '" + log.string() + "'");
  auto file = root / "f.bin";
  write_file(file, "x");
  auto start = steady_clock::now();
  virus_scan_file(file, scanner.string(), "[File]");
  // The limit lies below the script's 300 ms sleep, so a call that waited for the scanner would
  // fail here.
  EXPECT_LT(steady_clock::now() - start, 250ms);
  auto end = steady_clock::now() + 10s;
  while (!fs::exists(log) && steady_clock::now() < end)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(read_file(log), file.string());
  virus_scan_file(file, (root / "missing").string(), "[File]"); // nothing to start: no trace
}

// ---- Data folder ----

TEST_F(TempDir, DataFolderAndMigration) {
  // Only settings.json and downloads.json are carried over, so other.txt is missing from the
  // expected files. An existing data folder, even an empty one, stops the copying.
  struct Case {
    std::string name;
    std::map<std::string, std::string> older; // files of the older folder
    bool data_exists;
    std::map<std::string, std::string> want; // files of the data folder afterwards
    bool created;
  } cases[] = {
      {"new user", {}, false, {}, false},
      {"older edition",
       {{"settings.json", "{\"version\":4}"}, {"downloads.json", "[]"}, {"other.txt", "x"}},
       false,
       {{"settings.json", "{\"version\":4}"}, {"downloads.json", "[]"}},
       true},
      {"only the list", {{"downloads.json", "[1]"}}, false, {{"downloads.json", "[1]"}}, true},
      {"data folder already there", {{"settings.json", "{}"}}, true, {}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto home = root / c.name;
    auto share = home / "share";
    // Lives for one row, so the variables are put back before the next row sets its own.
    EnvGuard env;
    env.set("HOME", (home / "home").string());
    env.set("XDG_DATA_HOME", share.string());
    auto older = share / "Tovimar" / "Tovimar" / "data";
    if (!c.older.empty() || c.created)
      fs::create_directories(older);
    for (const auto &[n, t] : c.older)
      write_file(older / n, t);
    auto data = share / "Oxel" / "OxelDownload" / "data";
    if (c.data_exists)
      fs::create_directories(data);

    EXPECT_EQ(data_folder(), data);
    // For a new user the path is returned but the folder isn't made.
    EXPECT_EQ(fs::exists(data), c.created || c.data_exists);
    if (c.created) {
      // Both the data folder and the parent made on the way to it are closed to other users.
      EXPECT_EQ(mode_of(data), 0700u);
      EXPECT_EQ(mode_of(share / "Oxel"), 0700u);
    }
    std::map<std::string, std::string> files;
    if (fs::exists(data))
      for (const auto &e : fs::directory_iterator(data)) {
        files[e.path().filename().string()] = read_file(e.path());
        EXPECT_EQ(mode_of(e.path()), 0600u);
      }
    EXPECT_EQ(files, c.want);
    for (const auto &[n, t] : c.older)
      EXPECT_EQ(read_file(older / n), t); // the older folder is left as it was

    // Later calls find the folder and copy nothing again.
    if (c.created) {
      // In the row with only the list this creates settings.json in the older folder, so a second
      // copying would show up as a new file in the data folder; in the other row it would show as
      // changed text.
      write_file(older / "settings.json", "changed");
      EXPECT_EQ(data_folder(), data);
      if (c.want.count("settings.json"))
        EXPECT_EQ(read_file(data / "settings.json"), c.want.at("settings.json"));
      else
        EXPECT_FALSE(fs::exists(data / "settings.json"));
    }
  }
}

// An unset, a relative and an empty XDG_DATA_HOME all lead to .local/share under HOME.
TEST_F(TempDir, DataFolderFromEnvironment) {
  EnvGuard env;
  env.set("HOME", (root / "home").string());
  env.set("XDG_DATA_HOME", std::nullopt);
  EXPECT_EQ(data_folder(), root / "home" / ".local" / "share" / "Oxel" / "OxelDownload" / "data");
  env.set("XDG_DATA_HOME", "relative/share"); // not absolute: ignored
  EXPECT_EQ(data_folder(), root / "home" / ".local" / "share" / "Oxel" / "OxelDownload" / "data");
  env.set("XDG_DATA_HOME", "");
  EXPECT_EQ(data_folder(), root / "home" / ".local" / "share" / "Oxel" / "OxelDownload" / "data");
  // With no older folder to copy from, none of the lookups may create anything.
  EXPECT_FALSE(fs::exists(root / "home"));
}

// No HOME and no entry in the password database: the relative fallback.
TEST_F(TempDir, DataFolderWithoutAnyHome) {
  auto empty = root / "passwd";
  write_file(empty, "");
  // The bind mount comes before the change of user because mounting needs privileges that the new
  // user lacks.
  auto got = in_mount_namespace([&]() -> std::string {
    if (::mount(empty.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
      return "\x01";
    // Some name services make up an entry for root, so the lookup runs as a user nobody has.
    if (::setresgid(54321, 54321, 54321) != 0 || ::setresuid(54321, 54321, 54321) != 0)
      return "\x01";
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    // Both answers travel in one string, split by a bar, so that one comparison covers the folder
    // and the missing home.
    std::string out = data_folder().string() + "|" + (user_home() ? user_home()->string() : "none");
    ::umount("/etc/passwd");
    return out;
  });
  if (!got || *got == "\x01")
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("mount namespaces are not available here");
  EXPECT_EQ(*got, "oxel-data|none");
}

// Parents made on the way get 0700 as well; with a usual umask of 022 plain directory creation
// would leave them at 0755.
TEST_F(TempDir, PrivateDirectories) {
  auto dir = root / "a" / "b" / "c";
  ASSERT_TRUE(create_private_directories(dir));
  EXPECT_EQ(mode_of(root / "a"), 0700u);
  EXPECT_EQ(mode_of(dir), 0700u);
  ASSERT_TRUE(create_private_directories(dir)); // existing is fine
  write_file(root / "file", "x");
  // A regular file in the folder's place is an error, not an "already exists" success.
  auto r = create_private_directories(root / "file");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, ENOTDIR);
}
