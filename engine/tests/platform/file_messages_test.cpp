// The messages of failed file and key operations: each says what failed, on which file, in the system's own
// words, and keeps the words and numbers that failure categories look for.

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "crypto_dpapi.h"
#include "data_folder.h"
#include "disk_space.h"
#include "file_moves.h"
#include "fileio.h"
#include "test_support.h"

using namespace yorv::engine;
namespace fs = std::filesystem;

namespace {

// Free space and sizes count in these units of 1,048,576 bytes; the message writes them as MB with
// two decimals, so 26 * MiB reads 26.00 MB.
constexpr std::uint64_t MiB = 1024 * 1024;

// Stands in for the real volume so that the space message has fixed numbers on whatever machine
// runs the test. 26 MiB lies between one amount and the sum of both: the case below asks for 16
// and a reserve of 16, which makes 32, so either would fit alone but not together.
struct FreeSpace : VolumeQueries {
  std::optional<std::uint64_t> free_bytes(const fs::path &) const override { return 26 * MiB; }
  std::optional<std::string> file_system_name(const fs::path &) const override { return "ext4"; }
};

// Gives an empty text on success, so an operation that should have failed but did not shows up as
// a mismatch with the wanted message.
std::string message_of(const Status &s) {
  return s ? "" : s.error().message;
}

} // namespace

// Builds one temporary tree, then runs each case and compares the whole message, not a part of it.
// The wanted texts are put together from the paths before any case runs. Cases run in table order,
// and the last one depends on an earlier one.
TEST(FileMessages, SayWhatFailedOnWhichFile) {
  yorv::test::TempDir dir("yorv-messages");
  const fs::path root = dir.path;
  // The first is a plain file that cases also use as a parent folder, which the system answers
  // with error 20; the second is never created, which gives error 2.
  const fs::path file = root / "plain.txt", missing = root / "missing";
  yorv::test::write_file(file, "x");
  yorv::test::write_file(root / "taken", "y");
  // Each case has a key folder of its own: a key once read stays known to the process.
  const auto key_in = [&](const std::string &config) {
    // Where the key is expected below a given configuration folder; the wanted messages name this
    // full path.
    return root / config / "Oxel" / "OxelDownload" / "secret.key";
  };
  ::setenv("HOME", (root / "home").c_str(), 1);
  // The variable holds for the whole process, so each key case has to set it itself before it
  // seals or opens. setenv copies the text, so the path passed in may be a temporary.
  const auto use_key_folder = [&](const fs::path &config) { ::setenv("XDG_CONFIG_HOME", config.c_str(), 1); };
  struct Case {
    const char *name;
    // The lambdas refer to the paths above by reference, so they may only run inside this test.
    std::function<std::string()> run;
    std::string want;
  } cases[] = {
      {"open a part file in a missing folder",
       [&] {
         auto f = OutputFile::open(missing / "a.tvpart");
         return f ? std::string() : f.error().message;
       },
       "could not open " + (missing / "a.tvpart").string() +
           " for writing: No such file or directory (os error 2)"},
      {"open a part file below a file",
       [&] {
         auto f = OutputFile::open(file / "a.tvpart");
         return f ? std::string() : f.error().message;
       },
       "could not open " + (file / "a.tvpart").string() + " for writing: Not a directory (os error 20)"},
      {"size a part file beyond any file system",
       [&] {
         auto f = OutputFile::open(root / "big.tvpart");
         // Opening has to succeed for the size error to appear; if it fails, its own message is
         // returned and the comparison shows which step broke. UINT64_MAX is the
         // 18446744073709551615 in the wanted text.
         return f ? message_of((*f)->set_size(UINT64_MAX)) : f.error().message;
       },
       "could not set the size of " + (root / "big.tvpart").string() +
           " to 18446744073709551615 bytes: File too large (os error 27)"},
      {"move a file that is not there", [&] { return message_of(move_path(missing, root / "b")); },
       "could not move " + missing.string() + " to " + (root / "b").string() + ": No such file or directory"},
      {"move onto a file", [&] { return message_of(move_path(file, root / "taken")); },
       "could not move " + file.string() + " to " + (root / "taken").string() + ": File exists"},
      {"make a folder below a file", [&] { return message_of(create_private_directories(file / "sub")); },
       "could not create the folder " + (file / "sub").string() + ": Not a directory (os error 20)"},
      {"take a file for a folder", [&] { return message_of(create_private_directories(file)); },
       "could not use " + file.string() + " as a folder: Not a directory (os error 20)"},
      {"set the time of a missing file",
       [&] { return message_of(set_file_modified_time(missing, std::chrono::system_clock::now())); },
       "could not set the modification time of " + missing.string() +
           ": No such file or directory (os error 2)"},
      {"too little space, with the reserve said",
       [&] { return check_disk_space(root, 16 * MiB, 16 * MiB, FreeSpace()).value_or(""); },
       "Not enough free space on the disk: the file needs 16.00 MB more and 16.00 MB must stay free, only "
       "26.00 "
       "MB free."},
      {"seal with a key folder below a file",
       [&] {
         // The configuration folder would lie below a plain file, so it can't be made and neither
         // can a key in it.
         use_key_folder(file / "config");
         auto r = dpapi_protect("secret");
         return r ? std::string() : r.error().message;
       },
       "could not seal a password or cookie: the secret key file " +
           (file / "config" / "Oxel" / "OxelDownload" / "secret.key").string() +
           " can't be used: Not a directory (os error 20)"},
      {"open with the key file missing",
       [&] {
         use_key_folder(root / "sealed-here");
         // Sealing must work here first: it gives a properly sealed text, so that the switch to a
         // folder without a key is the one thing wrong when it is opened.
         auto sealed = dpapi_protect("secret");
         if (!sealed)
           return sealed.error().message;
         use_key_folder(root / "no-key");
         auto r = dpapi_unprotect(*sealed);
         return r ? std::string() : r.error().message;
       },
       "could not read a stored password or cookie: the secret key file " + key_in("no-key").string() +
           " is missing"},
      {"seal with a damaged key file",
       [&] {
         use_key_folder(root / "damaged");
         // A file is there but its five bytes are no usable key, so the message must say damaged
         // and not missing.
         yorv::test::write_file(key_in("damaged"), "short");
         auto r = dpapi_protect("secret");
         return r ? std::string() : r.error().message;
       },
       "could not seal a password or cookie: the secret key file " + key_in("damaged").string() +
           " is damaged"},
      {"open what another key sealed",
       [&] {
         // Goes back to the folder in which the earlier case sealed, as a key has to be there for
         // this message. Run alone or moved ahead of that case, this one would meet a folder that
         // nothing has sealed in.
         use_key_folder(root / "sealed-here");
         auto r = dpapi_unprotect("dpapi:AAAA");
         return r ? std::string() : r.error().message;
       },
       "could not read a stored password or cookie: it was sealed with another secret key than " +
           key_in("sealed-here").string() + ", or it is damaged"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string got = c.run();
    EXPECT_EQ(got, c.want);
    // No message may contain this word, whatever operation it came from.
    EXPECT_EQ(got.find("Crypt"), std::string::npos);
  }
}
