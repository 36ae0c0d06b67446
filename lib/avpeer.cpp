#include "lib/avpeer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "lib/sigreg.h"

namespace {

// The socket tables of a busy machine run to some megabytes; a program's
// argument vector and environment are far below this. Beyond it the text
// is cut, which at worst hides a listener: the server is then started anew.
constexpr std::size_t PROC_TEXT_MAX = 64u << 20;
constexpr char LISTEN_STATE[] = "0A";

// The whole of a /proc file; "" when it cannot be read (a process that has
// ended meanwhile among them).
std::string read_proc(const std::string &path) {
  std::string out;
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return out;
  char buf[65536];
  ssize_t n;
  while (out.size() < PROC_TEXT_MAX && (n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
  close(fd);
  return out;
}

bool parse_hex(const std::string &text, unsigned long *out) {
  if (text.empty() || text.size() > 16) return false;
  char *end = nullptr;
  *out = std::strtoul(text.c_str(), &end, 16);
  return *end == '\0';
}

// A local address of the table that a connection to 127.0.0.1 reaches: the
// loopback address itself or any address, in IPv4 or (mapped) in IPv6. The
// table prints each 32-bit word as the number its bytes make in memory.
bool reaches_loopback(const std::string &hex) {
  auto word = [&hex](std::size_t i, std::uint32_t *w) {
    unsigned long v;
    if (!parse_hex(hex.substr(i * 8, 8), &v)) return false;
    *w = static_cast<std::uint32_t>(v);
    return true;
  };
  const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
  std::uint32_t w[4];
  if (hex.size() == 8) return word(0, &w[0]) && (w[0] == loopback || w[0] == 0);
  if (hex.size() != 32) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (!word(i, &w[i])) return false;
  if (w[0] || w[1]) return false;
  if (!w[2] && !w[3]) return true;
  return w[2] == htonl(0xffffu) && (w[3] == loopback || w[3] == 0);
}

std::vector<std::string> split_nul(const std::string &text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Whether an argument names the display option: Xt takes "-display" and
// any unambiguous beginning of it.
bool display_option(const std::string &arg) {
  return arg.size() >= 2 && std::strncmp(arg.c_str(), "-display", arg.size()) == 0;
}

std::string this_host() {
  char node[256] = "";
  if (gethostname(node, sizeof node - 1) != 0) return "";
  return node;
}

bool local_host(const std::string &host) {
  return host.empty() || host == "unix" || host == "localhost" || host == "127.0.0.1" || host == this_host();
}

// "host:number" with the host left empty for this machine; "" for a name
// that is no display name.
std::string canonical(const std::string &name) {
  const std::size_t colon = name.rfind(':');
  if (colon == std::string::npos) return "";
  std::string host = name.substr(0, colon);
  // "host::number" names a DECnet node; it is taken as written.
  std::string number = name.substr(colon + 1);
  number = number.substr(0, number.find('.'));
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return "";
  return (local_host(host) ? std::string() : host) + ":" + std::to_string(std::atol(number.c_str()));
}

bool is_number(const char *s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9') return false;
  return true;
}

// The process (of the socket's owner) that holds the socket of that inode.
pid_t holder_of(unsigned long inode, uid_t uid) {
  DIR *proc = opendir("/proc");
  if (!proc) return -1;
  const std::string want = "socket:[" + std::to_string(inode) + "]";
  pid_t found = -1;
  while (dirent *e = readdir(proc)) {
    if (!is_number(e->d_name)) continue;
    const std::string dir = std::string("/proc/") + e->d_name;
    struct stat st;
    // Gone meanwhile, or another user's.
    if (stat(dir.c_str(), &st) != 0 || st.st_uid != uid) continue;
    DIR *fds = opendir((dir + "/fd").c_str());
    if (!fds) continue;
    while (dirent *f = readdir(fds)) {
      if (!is_number(f->d_name)) continue;
      char link[128];
      ssize_t n = readlinkat(dirfd(fds), f->d_name, link, sizeof link - 1);
      if (n <= 0) continue;
      link[n] = '\0';
      if (want == link) {
        found = static_cast<pid_t>(std::atol(e->d_name));
        break;
      }
    }
    closedir(fds);
    if (found > 0) break;
  }
  closedir(proc);
  return found;
}

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent) {
  std::vector<pid_t> out;
  for (const auto &[pid, its_parent] : sigreg_process_parents())
    if (its_parent == parent) out.push_back(pid);
  return out;
}

}  // namespace

bool av_listener_in(const std::string &table, int port, uid_t *uid, unsigned long *inode) {
  std::istringstream lines(table);
  std::string line;
  std::getline(lines, line);   // the heading
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string slot, local, remote, state, queues, timer, retransmits, owner, timeout, node;
    if (!(f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> owner >> timeout >> node)) continue;
    if (state != LISTEN_STATE) continue;
    const std::size_t colon = local.find(':');
    unsigned long p = 0, u = 0, n = 0;
    if (colon == std::string::npos || !parse_hex(local.substr(colon + 1), &p) || p != static_cast<unsigned long>(port))
      continue;
    if (!reaches_loopback(local.substr(0, colon))) continue;
    char *end = nullptr;
    u = std::strtoul(owner.c_str(), &end, 10);
    if (*end) continue;
    n = std::strtoul(node.c_str(), &end, 10);
    if (*end) continue;
    *uid = static_cast<uid_t>(u);
    *inode = n;
    return true;
  }
  return false;
}

std::string av_display_of(const std::string &cmdline, const std::string &environ, bool from_environment) {
  const std::vector<std::string> args = split_nul(cmdline);
  for (std::size_t i = 1; i + 1 < args.size(); ++i)
    if (display_option(args[i])) return args[i + 1];
  if (!from_environment) return "";
  for (const std::string &entry : split_nul(environ))
    if (entry.rfind("DISPLAY=", 0) == 0) return entry.substr(8);
  return "";
}

bool av_same_display(const std::string &a, const std::string &b) {
  const std::string ca = canonical(a), cb = canonical(b);
  return !ca.empty() && ca == cb;
}

pid_t av_port_holder(int port) {
  const std::string v4 = read_proc("/proc/net/tcp"), v6 = read_proc("/proc/net/tcp6");
  if (v4.empty() && v6.empty()) return 0;
  uid_t uid = 0;
  unsigned long inode = 0;
  if (!av_listener_in(v4, port, &uid, &inode) && !av_listener_in(v6, port, &uid, &inode)) return -1;
  if (uid != geteuid()) return -1;
  return holder_of(inode, uid);
}

bool av_port_serves_media(int port) {
  const pid_t holder = av_port_holder(port);
  if (holder <= 0) return false;
  // "pid (name) state ...": the name the program runs under, and whether it
  // runs. A stopped server (Control+Z in its terminal) still has the system
  // queue connections for it, but answers none of them.
  const std::string stat = read_proc("/proc/" + std::to_string(holder) + "/stat");
  const std::size_t open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close <= open ||
      stat.compare(open + 1, close - open - 1, "avhost") != 0)
    return false;
  const char state = close + 2 < stat.size() ? stat[close + 2] : '?';
  return state != 'T' && state != 't';
}

AvPeer av_port_peer(int port, const std::string &display) {
  const std::string v4 = read_proc("/proc/net/tcp"), v6 = read_proc("/proc/net/tcp6");
  if (v4.empty() && v6.empty()) return AvPeer::UNKNOWN;
  uid_t uid = 0;
  unsigned long inode = 0;
  if (!av_listener_in(v4, port, &uid, &inode) && !av_listener_in(v6, port, &uid, &inode)) return AvPeer::NONE;
  if (uid != geteuid()) return AvPeer::FOREIGN;
  const pid_t server = holder_of(inode, uid);
  if (server <= 0) return AvPeer::FOREIGN;
  const std::string base = "/proc/" + std::to_string(server);
  const std::string served = av_display_of(read_proc(base + "/cmdline"), read_proc(base + "/environ"), true);
  if (!av_same_display(served, display)) return AvPeer::FOREIGN;
  // Its drivers are told their display when they are started.
  for (pid_t child : children_of(server)) {
    const std::string driven = av_display_of(read_proc("/proc/" + std::to_string(child) + "/cmdline"), "", false);
    if (!driven.empty() && !av_same_display(driven, display)) return AvPeer::FOREIGN;
  }
  return AvPeer::OURS;
}
