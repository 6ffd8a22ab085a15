/*
 * Feeds a file block by block through OpenSSL's EVP digest, so memory use stays the same for a
 * file of any size, and gives the digest as hex text or the errno of the failed open or read.
 */
#include "sha256.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include "text_util.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

std::string errno_text(int e) {
  return std::strerror(e);
}

} // namespace

Result<std::string> sha256_file(const fs::path &p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // errno is saved first, because building the message may itself change it.
    int e = errno;
    return fail(errno_text(e), ErrorKind::Io, e);
  }
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  std::vector<unsigned char> buf(1024 * 1024);
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      // Every read error fails, so a partial digest is never taken for the file's.
      int e = errno;
      ::close(fd);
      return fail(errno_text(e), ErrorKind::Io, e);
    }
    if (n == 0)
      break;
    EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(n));
  }
  ::close(fd);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx.get(), md, &len);
  // A SHA-256 digest has 32 bytes, so len is 32 here and the text has 64 digits.
  return hex_lower(std::string_view(reinterpret_cast<const char *>(md), len));
}

} // namespace yorv::engine
