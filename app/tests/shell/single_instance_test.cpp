/*
 * Checks how a second launch of the program finds the copy already running and passes its
 * command-line item on. A lock file decides which copy is first; a later one turns its item into a
 * small HTTP POST to a loopback port, and the answer, or the lack of one, becomes an outcome and a
 * message. The tests first pin the request bytes and the accepted answers, then send real requests
 * to a scripted server thread, to the real ApiServer and to a child process of another user.
 * Several of them change the working folder or XDG_RUNTIME_DIR, which belong to the whole process,
 * so the steps inside a test depend on their order.
 */
#include "single_instance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "api.h"
#include "api_ui_side.h"
#include "private_network.h"

using namespace yorv::app;
using namespace std::chrono_literals;

namespace {

// mkdtemp writes the final name over the X's, so the template has to be a writable array, and the
// path copies it before the array goes out of scope. The folder stays until the caller removes it.
std::filesystem::path make_temp_dir() {
  char tmpl[] = "/tmp/single-instance-test-XXXXXX";
  return ::mkdtemp(tmpl);
}

int listen_loopback(std::uint16_t &port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  // sin_port stays 0 from the braces above, which makes the kernel choose a free port, so tests
  // never compete for a fixed one. getsockname then reads the choice back.
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
  ::listen(fd, 8);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// Accepts one connection, reads the request head, answers with the scripted bytes (then, when
// silent, says nothing more for a while) and closes.
class ScriptedServer {
public:
  ScriptedServer(std::string answer, bool silent = false) : answer_(std::move(answer)), silent_(silent) {
    // Listening starts before the thread does, so port() is valid once the constructor returns,
    // and a client that connects before accept runs waits in the backlog.
    fd_ = listen_loopback(port_);
    thread_ = std::thread([this] {
      const int c = ::accept(fd_, nullptr, nullptr);
      // Also the way out when no client ever came: the destructor's shutdown makes accept fail and
      // the thread ends.
      if (c < 0)
        return;
      char buf[4096];
      // The head may arrive in pieces. Searching all the text gathered so far, not just the newest
      // piece, finds a blank line that was split between two reads.
      while (request_.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0)
          break;
        request_.append(buf, static_cast<std::size_t>(n));
      }
      ::send(c, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      // The socket stays open during the sleep, so the client sees neither more bytes nor an end
      // of stream. That is what sets a silent server apart from one that closes at once.
      if (silent_)
        std::this_thread::sleep_for(600ms); // then says no more, past the client's patience
      ::close(c);
    });
  }
  // The order matters: shutdown wakes a thread still waiting in accept, join waits for it to
  // finish, and only then is the descriptor closed, so its number cannot be reused while the
  // thread still holds it. With a silent server the join may last the rest of the 600 ms.
  ~ScriptedServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::uint16_t port() const { return port_; }
  const std::string &request() const { return request_; }

private:
  std::string answer_;
  bool silent_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::string request_;
  std::thread thread_;
};

TEST(SingleInstance, ForwardRequestBytes) {
  const auto dir = make_temp_dir();
  const auto torrent = dir / "a file.torrent";
  std::ofstream(torrent) << "d4:infod4:name1:xee";
  const auto cwd = std::filesystem::current_path();
  // Relative names are looked up from here: "a file.torrent" exists and is sent with its absolute
  // path, while "missing.torrent" is not found and goes out as typed.
  std::filesystem::current_path(dir);
  // No item, an empty one and one of blanks all ask the running copy just to show itself.
  // Otherwise outer blanks and quotes are dropped but the case of the address is kept. The byte FF
  // is not valid UTF-8 and becomes the three bytes EF BF BD, which makes that body 21 bytes long;
  // Content-Length must count bytes, not characters.
  struct Case {
    std::optional<std::string> item;
    std::string route;
    std::string body;
  } cases[] = {
      {std::nullopt, "/show", ""},
      {"   ", "/show", ""},
      {"", "/show", ""},
      {"  \"MAGNET:?XT=urn:btih:ABC&dn=X\"  ", "/add", R"({"url":"MAGNET:?XT=urn:btih:ABC&dn=X"})"},
      {"https://h/a\"b\\c", "/add", R"({"url":"https://h/a\"b\\c"})"},
      {"HTTP://H/x", "/add", R"({"url":"HTTP://H/x"})"},
      {"a file.torrent", "/open-torrent", R"({"path":")" + torrent.string() + R"("})"},
      {"missing.torrent", "/open-torrent", R"({"path":"missing.torrent"})"},
      {"\"bad\xFFname\"", "/open-torrent", "{\"path\":\"bad\xEF\xBF\xBDname\"}"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.item.value_or("(none)"));
    const std::string got = build_forward_request(9614, c.item);
    if (c.route == "/show") {
      // With nothing to carry, the request has no Content-Type line but still states a length of
      // 0.
      EXPECT_EQ(got, "POST /show HTTP/1.1\r\nHost: 127.0.0.1:9614\r\nX-Tovimar: 1\r\nContent-Length: 0\r\n"
                     "Connection: close\r\n\r\n");
    } else {
      EXPECT_EQ(got,
                "POST " + c.route +
                    " HTTP/1.1\r\nHost: 127.0.0.1:9614\r\nX-Tovimar: 1\r\nContent-Type: application/json\r\n"
                    "Content-Length: " +
                    std::to_string(c.body.size()) + "\r\nConnection: close\r\n\r\n" + c.body);
    }
  }
  // Goes back before the folder is removed, otherwise the process would be left in a working
  // folder that no longer exists.
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);
}

TEST(SingleInstance, AnswerAcceptance) {
  // The first twelve characters, "HTTP/1.1 200" or its 1.0 twin, carry the decision: the text may
  // stop right there, and "2000" passes too. The match is case-sensitive, and a byte that is not
  // UTF-8 anywhere in the answer spoils even a good status line.
  struct Case {
    std::string answer;
    bool ok;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", true},
      {"HTTP/1.0 200 OK\r\n\r\n", true},
      {"HTTP/1.1 200", true},
      {"HTTP/1.1 20", false},
      {"HTTP/2 200 OK\r\n\r\n", false},
      {"HTTP/1.1 403 Forbidden\r\n\r\n", false},
      {"HTTP/1.1 2000\r\n", true},
      {"", false},
      {"HTTP/1.1 200 OK\r\n\xFF\r\n", false},
      {"http/1.1 200 OK\r\n", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(forward_answer_accepted(c.answer), c.ok) << c.answer;
}

TEST(SingleInstance, LockDecidesTheFirstCopy) {
  const auto dir = make_temp_dir();
  const auto runtime = dir / "runtime";
  std::filesystem::create_directories(runtime);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  // The lock lasts as long as this descriptor is open, so it is kept until the explicit close
  // further down.
  const auto first = acquire_single_instance(dir);
  EXPECT_TRUE(first.first);
  EXPECT_TRUE(std::filesystem::exists(runtime / single_instance_lock_name));
  // Asked from the same process on purpose: the lock must turn away a second attempt even here,
  // not only one from another process.
  const auto second = acquire_single_instance(dir);
  EXPECT_FALSE(second.first);
  // Another process sees the lock too, and takes it once the holder is gone.
  const pid_t child = ::fork();
  // The exit code is turned round, 0 meaning that the child was refused the lock as expected.
  // _exit leaves at once, so the child does not run the rest of the tests or the parent's exit
  // handlers.
  if (child == 0)
    ::_exit(acquire_single_instance(dir).first ? 1 : 0);
  // Waiting here, before the descriptor is closed, ensures that the child made its attempt while
  // the lock was still held.
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  ::close(first.fd);
  EXPECT_TRUE(acquire_single_instance(dir).first);

  // Without a runtime folder the lock lies in the fallback folder.
  ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(acquire_single_instance(dir).first);
  EXPECT_TRUE(std::filesystem::exists(dir / single_instance_lock_name));
  // A lock that cannot be created counts as the first copy.
  EXPECT_TRUE(acquire_single_instance(dir / "missing" / "folder").first);
  std::filesystem::remove_all(dir);
}

TEST(SingleInstance, ForwardingAnswers) {
  const ForwardOptions quick{800ms, 300ms};
  // The fourth answer has a good status line, but C0 AF is not valid UTF-8, so the whole answer is
  // turned down. The last one sends nothing and keeps the connection open, so only the time limits
  // end the wait.
  struct Case {
    std::string answer;
    bool silent;
    bool ok;
  } cases[] = {
      {"HTTP/1.1 200 OK\r\nContent-Length: 11\r\n\r\n{\"ok\":true}", false, true},
      {"HTTP/2 200\r\n\r\n", false, false},
      {"HTTP/1.1 403 Forbidden\r\n\r\n", false, false},
      {"HTTP/1.1 200 OK\r\n\r\n\xC0\xAF", false, false},
      {"", true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.answer);
    ScriptedServer server(c.answer, c.silent);
    // Both clock readings fall within the server's lifetime, so the wait in its destructor is not
    // counted. Even the longer limit of 800 ms leaves room below one second.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(forward_to_running_copy(server.port(), std::string("http://a/b"), quick), c.ok);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  }
  // Nothing listening: refused at once.
  std::uint16_t port = 0;
  ::close(listen_loopback(port));
  EXPECT_FALSE(forward_to_running_copy(port, std::nullopt, quick));
}

// A second copy says what became of its item: an unanswered request may still be taken, so it is
// never reported like one that was refused or never arrived.
TEST(SingleInstance, HandOverOutcomesAndMessages) {
  const ForwardOptions quick{800ms, 300ms};
  const std::string running = "Yorv Download is already running.";
  const std::string unanswered_item =
      "Yorv Download is already running but did not answer in time. The item was passed to it and may "
      "still be added.";
  const std::string unanswered = "Yorv Download is already running but did not answer in time.";
  // Unanswered is kept for a connection that stays open without a single byte. Once some bytes
  // have come, even the cut-off "HTTP/1.1 2" followed by silence, or once the server has closed,
  // the outcome is Refused.
  struct Case {
    const char *name;
    std::string answer;
    bool silent;
    HandOver outcome;
  } cases[] = {
      {"accepted", "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", false, HandOver::Accepted},
      {"refused", "HTTP/1.1 400 Bad Request\r\n\r\n", false, HandOver::Refused},
      {"closed without an answer", "", false, HandOver::Refused},
      {"half an answer", "HTTP/1.1 2", true, HandOver::Refused},
      {"no answer in time", "", true, HandOver::Unanswered},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.answer, c.silent);
    EXPECT_EQ(hand_over_to_running_copy(server.port(), std::string("http://a/b"), quick), c.outcome);
  }
  // The listener is opened and closed again just to learn a port number on which nobody listens.
  std::uint16_t port = 0;
  ::close(listen_loopback(port));
  EXPECT_EQ(hand_over_to_running_copy(port, std::nullopt, quick), HandOver::Unreached);

  // Accepted yields an empty text, as there is nothing to tell. The flag adds the sentence about
  // the item for Unanswered, while Refused reads the same either way.
  EXPECT_EQ(hand_over_message(HandOver::Accepted, true), "");
  EXPECT_EQ(hand_over_message(HandOver::Unreached, true), running);
  EXPECT_EQ(hand_over_message(HandOver::Refused, true), running);
  EXPECT_EQ(hand_over_message(HandOver::Refused, false), running);
  EXPECT_EQ(hand_over_message(HandOver::Unanswered, true), unanswered_item);
  EXPECT_EQ(hand_over_message(HandOver::Unanswered, false), unanswered);
}

TEST(SingleInstance, ForwardsToTheRealApi) {
  auto channel = ApiChannel::create();
  yorv::app::test::UiSide ui(channel);
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  (*server)->start({channel, nullptr});
  const auto port = (*server)->port();
  EXPECT_EQ(listener_uid(port), ::getuid());
  EXPECT_TRUE(forward_to_running_copy(port, std::string(" \"magnet:?xt=urn:btih:AB\" ")));
  EXPECT_TRUE(forward_to_running_copy(port, std::nullopt));
  // The real server turns down a path that does not exist, and nothing of it reaches the UI side,
  // so only two entries are counted below.
  EXPECT_FALSE(forward_to_running_copy(port, std::string("/no/such/file.torrent")));
  const auto got = ui.taken();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::get<AddRequest>(got[0]).url, "magnet:?xt=urn:btih:AB");
  EXPECT_TRUE(std::holds_alternative<ApiShow>(got[1]));
}

// The running copy takes an item from its own command line exactly when it would take it from a second
// copy: the same cleaned address, as a browser would send it (a raw space as %20), the same absolute path,
// for a relative .torrent path too.
TEST(SingleInstance, OwnItemAndHandedOverItemAreTheSame) {
  const auto dir = make_temp_dir();
  std::filesystem::create_directories(dir / "sub");
  std::ofstream(dir / "sub" / "Linux ISO.torrent") << "d4:infod4:name1:xee";
  // Each file stands for one case: the torrent above is accepted, this one has the right ending
  // but no content, and the text file has content but the wrong ending.
  std::ofstream(dir / "empty.torrent").flush();
  std::ofstream(dir / "notes.txt") << "x";
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  const std::string full = (dir / "sub" / "Linux ISO.torrent").string();
  using K = CommandLineItem::Kind;
  struct Case {
    std::optional<std::string> argument;
    std::optional<CommandLineItem> item;
    bool accepted;
    std::string opened; // what the running copy opens, as a browser would send the address
  } cases[] = {
      {std::nullopt, std::nullopt, false, {}},
      {"  ", std::nullopt, false, {}},
      {" \"https://files.example/a b.zip\" ", CommandLineItem{K::Address, "https://files.example/a b.zip"},
       true, "https://files.example/a%20b.zip"},
      {"http://files example/a.zip", CommandLineItem{K::Address, "http://files example/a.zip"}, false, {}},
      {"MAGNET:?xt=urn:btih:AB", CommandLineItem{K::Address, "MAGNET:?xt=urn:btih:AB"}, true,
       "MAGNET:?xt=urn:btih:AB"},
      {"sub/Linux ISO.torrent", CommandLineItem{K::File, full}, true, full},
      {"./sub/../sub/Linux ISO.torrent", CommandLineItem{K::File, full}, true, full},
      {"\"sub/Linux ISO.torrent\"", CommandLineItem{K::File, full}, true, full},
      {full, CommandLineItem{K::File, full}, true, full},
      {"empty.torrent", CommandLineItem{K::File, (dir / "empty.torrent").string()}, false, {}},
      {"notes.txt", CommandLineItem{K::File, (dir / "notes.txt").string()}, false, {}},
      {"missing.torrent", CommandLineItem{K::File, "missing.torrent"}, false, {}},
      {"ftp://files.example/a", CommandLineItem{K::File, "ftp://files.example/a"}, false, {}},
  };
  auto channel = ApiChannel::create();
  yorv::app::test::UiSide ui(channel);
  auto server = ApiServer::bind(0);
  ASSERT_TRUE(server);
  (*server)->start({channel, nullptr});
  for (const auto &c : cases) {
    SCOPED_TRACE(c.argument.value_or("(none)"));
    const auto item = command_line_item(c.argument);
    EXPECT_EQ(item, c.item);
    // Without an item there is nothing to open, so the comparison of the two ways does not apply.
    if (!item)
      continue;
    EXPECT_EQ(item_accepted(*item), c.accepted);
    // A second copy hands the same item over, and the running copy takes it just as well.
    EXPECT_EQ(forward_to_running_copy((*server)->port(), c.argument), c.accepted);
    // One channel serves all cases, so it is read after every one; a leftover request would upset
    // the next count of 1 or 0.
    const auto got = ui.taken();
    ASSERT_EQ(got.size(), c.accepted ? 1u : 0u);
    if (c.accepted) {
      // std::get throws when the variant holds another type, so an address that arrived as a file,
      // or the reverse, fails here as well.
      const std::string handed =
          item->kind == K::Address ? std::get<AddRequest>(got[0]).url : std::get<ApiOpen>(got[0]).path;
      EXPECT_EQ(handed, c.opened);
      EXPECT_EQ(item_to_open(*item), c.opened);
    }
  }
  std::filesystem::current_path(cwd);
  std::filesystem::remove_all(dir);
}

TEST(SingleInstance, NoHandOverToAnotherUsersListener) {
  // Only root may switch to another user id, which the child needs to do.
  if (::geteuid() != 0)
    YORV_SKIP_WITHOUT_PRIVATE_NETWORK("needs root to listen as another user");
  // The child sends its port number through this pipe. The parent's read blocks until it arrives,
  // by which time the child is already listening.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    // The user changes before the socket is created, because the socket belongs to whoever creates
    // it.
    if (::setuid(65534) != 0)
      ::_exit(2);
    std::uint16_t port = 0;
    const int fd = listen_loopback(port);
    ::write(ready[1], &port, sizeof port);
    // Every caller gets a perfectly good 200, so a refusal in the parent can come only from the
    // listener's owner, not from the answer.
    for (;;) {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0)
        ::_exit(0);
      const char ok[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
      ::send(c, ok, sizeof ok - 1, MSG_NOSIGNAL);
      ::close(c);
    }
  }
  std::uint16_t port = 0;
  ASSERT_EQ(::read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  EXPECT_EQ(listener_uid(port), 65534u);
  EXPECT_FALSE(forward_to_running_copy(port, std::string("http://secret/token")));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
}

} // namespace
