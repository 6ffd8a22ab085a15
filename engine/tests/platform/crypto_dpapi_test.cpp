/*
 * Exercises the sealing of secrets with a key kept in a file under the user's configuration
 * directory. There are two stored forms: records marked "dpapi:" in base64, whose reading reports
 * errors, and settings marked "enc:" in hex, which come back as stored when they can't be opened.
 * Both forms depend on the same key file, so the tests switch keys by pointing XDG_CONFIG_HOME at
 * another directory. Later tests cover damaged and missing keys, the notices about them, and
 * processes or threads that need the key for the first time together.
 */
#include "crypto_dpapi.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "test_support.h"
#include "text_util.h"

using namespace yorv::engine;
namespace fs = std::filesystem;

namespace {

// Gives each test its own temporary root, so that a key made by one test doesn't serve another and
// the user's real key isn't touched.
class ProtectedText : public ::testing::Test {
protected:
  // A failed assertion here keeps the test body from running, so nothing is sealed before the
  // environment points into the temporary root. HOME is redirected as well, because the key path
  // falls back to it.
  void SetUp() override {
    ASSERT_TRUE(fs::is_directory(root));
    use_config("config");
    ::setenv("HOME", (root / "home").c_str(), 1);
  }
  // Selects the key by name. The directory isn't created here, so a name not used before stands
  // for a user without a key, and going back to an earlier name brings its key back.
  void use_config(const std::string &name) { ::setenv("XDG_CONFIG_HOME", (root / name).c_str(), 1); }
  yorv::test::TempDir dir{"yorv-crypto"};
  // Must stay below dir: members are initialised in the order of declaration, and this one copies
  // the path from it.
  fs::path root = dir.path;
};

} // namespace

TEST_F(ProtectedText, RoundTripsInBothForms) {
  const std::string secrets[] = {"a",
                                 "hunter2",
                                 "pässwörd ✓",
                                 std::string(10000, 'x'),
                                 "line\nbreak\0nul",
                                 "dpapi:looks-protected",
                                 " spaced "};
  // One secret begins with "dpapi:" itself. It must be sealed like any other text, and opening
  // must remove just the one layer.
  for (const auto &s : secrets) {
    auto rec = dpapi_protect(s);
    ASSERT_TRUE(rec) << rec.error().message;
    ASSERT_TRUE(rec->starts_with("dpapi:"));
    // The six characters of "dpapi:" are left out; what remains must be whole base64 groups of
    // four.
    EXPECT_EQ((rec->size() - 6) % 4, 0u);
    if (s.size() >= 6) { // a short text may turn up in base64 by chance
      EXPECT_EQ(rec->find(s), std::string::npos);
    }
    auto back = dpapi_unprotect(*rec);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, s);

    auto enc = protect_settings_secret(s);
    ASSERT_TRUE(enc.starts_with("enc:")) << enc;
    auto digits = enc.substr(4);
    EXPECT_EQ(digits.size() % 2, 0u);
    EXPECT_EQ(digits.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(unprotect_settings_secret(enc), s);
    // Sealing writes lower-case hex, but reading has to accept upper case too.
    EXPECT_EQ(unprotect_settings_secret("enc:" + ascii_upper(digits)), s);
  }
  // Each protection uses a fresh nonce.
  EXPECT_NE(*dpapi_protect("same"), *dpapi_protect("same"));
}

// An empty secret stays empty in both forms and gets no prefix, so "nothing stored" needs no key.
TEST_F(ProtectedText, EmptyAndPlainTexts) {
  EXPECT_EQ(*dpapi_protect(""), "");
  EXPECT_EQ(*dpapi_unprotect(""), "");
  EXPECT_EQ(protect_settings_secret(""), "");
  EXPECT_EQ(unprotect_settings_secret(""), "");
  EXPECT_FALSE(fs::exists(secret_key_path())); // nothing was protected, so no key was made

  // Texts that aren't whole hex bytes after an exact lower-case "enc:" are taken for plain values:
  // an odd number of digits, a letter beyond f, no digits at all, or the prefix in capitals.
  struct Case {
    const char *stored;
  } unchanged[] = {{"abc"}, {"enc:abc"}, {"enc:0g"}, {"enc:zz"}, {"enc:"}, {"ENC:00"}, {"plain secret"}};
  for (const auto &c : unchanged)
    EXPECT_EQ(unprotect_settings_secret(c.stored), c.stored) << c.stored;
  EXPECT_EQ(*dpapi_unprotect("abc"), "abc");
  EXPECT_EQ(*dpapi_unprotect("DPAPI:abc"), "DPAPI:abc");
}

// The shape of the text decides whether it counts as already sealed. 01 followed by 28 more bytes
// in hex passes in either letter case, while 57 digits, an odd number, or the single byte 00 do
// not. Without this rule, saving settings under the wrong key would seal a foreign blob a second
// time.
TEST_F(ProtectedText, SettingsFormKeepsOnlyStoredBlobs) {
  // A stored blob that could not be opened (another user's) goes back as it was.
  for (std::string foreign : {"enc:01" + std::string(2 * 28, 'a'), "enc:01" + std::string(2 * 28, 'A')})
    EXPECT_EQ(protect_settings_secret(foreign), foreign);
  // Plain secrets that only begin with the prefix are protected, never stored as they are.
  for (const std::string &plain :
       std::vector<std::string>{"enc:already", "enc:", "enc:00", "enc:" + std::string(57, 'a'), "enc:zz"}) {
    auto stored = protect_settings_secret(plain);
    ASSERT_TRUE(stored.starts_with("enc:")) << plain;
    // Returning the plain text here would leave a secret readable in the settings just because it
    // begins with "enc:".
    EXPECT_NE(stored, plain);
    EXPECT_EQ(unprotect_settings_secret(stored), plain);
  }
}

// Carriage returns, line feeds and spaces are skipped, and so are equals signs, even in front or
// in the middle. A tab, a # or the - of the URL alphabet makes the whole record fail.
TEST_F(ProtectedText, Base64ReadingRules) {
  auto rec = *dpapi_protect("correct horse");
  std::string b64 = rec.substr(6);

  struct Case {
    std::string body;
    bool ok;
  } cases[] = {
      {b64, true},
      {b64.substr(0, 5) + "\r\n " + b64.substr(5, 7) + "\n" + b64.substr(12), true},
      {"==" + b64.substr(0, 10) + "=" + b64.substr(10), true},
      {b64.substr(0, 4) + "\t" + b64.substr(4), false},
      {b64.substr(0, 4) + "#" + b64.substr(4), false},
      {b64 + "-", false},
  };
  for (const auto &c : cases) {
    auto got = dpapi_unprotect("dpapi:" + c.body);
    if (c.ok) {
      ASSERT_TRUE(got) << c.body << ": " << got.error().message;
      EXPECT_EQ(*got, "correct horse");
    } else {
      ASSERT_FALSE(got) << c.body;
      EXPECT_EQ(got.error().message, "invalid base64 char");
    }
  }
}

TEST_F(ProtectedText, DamagedOrForeignBlobs) {
  const std::string secret = "s3cret-value";
  auto rec = *dpapi_protect(secret);
  auto enc = protect_settings_secret(secret);

  // One changed character inside the sealed part.
  std::string flipped = rec;
  // Index 10 is the fifth base64 character after the six-character prefix. Choosing between A and
  // B makes sure the character really changes.
  flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
  // Besides the altered record these are a body of only three bytes, an empty body and a record
  // cut short. All give the same message, since a wrong key and damaged data can't be told apart
  // when opening fails.
  std::string cases[] = {flipped, "dpapi:AAAA", "dpapi:", rec.substr(0, rec.size() - 8)};
  for (const auto &c : cases) {
    auto got = dpapi_unprotect(c);
    ASSERT_FALSE(got) << c;
    EXPECT_EQ(got.error().message, "could not read a stored password or cookie: it was sealed with another "
                                   "secret key than " +
                                       secret_key_path().string() + ", or it is damaged");
  }

  // Another user's key: the record form fails, the settings form stays as stored.
  use_config("other-config");
  auto got = dpapi_unprotect(rec);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "could not read a stored password or cookie: the secret key file " +
                                     secret_key_path().string() + " is missing");
  // The message is meant to be shown, so it may name the key file but not the secret.
  EXPECT_EQ(got.error().message.find(secret), std::string::npos);
  EXPECT_EQ(unprotect_settings_secret(enc), enc);
  EXPECT_EQ(unprotect_settings_secret("enc:00"), "enc:00");

  // With the first key back the record opens again, so the failed attempts changed neither the
  // record nor its key.
  use_config("config");
  EXPECT_EQ(*dpapi_unprotect(rec), secret);
}

// Sealing takes arbitrary bytes; the text is checked only on opening. The record form then fails,
// while the settings form puts U+FFFD in place of the bad bytes. In the surrogate row A0 can't
// follow ED, so each of the three bytes is replaced on its own.
TEST_F(ProtectedText, InvalidUtf8Plaintext) {
  auto rec = dpapi_protect(std::string("ab\xff\xfe", 4));
  ASSERT_TRUE(rec);
  auto got = dpapi_unprotect(*rec);
  ASSERT_FALSE(got);

  struct Case {
    std::string plain, want;
  } cases[] = {
      {"ab\xff", "ab\xEF\xBF\xBD"},
      {"\xC3", "\xEF\xBF\xBD"},
      {"x\xE2\x82y", "x\xEF\xBF\xBDy"}, // a cut three-byte sequence is one replacement
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate is not UTF-8
      {"ok \xE2\x82\xAC", "ok \xE2\x82\xAC"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(unprotect_settings_secret(protect_settings_secret(c.plain)), c.want);
}

TEST_F(ProtectedText, KeyFileIsPrivateAndOutsideData) {
  ASSERT_TRUE(dpapi_protect("x"));
  auto key = secret_key_path();
  EXPECT_EQ(key, root / "config" / "Oxel" / "OxelDownload" / "secret.key");
  struct stat st {};
  ASSERT_EQ(::stat(key.c_str(), &st), 0);
  // Only the permission bits are compared, without the file type that st_mode also holds. The
  // owner alone may read or write the key, and the directory checked below is closed to others as
  // well.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);
  ASSERT_EQ(::stat(key.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // No temporary files are left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(key.parent_path()), fs::directory_iterator()), 1);

  // Without XDG_CONFIG_HOME the key lives under the home's .config.
  ::unsetenv("XDG_CONFIG_HOME");
  // The key made earlier is still in the other directory; only the computed path is checked here,
  // and no new key is needed.
  EXPECT_EQ(secret_key_path(), root / "home" / ".config" / "Oxel" / "OxelDownload" / "secret.key");
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1); // not absolute: ignored
  EXPECT_EQ(secret_key_path(), root / "home" / ".config" / "Oxel" / "OxelDownload" / "secret.key");
}

TEST_F(ProtectedText, NoKeyMeansNoProtection) {
  // A regular file stands where a directory is needed, so creating the path fails with "Not a
  // directory" whatever rights the user running the tests has.
  std::ofstream(root / "file") << "x";
  ::setenv("XDG_CONFIG_HOME", (root / "file" / "below").c_str(), 1);
  auto got = dpapi_protect("secret");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "could not seal a password or cookie: the secret key file " +
                                     secret_key_path().string() +
                                     " can't be used: Not a directory (os error 20)");
  // The settings form has no way to return an error. It gives an empty text rather than the
  // unsealed secret.
  EXPECT_EQ(protect_settings_secret("secret"), "");

  // A damaged key file is never replaced: the secrets sealed with it would be lost.
  use_config("bad");
  fs::create_directories(root / "bad" / "Oxel" / "OxelDownload");
  std::ofstream(secret_key_path()) << "short";
  got = dpapi_protect("secret");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "could not seal a password or cookie: the secret key file " +
                                     secret_key_path().string() + " is damaged");
  // Still the five bytes of "short", so the failed attempt left the file alone.
  EXPECT_EQ(fs::file_size(secret_key_path()), 5u);
}

// A key that is missing, damaged or another one: opening fails and never makes a key, the settings form stays
// as stored, sealing with a damaged key fails (never ""), and each trouble is said once on standard error and
// once to the user interface.
TEST_F(ProtectedText, KeyTroublesKeepStoredSecretsAndAreSaidOnce) {
  // Both forms are sealed with the key of "config", which none of the rows below uses.
  const std::string rec = *dpapi_protect("cookie=1");
  const std::string enc = protect_settings_secret("proxy-password");
  (void)take_secret_key_notice();
  struct Case {
    const char *config;
    std::function<void()> prepare;
    const char *said; // part of the notice
    bool seals;       // a new secret can be sealed afterwards
  } cases[] = {
      {"missing", [] {}, " is missing, so stored passwords and cookies can't be read", true},
      {"damaged",
       [&] {
         fs::create_directories(secret_key_path().parent_path());
         std::ofstream(secret_key_path()) << "short";
       },
       " is damaged, so stored passwords and cookies can't be read", false},
      {"other", [] { ASSERT_TRUE(dpapi_protect("another key")); }, "were sealed with another secret key",
       true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.config);
    use_config(c.config);
    // Has to run after the switch of directory, because the steps work on whatever key path is
    // current.
    c.prepare();
    const bool had_key = fs::exists(secret_key_path());
    ::testing::internal::CaptureStderr();
    auto got = dpapi_unprotect(rec);
    EXPECT_FALSE(got);
    EXPECT_EQ(unprotect_settings_secret(enc), enc);
    // A second failure of the same kind must add no further line to the captured error output.
    EXPECT_FALSE(dpapi_unprotect(rec));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(fs::exists(secret_key_path()), had_key) << "opening made a key";
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    auto notice = take_secret_key_notice();
    ASSERT_TRUE(notice);
    EXPECT_EQ(*notice + "\n", err);
    EXPECT_FALSE(take_secret_key_notice());
    // The stored form goes back unchanged; a new secret is sealed, or the failure is returned.
    EXPECT_EQ(*seal_settings_secret(enc), enc);
    // With no key file a new key is made now, so sealing works although the old secrets stay
    // closed. A damaged file blocks it, since replacing that file would give up whatever was
    // sealed with it.
    auto sealed = seal_settings_secret("new-password");
    EXPECT_EQ(bool(sealed), c.seals);
    if (!c.seals) {
      EXPECT_EQ(sealed.error().message, "could not seal a password or cookie: the secret key file " +
                                            secret_key_path().string() + " is damaged");
      EXPECT_EQ(fs::file_size(secret_key_path()), 5u);
    }
    EXPECT_FALSE(take_secret_key_notice()); // the damaged key was said already
  }
  // Under the original key both forms open again, so none of the three troubles cost a stored
  // secret.
  use_config("config");
  EXPECT_EQ(*dpapi_unprotect(rec), "cookie=1");
  EXPECT_EQ(unprotect_settings_secret(enc), "proxy-password");
}

// The notice hands its form and its values apart, so that the user interface can show it translated; standard
// error gets the form with the values put in.
TEST_F(ProtectedText, KeyNoticeGivesItsFormAndValuesToATranslation) {
  const std::string rec = *dpapi_protect("cookie=1");
  (void)take_secret_key_notice();
  use_config("missing-for-the-form");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(dpapi_unprotect(rec));
  const std::string err = ::testing::internal::GetCapturedStderr();
  const std::string path = secret_key_path().string();
  std::vector<std::string> forms;
  std::vector<std::vector<std::string>> values;
  // The callback gets the form with its {} still in place and the values separately, and what it
  // returns becomes the notice. The angle brackets make that visible in the result.
  auto notice = take_secret_key_notice([&](std::string_view form, const std::vector<std::string> &v) {
    forms.emplace_back(form);
    values.push_back(v);
    return "<" + std::string(form) + ">";
  });
  ASSERT_TRUE(notice);
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(*notice, "<" + forms[0] + ">");
  // A path already put into the form would make it differ from user to user, and no translation
  // could be looked up by it.
  EXPECT_EQ(forms[0].find(path), std::string::npos);
  EXPECT_EQ(forms[0].rfind("The secret key file {} is missing", 0), 0u) << forms[0];
  EXPECT_EQ(values[0], std::vector<std::string>{path});
  EXPECT_NE(err.find("The secret key file " + path + " is missing"), std::string::npos) << err;
  use_config("config");
}

TEST_F(ProtectedText, ConcurrentFirstUseEndsWithOneKey) {
  // Several processes race to make the key; every blob must open with the one key that is left.
  constexpr int procs = 8;
  // Children report on ready that they have started, wait on go, and send their sealed text
  // through out.
  int ready[2], go[2], out[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(out), 0);
  std::vector<pid_t> kids;
  for (int i = 0; i < procs; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child closes its copy of the writing end of go, because its read ends only once no
    // process holds that end open. It leaves through _exit, which skips destructors and exit
    // handlers, so the parent's temporary directory isn't removed under the other children.
    if (pid == 0) {
      ::close(go[1]);
      ::close(out[0]);
      char c = 0;
      (void)!::write(ready[1], &c, 1);
      (void)!::read(go[0], &c, 1);
      auto rec = dpapi_protect("shared-" + std::to_string(i));
      // The newline separates the records. A line this short is written to the pipe in one piece,
      // so lines of different children don't mix.
      std::string line = (rec ? *rec : std::string("error")) + "\n";
      (void)!::write(out[1], line.data(), line.size());
      ::_exit(0);
    }
    kids.push_back(pid);
  }
  // One byte from each child shows that all of them are running before any is released, which
  // makes the race for the key likely.
  for (int i = 0; i < procs; ++i) {
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
  }
  ::close(go[1]); // releases every child at once
  ::close(out[1]);
  // The children are reaped before the pipe is read, so all eight lines must fit into its buffer.
  // Much longer texts would block a child in its write and this loop with it.
  for (pid_t pid : kids)
    ::waitpid(pid, nullptr, 0);
  std::string all;
  char buf[4096];
  // The read returns 0 at the end because the parent closed its writing end and the children have
  // exited.
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
    all.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  ::close(ready[0]);
  ::close(ready[1]);
  ::close(go[0]);

  std::vector<std::string> got;
  for (std::size_t p = 0, e; (e = all.find('\n', p)) != std::string::npos; p = e + 1) {
    auto rec = dpapi_unprotect(all.substr(p, e - p));
    ASSERT_TRUE(rec) << all.substr(p, e - p);
    got.push_back(*rec);
  }
  EXPECT_EQ(got.size(), static_cast<std::size_t>(procs));
  // Only the key itself may remain; a temporary file left by a process that lost the race would be
  // counted too.
  EXPECT_EQ(std::distance(fs::directory_iterator(secret_key_path().parent_path()), fs::directory_iterator()),
            1);
}

TEST_F(ProtectedText, ThreadsShareOneKey) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own element and the vector doesn't
  // move meanwhile. The index is captured by value, because the loop goes on changing it.
  std::vector<std::string> blobs(8);
  for (std::size_t i = 0; i < blobs.size(); ++i)
    threads.emplace_back([&, i] { blobs[i] = protect_settings_secret("t" + std::to_string(i)); });
  for (auto &t : threads)
    t.join();
  // Read only after the joins. A thread that had sealed with a key of its own would leave a blob
  // that comes back unopened here.
  for (std::size_t i = 0; i < blobs.size(); ++i)
    EXPECT_EQ(unprotect_settings_secret(blobs[i]), "t" + std::to_string(i));
}
