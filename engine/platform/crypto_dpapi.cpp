#include "crypto_dpapi.h"

// Secrets are sealed with AES-256-GCM under a random per-user key kept in a 0600 file in the user's config
// folder (never in the data folder, so a copy of the data folder alone can't be opened).
// Blob layout: version byte (1) | 12-byte nonce | ciphertext | 16-byte tag; the version byte is also the AAD.

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "data_folder.h"
#include "os_error.h"
#include "text_util.h"
#include "utf8_text.h"
#include "whole_file.h"

namespace yorv::engine {
namespace {

constexpr unsigned char blob_version = 1;
constexpr std::size_t key_size = 32;
constexpr std::size_t nonce_size = 12;
constexpr std::size_t tag_size = 16;
constexpr std::string_view record_prefix = "dpapi:";
constexpr std::string_view settings_prefix = "enc:";

using Key = std::array<unsigned char, key_size>;
using Bytes = std::vector<unsigned char>;

// A failure of the stand-in, carried as an errno value; the text never holds a secret.
struct OsError {
  int code;
};

tl::expected<Key, OsError> read_key_file(const std::filesystem::path &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0)
    return tl::unexpected(OsError{errno});
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != static_cast<off_t>(key_size)) {
    ::close(fd);
    return tl::unexpected(OsError{EINVAL});
  }
  Key key{};
  std::size_t got = 0;
  while (got < key.size()) {
    ssize_t n = ::read(fd, key.data() + got, key.size() - got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      int err = n < 0 ? errno : EINVAL;
      ::close(fd);
      OPENSSL_cleanse(key.data(), key.size());
      return tl::unexpected(OsError{err});
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return key;
}

// Writes a fresh key to a private temporary file and links it into place, so the key file appears complete
// or not at all; when another process won the race, its key is the one kept.
tl::expected<Key, OsError> create_key_file(const std::filesystem::path &path) {
  Key key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
    return tl::unexpected(OsError{EIO});
  auto made =
      write_file_atomic(path, std::string_view(reinterpret_cast<const char *>(key.data()), key.size()),
                        AtomicWrite::never_replace());
  OPENSSL_cleanse(key.data(), key.size());
  if (!made && made.error().code != EEXIST)
    return tl::unexpected(OsError{made.error().code != 0 ? made.error().code : EIO});
  return read_key_file(path);
}

std::mutex key_mutex;
std::map<std::string, Key> key_cache; // by key-file path, so a changed environment finds its own key

// The key; only sealing makes one when there is none, so that opening a stored secret never hides a lost key
// behind a new one. A damaged key file is never replaced: the secrets sealed with it would be lost for good.
tl::expected<Key, OsError> user_key(bool create) {
  auto path = secret_key_path();
  if (path.empty())
    return tl::unexpected(OsError{ENOENT});
  std::lock_guard lock(key_mutex);
  if (auto it = key_cache.find(path.string()); it != key_cache.end())
    return it->second;
  auto key = read_key_file(path);
  if (!key && key.error().code == ENOENT && create) {
    if (auto made = create_private_directories(path.parent_path()); !made)
      return tl::unexpected(OsError{made.error().code});
    remove_stale_temp_files(path.parent_path());
    key = create_key_file(path);
  }
  if (key)
    key_cache.emplace(path.string(), *key);
  return key;
}

// Troubles with the key, each said once per process: on standard error when it happens, and to the user
// interface through take_secret_key_notice.
struct Notice {
  std::string form;
  std::vector<std::string> values;
};
std::mutex notice_mutex;
std::vector<std::string> notices_said;
std::vector<Notice> notices_pending;

// The form with each "{}" replaced by the next value.
std::string put_together(std::string_view form, const std::vector<std::string> &values) {
  std::string out;
  size_t next = 0;
  for (size_t at = form.find("{}"); at != std::string_view::npos; at = form.find("{}")) {
    out.append(form.substr(0, at));
    if (next < values.size())
      out.append(values[next++]);
    form.remove_prefix(at + 2);
  }
  out.append(form);
  return out;
}

void say_once(std::string form, std::vector<std::string> values) {
  std::string text = put_together(form, values);
  std::lock_guard lock(notice_mutex);
  if (std::find(notices_said.begin(), notices_said.end(), text) != notices_said.end())
    return;
  std::fprintf(stderr, "%s\n", text.c_str());
  notices_said.push_back(std::move(text));
  notices_pending.push_back({std::move(form), std::move(values)});
}

// A stored secret could not be opened; it is kept as stored.
void note_unreadable(int code) {
  const std::string path = secret_key_path().string();
  if (code == ENOENT)
    say_once(
        "The secret key file {} is missing, so stored passwords and cookies can't be read. They are kept "
        "as they are stored; put the key file back to use them.",
        {path});
  else if (code == EINVAL)
    say_once(
        "The secret key file {} is damaged, so stored passwords and cookies can't be read and new ones "
        "can't be stored. The stored ones are kept as they are; put a good copy of the key file back, or "
        "remove the damaged one to start a new key.",
        {path});
  else if (code == EBADMSG)
    say_once("Some stored passwords and cookies were sealed with another secret key than {} and can't be "
             "read. They are kept as they are stored.",
             {path});
  else
    say_once("The secret key file {} can't be read ({}), so stored passwords and cookies can't be read. They "
             "are kept as they are stored.",
             {path, os_error_text(code)});
}

// A new secret could not be sealed; whoever stores it reports the failure.
void note_unsealable(int code) {
  const std::string path = secret_key_path().string();
  if (code == EINVAL)
    note_unreadable(code);
  else
    say_once("The secret key file {} can't be used ({}), so new passwords and cookies can't be stored.",
             {path, os_error_text(code)});
}

struct CipherCtx {
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

tl::expected<Bytes, OsError> seal(std::string_view plain) {
  auto key = user_key(true);
  if (!key) {
    note_unsealable(key.error().code);
    return tl::unexpected(key.error());
  }
  Bytes blob(1 + nonce_size + plain.size() + tag_size);
  blob[0] = blob_version;
  unsigned char *nonce = blob.data() + 1;
  unsigned char *out = nonce + nonce_size;
  if (RAND_bytes(nonce, static_cast<int>(nonce_size)) != 1)
    return tl::unexpected(OsError{EIO});
  CipherCtx c;
  int len = 0;
  int fin = 0;
  bool ok =
      c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size), nullptr) == 1 &&
      EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key->data(), nonce) == 1 &&
      EVP_EncryptUpdate(c.ctx, nullptr, &len, blob.data(), 1) == 1 &&
      EVP_EncryptUpdate(c.ctx, out, &len, reinterpret_cast<const unsigned char *>(plain.data()),
                        static_cast<int>(plain.size())) == 1 &&
      EVP_EncryptFinal_ex(c.ctx, out + len, &fin) == 1 &&
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag_size), out + plain.size()) == 1;
  OPENSSL_cleanse(key->data(), key->size());
  if (!ok)
    return tl::unexpected(OsError{EIO});
  return blob;
}

// Gives the plain bytes of a blob sealed for this user, or EBADMSG for any blob that is not.
tl::expected<std::string, OsError> open_blob(const Bytes &blob) {
  if (blob.size() < 1 + nonce_size + tag_size || blob[0] != blob_version)
    return tl::unexpected(OsError{EBADMSG});
  auto key = user_key(false);
  if (!key)
    return tl::unexpected(key.error());
  const unsigned char *nonce = blob.data() + 1;
  const unsigned char *in = nonce + nonce_size;
  std::size_t n = blob.size() - 1 - nonce_size - tag_size;
  std::string plain(n, '\0');
  Bytes tag(in + n, in + n + tag_size);
  CipherCtx c;
  int len = 0;
  int fin = 0;
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(nonce_size), nullptr) == 1 &&
            EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key->data(), nonce) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, blob.data(), 1) == 1 &&
            EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char *>(plain.data()), &len, in,
                              static_cast<int>(n)) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag_size), tag.data()) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char *>(plain.data()) + len, &fin) == 1;
  OPENSSL_cleanse(key->data(), key->size());
  if (!ok) {
    OPENSSL_cleanse(plain.data(), plain.size());
    return tl::unexpected(OsError{EBADMSG});
  }
  return plain;
}

// Why a secret could not be sealed or opened, in words about the key file.
std::string key_failure(int code) {
  const std::string path = secret_key_path().string();
  if (path.empty())
    return "no home folder is known to keep the secret key file in";
  switch (code) {
  case ENOENT:
    return "the secret key file " + path + " is missing";
  case EINVAL:
    return "the secret key file " + path + " is damaged";
  case EBADMSG:
    return "it was sealed with another secret key than " + path + ", or it is damaged";
  default:
    return "the secret key file " + path + " can't be used: " + os_error_text(code);
  }
}

Error seal_error(int code) {
  return Error("could not seal a password or cookie: " + key_failure(code), ErrorKind::Failed, code);
}

std::string_view as_text(const Bytes &b) {
  return std::string_view(reinterpret_cast<const char *>(b.data()), b.size());
}

int b64_value(char c) {
  if (c >= 'A' && c <= 'Z')
    return c - 'A';
  if (c >= 'a' && c <= 'z')
    return c - 'a' + 26;
  if (c >= '0' && c <= '9')
    return c - '0' + 52;
  if (c == '+')
    return 62;
  if (c == '/')
    return 63;
  return -1;
}

// Lenient decoder: line breaks, blanks and "=" are skipped anywhere; leftover bits at the end are dropped.
Result<Bytes> base64_decode(std::string_view text) {
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  unsigned acc = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == ' ' || c == '=')
      continue;
    int v = b64_value(c);
    if (v < 0)
      return fail("invalid base64 char", ErrorKind::Parse);
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((acc >> bits) & 0xff));
    }
  }
  return out;
}

Bytes decode_hex_pairs(std::string_view hex) {
  Bytes out;
  out.reserve(hex.size() / 2);
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<unsigned char>(hex_value(hex[i]) << 4 | hex_value(hex[i + 1])));
  return out;
}

} // namespace

std::optional<std::string> take_secret_key_notice(const NoticeRender &render) {
  std::lock_guard lock(notice_mutex);
  if (notices_pending.empty())
    return std::nullopt;
  std::string text;
  for (const auto &n : notices_pending)
    text +=
        (text.empty() ? "" : "\n\n") + (render ? render(n.form, n.values) : put_together(n.form, n.values));
  notices_pending.clear();
  return text;
}

std::filesystem::path secret_key_path() {
  std::filesystem::path base;
  if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
    base = x;
  else if (auto home = user_home())
    base = *home / ".config";
  else
    return {};
  return base / "Oxel" / "OxelDownload" / "secret.key";
}

Result<std::string> dpapi_protect(std::string_view secret) {
  if (secret.empty())
    return std::string();
  auto blob = seal(secret);
  if (!blob)
    return fail(seal_error(blob.error().code));
  return std::string(record_prefix) + base64_encode(as_text(*blob));
}

Result<std::string> dpapi_unprotect(std::string_view stored) {
  if (stored.empty())
    return std::string();
  if (!stored.starts_with(record_prefix))
    return std::string(stored);
  auto blob = base64_decode(stored.substr(record_prefix.size()));
  if (!blob)
    return fail(blob.error());
  auto plain = open_blob(*blob);
  if (!plain) {
    note_unreadable(plain.error().code);
    return fail("could not read a stored password or cookie: " + key_failure(plain.error().code),
                ErrorKind::Failed, plain.error().code);
  }
  if (!valid_utf8(*plain)) {
    OPENSSL_cleanse(plain->data(), plain->size());
    return fail("protected text is not valid UTF-8", ErrorKind::Parse);
  }
  return std::move(*plain);
}

std::string protect_settings_secret(std::string_view secret) {
  auto sealed = seal_settings_secret(secret);
  return sealed ? std::move(*sealed) : std::string();
}

bool settings_secret_sealed(std::string_view secret) {
  // Only a value shaped like a stored blob counts; a plain secret that merely begins with the prefix does
  // not.
  const std::string_view hex = secret.substr(std::min(secret.size(), settings_prefix.size()));
  return secret.starts_with(settings_prefix) && hex.size() % 2 == 0 &&
         hex.size() >= 2 * (1 + nonce_size + tag_size) &&
         std::all_of(hex.begin(), hex.end(), [](char c) { return hex_value(c) >= 0; });
}

Result<std::string> seal_settings_secret(std::string_view secret) {
  if (secret.empty())
    return std::string();
  // A stored blob that loading could not open is kept as it is.
  if (settings_secret_sealed(secret))
    return std::string(secret);
  auto blob = seal(secret);
  if (!blob)
    return fail(seal_error(blob.error().code));
  return std::string(settings_prefix) + hex_lower(as_text(*blob));
}

std::string unprotect_settings_secret(std::string_view stored) {
  if (stored.empty())
    return {};
  if (!stored.starts_with(settings_prefix))
    return std::string(stored);
  std::string_view hex = stored.substr(settings_prefix.size());
  if (hex.size() % 2 != 0)
    return std::string(stored);
  for (char c : hex)
    if (hex_value(c) < 0)
      return std::string(stored);
  auto plain = open_blob(decode_hex_pairs(hex));
  if (!plain) {
    note_unreadable(plain.error().code);
    return std::string(stored);
  }
  if (plain->empty())
    return std::string(stored);
  std::string text = utf8_lossy(*plain);
  OPENSSL_cleanse(plain->data(), plain->size());
  return text;
}

} // namespace yorv::engine
