/*
 * Starts programs with posix_spawn, either watched until they end or left running, and looks
 * programs up on PATH. Both ways of starting go through spawn, which sets up descriptors, signals,
 * arguments and environment. run_process then loops over child and pipes, collecting output and
 * checking for cancellation and timeout, and reaps the child before it returns a result.
 * start_detached hands the reaping to a thread instead.
 */
#include "process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os_error.h"

extern char **environ;

namespace yorv::engine {
namespace {

// Owns one descriptor, with -1 for none. Copies are forbidden because a second close could hit an
// unrelated file that got the same number.
struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd &) = delete;
  Fd &operator=(const Fd &) = delete;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0)
      ::close(fd);
    fd = -1;
  }
};

struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// Inherited variables that spec.env also names are left out, so an override does not appear beside
// the old value: PATH=/bin with an override of /opt gives only PATH=/opt.
std::vector<std::string> child_environment(const ProcessSpec &spec) {
  std::vector<std::string> out;
  for (char **e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    auto eq = entry.find('=');
    std::string_view name = entry.substr(0, eq);
    bool replaced = false;
    for (const auto &[k, v] : spec.env)
      replaced = replaced || k == name;
    if (!replaced)
      out.emplace_back(entry);
  }
  for (const auto &[k, v] : spec.env)
    out.push_back(k + "=" + v);
  return out;
}

// Spawns the child; `out_w`/`err_w` are the write ends of the capture pipes or -1 for /dev/null.
Result<pid_t> spawn(const ProcessSpec &spec, int out_w, int err_w, bool new_session) {
  if (spec.argv.empty() || spec.argv[0].empty())
    return fail("could not start the program: no program given");
  const std::string &program = spec.argv[0];
  auto start_error = [&](int code) { return fail(io_error("could not start " + program, code)); };
  // posix_spawn does not search PATH and would take a bare name from the current folder, so it is
  // refused; find_on_path gives a full path.
  if (program.find('/') == std::string::npos)
    return start_error(ENOENT);

  SpawnSetup s;
  posix_spawn_file_actions_addopen(&s.actions, 0, "/dev/null", O_RDONLY, 0);
  if (out_w >= 0)
    posix_spawn_file_actions_adddup2(&s.actions, out_w, 1);
  else
    posix_spawn_file_actions_addopen(&s.actions, 1, "/dev/null", O_WRONLY, 0);
  if (err_w >= 0)
    posix_spawn_file_actions_adddup2(&s.actions, err_w, 2);
  else
    posix_spawn_file_actions_addopen(&s.actions, 2, "/dev/null", O_WRONLY, 0);
  // The actions run in the order added: the pipes must be on 1 and 2 before everything from 3 up
  // is closed.
  posix_spawn_file_actions_addclosefrom_np(&s.actions, 3);
  // The folder changes before the program is executed, so a relative program path such as ./tool
  // is looked up in working_dir.
  if (spec.working_dir)
    posix_spawn_file_actions_addchdir_np(&s.actions, spec.working_dir->c_str());

  // Fresh signal state: nothing blocked, nothing ignored that the parent might ignore (SIGPIPE).
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The action of these two signals cannot be changed.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  posix_spawnattr_setsigmask(&s.attr, &none);
  posix_spawnattr_setsigdefault(&s.attr, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (new_session) {
    flags |= POSIX_SPAWN_SETSID;
  } else {
    flags |= POSIX_SPAWN_SETPGROUP; // its own group, so a timeout ends its children too
    // Group 0 stands for the child's own pid, which lets run_process kill the group as -pid.
    posix_spawnattr_setpgroup(&s.attr, 0);
  }
  posix_spawnattr_setflags(&s.attr, flags);

  std::vector<char *> argv;
  for (const auto &a : spec.argv)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  // envp points into these strings, so they must live until posix_spawn returns.
  auto env_text = child_environment(spec);
  std::vector<char *> envp;
  for (auto &e : env_text)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &s.actions, &s.attr, argv.data(), envp.data());
  // posix_spawn returns the error number itself; errno is not used.
  if (rc != 0)
    return start_error(rc);
  return pid;
}

void fill_status(ProcessResult &r, int status) {
  if (WIFEXITED(status))
    r.exit_code = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    r.signal = WTERMSIG(status);
}

// A pidfd becomes readable when the process ends, so one poll can wait for exit and output
// together. On -1 run_process falls back to short waits.
int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Reads what is there; false at end of stream or on an error other than "try again".
bool drain(int fd, std::string &into, std::size_t limit, const std::function<void(std::string_view)> *cb) {
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      std::string_view chunk(buf, static_cast<std::size_t>(n));
      if (cb && *cb)
        (*cb)(chunk);
      // Past the limit reading goes on, so the child does not block on a full pipe, and the
      // callback still gets every chunk. With a limit of 10 and 8 bytes held, a chunk of 5 adds 2.
      if (into.size() < limit)
        into.append(chunk.substr(0, limit - into.size()));
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

} // namespace

Result<ProcessResult> run_process(const ProcessSpec &spec) {
  Fd out_r, out_w, err_r, err_w;
  if (spec.capture_output) {
    int p[2];
    // O_CLOEXEC keeps these ends out of programs that other threads start meanwhile.
    if (::pipe2(p, O_CLOEXEC) != 0)
      return fail(io_error("could not create a pipe", errno));
    out_r.fd = p[0];
    out_w.fd = p[1];
    if (::pipe2(p, O_CLOEXEC) != 0)
      return fail(io_error("could not create a pipe", errno));
    err_r.fd = p[0];
    err_w.fd = p[1];
    ::fcntl(out_r.fd, F_SETFL, O_NONBLOCK);
    ::fcntl(err_r.fd, F_SETFL, O_NONBLOCK);
  }
  auto pid = spawn(spec, out_w.fd, err_w.fd, false);
  if (!pid)
    return fail(pid.error());
  // While the parent holds a write end, the read end never reports end of stream.
  out_w.reset();
  err_w.reset();

  ProcessResult result;
  Fd pidfd(open_pidfd(*pid));
  auto deadline =
      spec.timeout ? std::optional(std::chrono::steady_clock::now() + *spec.timeout) : std::nullopt;
  bool cancelled = false;
  int status = 0;
  bool exited = false;
  bool out_open = out_r.fd >= 0, err_open = err_r.fd >= 0;

  auto kill_group = [&] {
    ::kill(-*pid, SIGKILL);
    ::kill(*pid, SIGKILL);
  };

  while (!exited) {
    // The longest wait in milliseconds, and so about how late a cancellation is noticed.
    int wait_ms = 100;
    if (spec.cancel && spec.cancel->load()) {
      cancelled = true;
      kill_group();
      break;
    }
    if (deadline) {
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        result.timed_out = true;
        kill_group();
        break;
      }
      // The cast drops the fraction, so one is added to avoid waking just before the deadline:
      // 20.7 ms left gives 21.
      wait_ms = std::min<int>(wait_ms, static_cast<int>(left.count()) + 1);
    }
    if (pidfd.fd < 0)
      wait_ms = std::min(wait_ms, 10);
    pollfd fds[3];
    nfds_t n = 0;
    if (pidfd.fd >= 0)
      fds[n++] = {pidfd.fd, POLLIN, 0};
    // The slots shift with what is open, so the index of each pipe is kept; -1 means it is not
    // polled this round.
    int out_i = -1, err_i = -1;
    if (out_open) {
      out_i = static_cast<int>(n);
      fds[n++] = {out_r.fd, POLLIN, 0};
    }
    if (err_open) {
      err_i = static_cast<int>(n);
      fds[n++] = {err_r.fd, POLLIN, 0};
    }
    int rc = ::poll(fds, n, wait_ms);
    if (rc < 0 && errno != EINTR)
      return fail(io_error("could not wait for " + spec.argv[0], errno));
    // A hangup counts too: drain then meets the end of the stream and the pipe leaves the set, or
    // poll would return at once every round.
    if (out_i >= 0 && fds[out_i].revents)
      out_open = drain(out_r.fd, result.out, spec.max_output, &spec.on_stdout);
    if (err_i >= 0 && fds[err_i].revents)
      err_open = drain(err_r.fd, result.err, spec.max_output, nullptr);
    // Until this call reaps the child its pid cannot be reused, so the kills above cannot hit a
    // stranger.
    pid_t w = ::waitpid(*pid, &status, WNOHANG);
    if (w == *pid)
      exited = true;
    else if (w < 0 && errno != EINTR)
      return fail(io_error("could not wait for " + spec.argv[0], errno));
  }
  // After a kill the child is still to be reaped; this wait also supplies the status of a
  // timed-out run.
  if (!exited) {
    while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  // What the child wrote before it ended; a grandchild that keeps the pipe open is not waited for.
  if (out_open)
    drain(out_r.fd, result.out, spec.max_output, &spec.on_stdout);
  if (err_open)
    drain(err_r.fd, result.err, spec.max_output, nullptr);
  // Cancellation is an error and drops the output, while a timeout returns a result with timed_out
  // set and the output so far.
  if (cancelled)
    return fail(Error::cancelled_error());
  fill_status(result, status);
  return result;
}

// Success means the program was started; its exit status is discarded. Its own session keeps it
// apart from the caller's terminal.
Result<pid_t> start_detached(const ProcessSpec &spec) {
  auto pid = spawn(spec, -1, -1, true);
  if (!pid)
    return pid;
  pid_t child = *pid;
  try {
    std::thread([child] {
      int status;
      while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error &) {
    // No thread for the reaper: the child stays a zombie until this process ends; it still runs.
  }
  return child;
}

std::optional<std::filesystem::path> find_on_path(std::string_view name) {
  if (name.empty())
    return std::nullopt;
  auto usable = [](const std::filesystem::path &p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
  };
  // A name with a slash is not searched for; a relative one is taken from the current folder.
  if (name.find('/') != std::string_view::npos) {
    std::filesystem::path p(name);
    if (usable(p))
      return std::filesystem::absolute(p);
    return std::nullopt;
  }
  const char *path = std::getenv("PATH");
  // The default applies only when PATH is unset; an empty PATH finds nothing.
  std::string_view dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!dirs.empty()) {
    auto colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    dirs = colon == std::string_view::npos ? std::string_view() : dirs.substr(colon + 1);
    // Empty and relative entries would depend on the current folder and are skipped: "/a::b:/c"
    // searches /a, then /c.
    if (dir.empty() || dir.front() != '/')
      continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / name;
    if (usable(candidate))
      return candidate;
  }
  return std::nullopt;
}

} // namespace yorv::engine
