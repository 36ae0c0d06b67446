// A stand-in driver for the media tests, installed under a driver's name
// (its name is the last part of the path it is started as). It appends to
// the file named by STANDIN_LOG one line per command it reads on
// descriptor 4, "<name> <command>", and answers each on descriptor 5 with
// "<caller> <device> 0 - <name> <verb>", except the commands whose verb is
// STANDIN_HOLD: those it keeps unanswered, as a driver stuck in a command
// would; and while the file named by STANDIN_SILENT exists it answers no
// command at all, as a driver that has fallen silent (it still reads them).
// When it receives a signal it writes "<name> signal <n>" and ends; at the
// end of its command pipe it ends too.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int COMMAND_FD = 4, REPLY_FD = 5;
constexpr std::size_t MESSAGE_MAX = 1280;

std::string name;
const char *log_path = nullptr;
char signal_line[64];
std::size_t signal_line_size = 0;

void append(const char *bytes, std::size_t n) {
  if (!log_path) return;
  const int fd = open(log_path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t w = write(fd, bytes, n);
  (void)w;
  close(fd);
}

// Only what may run in a signal handler: the line was made at start.
void on_signal(int sig) {
  char line[80];
  std::size_t n = signal_line_size;
  std::memcpy(line, signal_line, n);
  if (sig >= 10) line[n++] = static_cast<char>('0' + sig / 10);
  line[n++] = static_cast<char>('0' + sig % 10);
  line[n++] = '\n';
  append(line, n);
  _exit(0);
}

void answer(const std::string &message) {
  const std::string line = name + " " + message + "\n";
  append(line.data(), line.size());
  // "<caller> <device> <verb> ...".
  const std::size_t a = message.find(' ');
  if (a == std::string::npos) return;
  const std::size_t b = message.find(' ', a + 1);
  const std::string caller = message.substr(0, a);
  const std::string device = message.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
  std::string verb;
  if (b != std::string::npos) verb = message.substr(b + 1, message.find(' ', b + 1) - b - 1);
  const char *hold = std::getenv("STANDIN_HOLD");
  if (hold && *hold && verb == hold) return;
  const char *silent = std::getenv("STANDIN_SILENT");
  if (silent && *silent && access(silent, F_OK) == 0) return;
  const std::string reply = caller + " " + device + " 0 - " + name + " " + verb;
  ssize_t w = write(REPLY_FD, reply.c_str(), reply.size() + 1);
  (void)w;
}

}  // namespace

int main(int, char **argv) {
  name = argv[0];
  if (name.rfind('/') != std::string::npos) name.erase(0, name.rfind('/') + 1);
  log_path = std::getenv("STANDIN_LOG");
  signal_line_size = static_cast<std::size_t>(
      std::snprintf(signal_line, sizeof signal_line, "%.40s signal ", name.c_str()));
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
  std::string partial;
  char buf[2048];
  for (;;) {
    const ssize_t n = read(COMMAND_FD, buf, sizeof buf);
    if (n == 0) return 0;
    if (n < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] != '\0') {
        if (partial.size() < MESSAGE_MAX) partial += buf[i];
        continue;
      }
      if (!partial.empty()) answer(partial);
      partial.clear();
    }
  }
}
