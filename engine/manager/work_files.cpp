#include "work_files.h"

#include <memory>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "site_match.h"
#include "text_util.h"
#include "url.h"

namespace fs = std::filesystem;

namespace yorv::engine {

namespace {

bool temp_set(const DownloadRecord &r) {
  return r.temp_dir && !r.temp_dir->empty();
}

std::string errno_text(int e) {
  return std::strerror(e);
}

std::string trim_ascii(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
    ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
    --e;
  return std::string(s.substr(b, e - b));
}

bool safe_last_component(const fs::path &p) {
  std::string name = p.filename().string();
  return !name.empty() && name != "." && name != "..";
}

} // namespace

fs::path work_dir(const DownloadRecord &r) {
  return temp_set(r) ? *r.temp_dir : r.save_dir;
}

bool same_path(const fs::path &a, const fs::path &b) {
  auto norm = [](const fs::path &p) {
    std::vector<std::string> parts;
    for (const auto &c : p.lexically_normal()) {
      std::string s = c.string();
      if (s.empty() || s == ".")
        continue;
      parts.push_back(s);
    }
    return parts;
  };
  return a.is_absolute() == b.is_absolute() && norm(a) == norm(b);
}

std::string work_file_stem(const DownloadRecord &r) {
  if (r.work_stem)
    return *r.work_stem;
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

bool path_exists(const fs::path &p) {
  struct stat sb {};
  return ::lstat(p.c_str(), &sb) == 0;
}

fs::path category_save_dir(const Settings &s, const std::string &category) {
  auto it = s.category_dirs.find(category);
  if (it != s.category_dirs.end() && !it->second.empty())
    return it->second;
  if (s.category_folders) {
    if (category == "General")
      return s.download_dir;
    return s.download_dir / category;
  }
  return s.download_dir;
}

std::optional<std::pair<std::string, std::string>> site_login_for_url(const Settings &s,
                                                                      std::string_view url) {
  auto parsed = parse_url(url);
  if (!parsed || parsed->host.empty())
    return std::nullopt;
  for (const auto &login : s.logins) {
    if (login.user.empty())
      continue;
    std::string site = trim_ascii(login.site);
    std::string scheme;
    const std::string lower = ascii_lower(site);
    if (lower.rfind("http://", 0) == 0) {
      scheme = "http";
      site = site.substr(7);
    } else if (lower.rfind("https://", 0) == 0) {
      scheme = "https";
      site = site.substr(8);
    }
    std::string host_part = site, path_part;
    if (auto slash = site.find('/'); slash != std::string::npos) {
      host_part = site.substr(0, slash);
      path_part = "/" + site.substr(slash + 1);
    }
    // A login goes only to the scheme, host and port it was saved for.
    std::optional<int> port;
    if (auto colon = host_part.rfind(':');
        colon != std::string::npos && host_part.find(']') == std::string::npos) {
      std::string digits = host_part.substr(colon + 1);
      if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos &&
          digits.size() <= 5) {
        port = std::stoi(digits);
        host_part = host_part.substr(0, colon);
      }
    }
    if (!scheme.empty() && parsed->scheme != scheme)
      continue;
    if (scheme.empty() && parsed->scheme != "https" && parsed->scheme != "http")
      continue;
    int want_port = port ? *port : (scheme == "http" ? 80 : scheme == "https" ? 443 : 0);
    if (want_port != 0) {
      if (parsed->port != want_port)
        continue;
    } else if (parsed->port != (parsed->scheme == "https" ? 443 : 80)) {
      continue;
    }
    if (!host_matches_site(parsed->host, host_part))
      continue;
    if (!path_part.empty() && parsed->path.compare(0, path_part.size(), path_part) != 0)
      continue;
    if (!path_part.empty() && parsed->path.size() < path_part.size())
      continue;
    return std::make_pair(login.user, login.password);
  }
  return std::nullopt;
}

Status copy_dir_recursive(const fs::path &from, const fs::path &to) {
  std::error_code ec;
  fs::create_directories(to, ec);
  if (ec)
    return fail(ec.message(), ErrorKind::Io, ec.value());
  for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto &entry = *it;
    auto st = entry.symlink_status(ec);
    if (ec)
      break;
    fs::path target = to / entry.path().filename();
    if (fs::is_symlink(st)) {
      fs::copy_symlink(entry.path(), target, ec);
    } else if (fs::is_directory(st)) {
      auto r = copy_dir_recursive(entry.path(), target);
      if (!r)
        return r;
    } else {
      fs::copy_file(entry.path(), target, fs::copy_options::none, ec);
    }
    if (ec)
      break;
  }
  if (ec)
    return fail(ec.message(), ErrorKind::Io, ec.value());
  return {};
}

Status move_path(const fs::path &from, const fs::path &to) {
  if (same_path(from, to))
    return {};
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return {};
  int e = errno;
  if (e == EINVAL || e == ENOSYS) {
    // A file system without the no-replace flag: link and unlink never replace either.
    struct stat sb {};
    if (::lstat(from.c_str(), &sb) == 0 && !S_ISDIR(sb.st_mode)) {
      if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return {};
      }
      e = errno;
    }
  }
  if (e != EXDEV)
    return fail(errno_text(e), ErrorKind::Io, e);
  if (path_exists(to))
    return fail(errno_text(EEXIST), ErrorKind::Io, EEXIST);
  std::error_code ec;
  auto st = fs::symlink_status(from, ec);
  if (ec)
    return fail(ec.message(), ErrorKind::Io, ec.value());
  if (fs::is_directory(st)) {
    auto r = copy_dir_recursive(from, to);
    if (!r)
      return r;
    fs::remove_all(from, ec);
  } else if (fs::is_symlink(st)) {
    fs::copy_symlink(from, to, ec);
    if (ec)
      return fail(ec.message(), ErrorKind::Io, ec.value());
    fs::remove(from, ec);
  } else {
    fs::copy_file(from, to, fs::copy_options::none, ec);
    // The copy is on the disk before the original goes; a failed copy leaves no short file behind.
    if (!ec) {
      int fd = ::open(to.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
      if (fd < 0 || ::fdatasync(fd) != 0)
        ec = std::error_code(errno, std::generic_category());
      if (fd >= 0)
        ::close(fd);
    }
    if (ec) {
      if (ec.value() != EEXIST) {
        std::error_code ignored;
        fs::remove(to, ignored);
      }
      return fail(ec.message(), ErrorKind::Io, ec.value());
    }
    fs::remove(from, ec);
  }
  return {};
}

bool remove_path(const fs::path &p) {
  if (!safe_last_component(p))
    return false;
  struct stat sb {};
  if (::lstat(p.c_str(), &sb) != 0)
    return errno == ENOENT;
  std::error_code ec;
  if (S_ISDIR(sb.st_mode)) {
    fs::remove_all(p, ec); // does not follow symbolic links
  } else {
    fs::remove(p, ec);
  }
  return !ec;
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

Result<std::string> sha256_file(const fs::path &p) {
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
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
  return hex_lower(std::string_view(reinterpret_cast<const char *>(md), len));
}

} // namespace yorv::engine
