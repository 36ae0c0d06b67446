/*
 * Gives the tests temporary directories, file and environment access, child processes, files that
 * are awkward to open, an X server and a free port. run and run_in_child each fork a child that
 * leads its own process group, with its input from /dev/null and its output on two pipes, and
 * leave the rest to collect, which gathers the output, enforces the time limit and reaps.
 * spawn_runshow returns a bare pid instead, which its caller has to reap. hostile_files extends
 * special_files, but first drops root's power to ignore file modes.
 */
#include "tests/support/testkit.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testkit {

TempDir::TempDir() {
  const char *base = std::getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/runshow-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable buffer with its own
  // terminating null.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code form does not throw on a failed removal, as a destructor must not; what cannot
  // be removed is left.
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream o(path, std::ios::binary | std::ios::trunc);
  o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!o) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string read_file(const std::string &path) {
  std::ifstream i(path, std::ios::binary);
  std::ostringstream s;
  s << i.rdbuf();
  return s.str();
}

bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

std::string read_proc(const std::string &path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string out = read_fd(fd);
  close(fd);
  return out;
}

std::string read_fd(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      out.clear();   // a /proc file whose process went meanwhile
      break;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

pid_t spawn_runshow(const std::string &qd, const std::string &display, int avhost_port, const std::string &errors) {
  std::vector<std::string> vars{"DISPLAY=" + display, "AVHOST_PORT=" + std::to_string(avhost_port)};
  for (char **e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    // The inherited values are left out because a second DISPLAY or AVHOST_PORT entry would make
    // it unclear which one counts; AVHOST is dropped without a replacement.
    if (name != "DISPLAY" && name != "AVHOST_PORT" && name != "AVHOST") vars.push_back(entry);
  }
  std::vector<char *> envp;
  // Pointers are taken only now that `vars` has stopped growing: a reallocation would move the
  // strings and leave earlier pointers dangling.
  for (std::string &e : vars) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string bin = env("RUNSHOW_BIN"), file = qd;
  char *argv[] = {bin.data(), file.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  // posix_spawn returns an error number and may leave the pid unspecified on failure, so -1 is set
  // again for the caller.
  if (posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string env(const char *name) {
  const char *v = std::getenv(name);
  // Only this name has a fallback; any other unset variable reads as "", like one set to nothing.
  if (!v && std::strcmp(name, "RUNSHOW_SOURCE_DIR") == 0) return RUNSHOW_SOURCE_TREE;
  return v ? v : "";
}

namespace {

// What a child started with its output on two pipes prints, until it ends
// or the time is up (then its process group is killed).
RunResult collect(pid_t pid, int out_fd, int err_fd, double timeout_s) {
  RunResult r;
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(static_cast<long>(timeout_s * 1000));
  struct pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
  int open_fds = 2;
  char buf[4096];
  // Runs until both pipes reach their end, not until the child ends: a grandchild that keeps a
  // write end open holds the loop up to the deadline.
  while (open_fds > 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      r.timed_out = true;
      // The negative number means the whole group, which the child made with setpgid, so its own
      // children go too.
      kill(-pid, SIGKILL);
      break;
    }
    int n = poll(fds, 2, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up alone must lead to a read as well: it fetches what is still in the pipe, and its
      // 0 at the end is what closes the descriptor.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = read(fds[i].fd, buf, sizeof buf);
      if (got <= 0) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the other pipe can go on alone; the clean-up after
        // the loop skips them too.
        fds[i].fd = -1;
        --open_fds;
      } else {
        (i == 0 ? r.out : r.err).append(buf, static_cast<std::size_t>(got));
      }
    }
  }
  for (auto &f : fds)
    if (f.fd >= 0) close(f.fd);
  int st = 0;
  while (waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  // A run killed at the deadline normally shows 137 (128 + 9) here, beside timed_out.
  if (WIFEXITED(st)) r.status = WEXITSTATUS(st);
  else if (WIFSIGNALED(st)) r.status = 128 + WTERMSIG(st);
  return r;
}

}  // namespace

RunResult run(const std::vector<std::string> &argv, const std::string &cwd,
              const std::vector<std::string> &extra_env, double timeout_s) {
  int out[2], err[2];
  // Not inherited by what another thread starts meanwhile: a program that
  // kept the write ends open would hold this run until its guard.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    // The copies made by dup2 do not carry close-on-exec, so 1 and 2 survive the execv while the
    // pipe's own descriptors close.
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    // putenv keeps the pointer it is given, hence the strdup; an entry replaces an inherited
    // variable of the same name.
    for (const auto &e : extra_env) putenv(strdup(e.c_str()));
    std::vector<char *> args;
    for (const auto &a : argv) args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  // The parent's write ends must go before collect reads, or the pipes would never reach their
  // end.
  close(out[1]);
  close(err[1]);
  return collect(pid, out[0], err[0], timeout_s);
}

RunResult run_in_child(const std::function<int()> &fn, double timeout_s) {
  int out[2], err[2];
  // Not inherited by what another thread starts meanwhile: a program that
  // kept the write ends open would hold this run until its guard.
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Flushed before the fork, since the child flushes its copy of the buffers too and the parent's
  // pending text would land in the captured output.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    setpgid(0, 0);
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(err[0]);
    int status = fn();
    // _exit does not flush stdio, so what `fn` printed would be lost without these two calls.
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(status & 0xff);
  }
  close(out[1]);
  close(err[1]);
  return collect(pid, out[0], err[0], timeout_s);
}

std::vector<std::pair<std::string, std::string>> special_files(const TempDir &dir) {
  std::vector<std::pair<std::string, std::string>> files = {
      {"a FIFO", dir.file("fifo")},
      {"a link to /dev/zero", dir.file("zero")},
      {"a directory", dir.file("directory")},
      {"a symbolic link loop", dir.file("loop")},
  };
  // The link "loop" has the relative target "loop", so it names itself and following it fails.
  if (mkfifo(files[0].second.c_str(), 0600) != 0 || symlink("/dev/zero", files[1].second.c_str()) != 0 ||
      mkdir(files[2].second.c_str(), 0700) != 0 || symlink("loop", files[3].second.c_str()) != 0)
    throw std::runtime_error("cannot make the special files");
  return files;
}

std::vector<std::pair<std::string, std::string>> hostile_files(const TempDir &dir) {
  // Has to come before the unreadable file is tried: root's capabilities would open it in spite of
  // mode 0.
  honour_file_modes();
  std::vector<std::pair<std::string, std::string>> files = special_files(dir);
  files.emplace_back("/dev/null", "/dev/null");
  std::string unreadable = dir.file("unreadable");
  write_file(unreadable, "@A\n1\n");
  if (chmod(unreadable.c_str(), 0) != 0) throw std::runtime_error("cannot make the unreadable file");
  int fd = open(unreadable.c_str(), O_RDONLY);
  if (fd >= 0) {
    close(fd);
    // Where the file still opens, its entry stays in the list with an empty path, so the list has
    // six entries either way and a caller has to check for the empty one.
    unreadable.clear();
  }
  files.emplace_back("an unreadable file", unreadable);
  return files;
}

void honour_file_modes() {
  if (geteuid() != 0) return;
  __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  if (syscall(SYS_capget, &head, data) != 0) return;
  // Capabilities come in 32-bit words; these two are numbers 1 and 2, so both bits fall in
  // data[0]. Only the effective set of the calling thread changes, and nothing here restores it.
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
  syscall(SYS_capset, &head, data);
}

XServer::XServer(const std::string &screen) {
  int fds[2];
  // A plain pipe, without close-on-exec, because the server must inherit the write end to report
  // its display number.
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    // It must not outlive a test that dies, nor hold the test's output.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
      dup2(quiet, 1);
      dup2(quiet, 2);
    }
    std::string fd = std::to_string(fds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           static_cast<char *>(nullptr));
    _exit(127);
  }
  // Leaves the child as the only writer, so a server that fails to start ends the read below with
  // no number, and name_ is not set.
  close(fds[1]);
  // The server writes its number, then a newline once it is ready.
  std::string number;
  char c;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (!number.empty()) name_ = ":" + number;
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status;
    waitpid(pid_, &status, 0);
  }
}

int free_port() {
  // Below the range the kernel hands out for outgoing connections and for
  // port 0, so that no connection of another test running meanwhile takes
  // it between this look and the server's bind; drawn at random, so that
  // tests running side by side rarely draw the same one.
  static unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u ^
                         static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 200; ++attempt) {
    seed = seed * 1103515245u + 12345u;
    // Gives 20000 to 31999. The shift drops the lowest bits, which repeat after few steps in a
    // generator of this kind.
    const int port = 20000 + static_cast<int>((seed >> 8) % 12000);
    int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // A bind is enough to see whether the port is taken. The socket is closed again at once, so
    // the port is not reserved for the caller.
    const bool free = bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0;
    close(s);
    if (free) return port;
  }
  // 0 stands for no port found, after 200 taken draws as well as when no socket could be made.
  return 0;
}

}  // namespace testkit
