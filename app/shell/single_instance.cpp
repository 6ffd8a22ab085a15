/*
 * Decides through a file lock whether this process is the first copy, and otherwise passes its
 * command-line item to the running one over loopback HTTP. The hand-over connects, checks in the
 * kernel's tables who owns the listening socket, sends the request whole and then judges the
 * answer. That order matters, because the item must not leave before the owner is known. The
 * outcome is finally turned into a message for the user.
 */
#include "single_instance.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "api_request.h"
#include "i18n.h"
#include "text_util.h"
#include "utf8_text.h"

namespace yorv::app {
namespace {

using engine::ascii_lower;
using engine::valid_utf8;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim_space(std::string_view s) {
  while (!s.empty() && is_space(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && is_space(s.back()))
    s.remove_suffix(1);
  return s;
}

std::string_view trim_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"')
    s.remove_prefix(1);
  while (!s.empty() && s.back() == '"')
    s.remove_suffix(1);
  return s;
}

// Addresses through which a connection to 127.0.0.1 can arrive, as the kernel's tables print them.
bool reaches_loopback_v4(std::string_view hex_addr) {
  return hex_addr == "0100007F" || hex_addr == "00000000";
}

bool reaches_loopback_v6(std::string_view hex_addr) {
  return hex_addr == "00000000000000000000000000000000" || hex_addr == "0000000000000000FFFF00000100007F";
}

// Adds the owner of each matching listener to the list, duplicates included. A table that cannot
// be opened adds nothing.
void scan_table(const char *file, bool v6, std::uint16_t port, std::vector<uid_t> &owners) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line); // header
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits;
    unsigned long uid = 0;
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid))
      continue;
    if (state != "0A") // listening
      continue;
    const auto colon = local.find(':');
    if (colon == std::string::npos)
      continue;
    const std::string addr = local.substr(0, colon);
    // The port is hexadecimal: "0100007F:1F90" splits into the address and 0x1F90, which is 8080.
    const unsigned long p = std::strtoul(local.c_str() + colon + 1, nullptr, 16);
    if (p != port)
      continue;
    if (v6 ? reaches_loopback_v6(addr) : reaches_loopback_v4(addr))
      owners.push_back(static_cast<uid_t>(uid));
  }
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0)
      ::close(fd);
  }
};

} // namespace

SingleInstance acquire_single_instance(const std::filesystem::path &fallback_dir) {
  std::filesystem::path dir;
  if (const char *rt = std::getenv("XDG_RUNTIME_DIR"); rt && *rt && std::filesystem::is_directory(rt))
    dir = rt;
  else
    dir = fallback_dir;
  const auto path = dir / single_instance_lock_name;
  // With O_CLOEXEC a program started later does not inherit the descriptor; an flock lives as long
  // as any copy of it is open, so a child could otherwise hold the lock after this process ends.
  // O_NOFOLLOW makes the open fail when the lock name is a symbolic link.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return {true, -1};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Read before close, which may change errno. Only EWOULDBLOCK means that another copy holds
    // the lock; any other failure lets this one run as first, without a lock.
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return {!held, -1};
  }
  return {true, fd};
}

std::optional<CommandLineItem> command_line_item(const std::optional<std::string> &argument) {
  if (!argument || trim_space(*argument).empty())
    return std::nullopt;
  const std::string cleaned(trim_quotes(trim_space(*argument)));
  const std::string lower = ascii_lower(trim_quotes(trim_space(cleaned)));
  if (lower.starts_with("http://") || lower.starts_with("https://") || lower.starts_with("magnet:"))
    return CommandLineItem{CommandLineItem::Kind::Address, cleaned};
  std::error_code ec;
  // The error_code overload reports a missing file instead of throwing, and the cleaned text is
  // then used as the path.
  const auto canon = std::filesystem::canonical(cleaned, ec);
  std::string path = ec ? cleaned : canon.string();
  while (path.starts_with("\\\\?\\"))
    path.erase(0, 4);
  return CommandLineItem{CommandLineItem::Kind::File, path};
}

bool item_accepted(const CommandLineItem &item) {
  return item.kind == CommandLineItem::Kind::Address ? read_download_link(item.text).has_value()
                                                     : is_torrent_path(item.text);
}

std::string item_to_open(const CommandLineItem &item) {
  // An address that cannot be read comes back unchanged, so the result is not empty for lack of a
  // parse.
  if (item.kind == CommandLineItem::Kind::Address)
    return read_download_link(item.text).value_or(item.text);
  return item.text;
}

std::string build_forward_request(std::uint16_t port, const std::optional<std::string> &item) {
  const std::string host = "127.0.0.1:" + std::to_string(port);
  const auto what = command_line_item(item);
  if (!what) {
    return "POST /show HTTP/1.1\r\nHost: " + host +
           "\r\nX-Tovimar: 1\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
  }
  const bool address = what->kind == CommandLineItem::Kind::Address;
  const std::string route = address ? "/add" : "/open-torrent";
  nlohmann::json body;
  body[address ? "url" : "path"] = what->text;
  // Arguments are bytes on Linux: text that is not UTF-8 is sent with replacement characters.
  const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // The length is counted in bytes on the dumped body, after escaping and replacement, so it
  // matches what is sent. "Connection: close" asks the other side to end the connection, which
  // ends the reading loop of the hand-over.
  return "POST " + route + " HTTP/1.1\r\nHost: " + host +
         "\r\nX-Tovimar: 1\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(text.size()) + "\r\nConnection: close\r\n\r\n" + text;
}

bool forward_answer_accepted(std::string_view answer) {
  if (!valid_utf8(answer))
    return false;
  // Without a newline find returns npos and the whole answer is taken as the line; a trailing '\r'
  // is then left in place, since it is removed only when something follows it.
  std::string_view line = answer.substr(0, answer.find('\n'));
  if (!line.empty() && line.back() == '\r' && line.size() < answer.size())
    line.remove_suffix(1);
  return line.size() >= 12 && (line.starts_with("HTTP/1.1 200") || line.starts_with("HTTP/1.0 200"));
}

std::optional<uid_t> listener_uid(std::uint16_t port) {
  std::vector<uid_t> owners;
  scan_table("/proc/net/tcp", false, port, owners);
  scan_table("/proc/net/tcp6", true, port, owners);
  if (owners.empty())
    return std::nullopt;
  // One user may appear several times, for example in both tables: 1000 and 1000 give 1000, while
  // 1000 and 1001 give the value -1, which matches no real user.
  for (const auto u : owners) {
    if (u != owners.front())
      return static_cast<uid_t>(-1); // several owners: nobody's in particular
  }
  return owners.front();
}

HandOver hand_over_to_running_copy(std::uint16_t port, const std::optional<std::string> &item,
                                   ForwardOptions options) {
  // Non-blocking at first, so that the wait for the connection can be limited by poll. The wrapper
  // closes the socket on every return path.
  Fd sock{::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)};
  if (sock.fd < 0)
    return HandOver::Unreached;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(sock.fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS)
      return HandOver::Unreached;
    pollfd p{sock.fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(options.connect_timeout.count())) != 1)
      return HandOver::Unreached;
    // poll also reports a socket as ready when its connection failed; SO_ERROR tells the two
    // apart.
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(sock.fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
      return HandOver::Unreached;
  }
  // Only a copy of this user may receive the item.
  const auto owner = listener_uid(port);
  // Checked after connecting and before the first byte is sent. No listener found and a listener
  // of another user end the same way, with the item kept here.
  if (!owner || *owner != ::getuid())
    return HandOver::Unreached;

  // Back to blocking mode, since the send and receive timeouts below have no effect on a
  // non-blocking socket.
  const int flags = ::fcntl(sock.fd, F_GETFL);
  ::fcntl(sock.fd, F_SETFL, flags & ~O_NONBLOCK);
  timeval tv{};
  // Splits milliseconds into seconds and microseconds: 2500 gives 2 and 500000. The limit applies
  // to each send or recv call, not to the whole exchange.
  tv.tv_sec = options.answer_timeout.count() / 1000;
  tv.tv_usec = (options.answer_timeout.count() % 1000) * 1000;
  ::setsockopt(sock.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(sock.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);

  const std::string request = build_forward_request(port, item);
  std::size_t sent = 0;
  while (sent < request.size()) {
    // One call may take only part of the request, hence the loop. MSG_NOSIGNAL turns a closed
    // connection into an error return instead of a SIGPIPE that would end the process.
    const ssize_t n = ::send(sock.fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0)
      return HandOver::Unreached;
    sent += static_cast<std::size_t>(n);
  }

  std::string answer;
  char buf[4096];
  constexpr std::size_t max_answer = 64 * 1024;
  bool timed_out = false;
  // The size is tested before each read, so the answer can pass the limit by less than one buffer.
  while (answer.size() < max_answer) {
    const ssize_t n = ::recv(sock.fd, buf, sizeof buf, 0);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      timed_out = true;
    if (n <= 0)
      break;
    answer.append(buf, static_cast<std::size_t>(n));
  }
  // Judged before the timeout, so a 200 line that did arrive counts even if the connection then
  // stayed open. A timeout after some other partial answer is Refused; only complete silence is
  // Unanswered.
  if (forward_answer_accepted(answer))
    return HandOver::Accepted;
  return answer.empty() && timed_out ? HandOver::Unanswered : HandOver::Refused;
}

bool forward_to_running_copy(std::uint16_t port, const std::optional<std::string> &item,
                             ForwardOptions options) {
  return hand_over_to_running_copy(port, item, options) == HandOver::Accepted;
}

// The item changes the wording only for Unanswered; Unreached and Refused share the general text
// at the end.
std::string hand_over_message(HandOver outcome, bool with_item) {
  switch (outcome) {
  case HandOver::Accepted:
    return {};
  case HandOver::Unanswered:
    // The request is with the running copy, which may yet take it: never claim it was lost.
    return with_item ? tr("Yorv Download is already running but did not answer in time. The item was passed "
                          "to it and may still be added.")
                     : tr("Yorv Download is already running but did not answer in time.");
  case HandOver::Unreached:
  case HandOver::Refused:
    break;
  }
  return tr("Yorv Download is already running.");
}

} // namespace yorv::app
