#include "list_files.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fileio.h"
#include "os_error.h"
#include "text_util.h"
#include "utf8_text.h"
#include "whole_file.h"

namespace yorv::engine {

namespace {

// Decodes one code point at `i` of valid UTF-8 and returns its length.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t &cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
  if (i + n > s.size()) {
    cp = 0xFFFD;
    return 1;
  }
  cp = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < n; ++k)
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  return n;
}

// C0 controls (CR and LF among them), DEL and the C1 controls become blanks.
std::string clean_value(std::string_view value) {
  const std::string text = utf8_lossy(value);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = decode_at(text, i, cp);
    if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F))
      out += ' ';
    else
      out.append(text, i, n);
    i += n;
  }
  return out;
}

} // namespace

std::vector<ListFileEntry> import_list_text(std::string_view text) {
  std::vector<ListFileEntry> entries;
  std::optional<ListFileEntry> block;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t lf = text.find('\n', pos);
    std::string_view raw = text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos);
    pos = lf == std::string_view::npos ? text.size() + 1 : lf + 1;
    const std::string_view line = trim_unicode_space(raw);
    if (line.empty())
      continue;
    if (line == ">") {
      if (block && !block->url.empty())
        entries.push_back(std::move(*block));
      block.reset();
      continue;
    }
    if (line == "<") {
      block.emplace();
      continue;
    }
    // The schemes a list holds addresses of, plain or in blocks: what a plain export writes is read back.
    const bool address =
        line.starts_with("http://") || line.starts_with("https://") || line.starts_with("ftp://");
    if (!block) {
      if (address)
        entries.push_back(ListFileEntry{std::string(line), {}, {}, {}, {}, {}});
      continue;
    }
    if (block->url.empty() && address) {
      block->url = std::string(line);
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
      continue;
    const std::string_view value = trim_unicode_space(line.substr(colon + 1));
    if (value.empty())
      continue;
    const std::string key = ascii_lower(trim_unicode_space(line.substr(0, colon)));
    std::optional<std::string> *field = key == "referer"       ? &block->referer
                                        : key == "cookie"      ? &block->cookie
                                        : key == "user-agent"  ? &block->user_agent
                                        : key == "filename"    ? &block->filename
                                        : key == "description" ? &block->description
                                                               : nullptr;
    if (field)
      *field = std::string(value);
  }
  return entries;
}

std::string export_list_text(const std::vector<ListFileEntry> &entries) {
  std::string out;
  auto line = [&out](std::string_view prefix, const std::optional<std::string> &value) {
    if (!value)
      return;
    out += prefix;
    out += clean_value(*value);
    out += "\r\n";
  };
  for (const ListFileEntry &e : entries) {
    out += "<\r\n";
    out += clean_value(e.url);
    out += "\r\n";
    line("referer: ", e.referer);
    line("cookie: ", e.cookie);
    line("User-Agent: ", e.user_agent);
    line("filename: ", e.filename);
    line("description: ", e.description);
    out += ">\r\n";
  }
  return out;
}

std::string export_plain_list_text(const std::vector<std::string> &urls) {
  std::string out;
  for (std::size_t i = 0; i < urls.size(); ++i) {
    if (i > 0)
      out += "\r\n";
    out += clean_value(urls[i]);
  }
  return out;
}

Result<std::vector<ListFileEntry>> read_list_file(const std::filesystem::path &path) {
  auto bytes = read_whole_file(path);
  if (!bytes) // a folder fails here with EISDIR
    return fail(io_error("could not read " + path.string(), bytes.error().code));
  return import_list_text(utf8_lossy(*bytes));
}

Status write_list_file(const std::filesystem::path &path, std::string_view text) {
  // A new or regular file is replaced whole through a temporary file, so a failed export leaves an earlier
  // file of that name as it was. Anything else the user picked (a link, a pipe, a device) is written into.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) {
    if (auto made = write_file_atomic(path, text); !made)
      return fail(made.error().code != 0 ? io_error("could not write " + path.string(), made.error().code)
                                         : made.error());
    return {};
  }
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return fail(io_error("could not write " + path.string(), errno));
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
    ::fchmod(fd, 0600); // a file reached through a link is made private as well
  if (int err = write_fully(fd, text)) {
    ::close(fd);
    return fail(io_error("could not write " + path.string(), err));
  }
  if (::close(fd) != 0)
    return fail(io_error("could not write " + path.string(), errno));
  return {};
}

} // namespace yorv::engine
