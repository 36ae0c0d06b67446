/*
 * Turns the byte streams between clients, server and drivers into messages and back, and works out
 * the ports they meet on. Incoming bytes pass through MMFramer, whose whole messages suit the
 * parsers below; outgoing text is composed first and then written with its NUL. Only MMFramer
 * keeps state between calls, so each stream needs its own. The port functions read the environment
 * afresh on each call, and the call-back texts depend on both sides finding the same standard port
 * there.
 */
#include "lib/mmproto.h"

#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <netinet/in.h>
#include <sys/socket.h>

int mm_server_port() {
  const char *p = std::getenv("AVHOST_PORT");
  char *end = nullptr;
  const long port = p && *p ? std::strtol(p, &end, 10) : 0;
  // An unset or empty variable leaves port at 0, which stops the test before the null end is read.
  // Trailing characters reject the whole value: "4700x" gives MM_PORT.
  return port > 0 && port < 65536 && *end == '\0' ? static_cast<int>(port) : MM_PORT;
}

int mm_listen_loopback(int port, int backlog, bool nonblocking) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  if (s < 0) return -1;
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(s, backlog) != 0) {
    const int err = errno;
    close(s);
    // close may overwrite errno, and the caller needs the reason bind or listen failed.
    errno = err;
    return -1;
  }
  return s;
}

int mm_callback_port(int i) {
  if (i < 0 || i >= MM_CALLBACK_PORTS) return 0;
  // With the standard port these are 4661 to 4665; a server port of its
  // own (a test's, a second installation's) brings call-back ports of its own.
  const int port = mm_server_port() + 1 + i;
  // A server port of 65534 leaves one call-back port, 65535; later indexes give 0.
  return port < 65536 ? port : 0;
}

void MMFramer::feed(const char *bytes, std::size_t n, const std::function<void(std::string &)> &deliver) {
  for (std::size_t i = 0; i < n;) {
    const void *nul = std::memchr(bytes + i, '\0', n - i);
    std::size_t end = nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - bytes) : n;
    if (!overlong_) {
      partial_.append(bytes + i, end - i);
      // Checked after each append, so an unfinished message is dropped as soon as it passes the
      // limit, without waiting for its NUL.
      if (partial_.size() > limit_) {
        partial_.clear();
        overlong_ = true;
      }
    }
    if (!nul) break;
    if (!overlong_) {
      std::string message;
      // The swap empties partial_ before deliver runs, so the next message starts clean whatever
      // the callback does to its text.
      message.swap(partial_);
      deliver(message);
    }
    overlong_ = false;
    i = end + 1;
  }
}

int stripMMhandle(char *text) {
  if (!text) return -1;
  char *p = text;
  while (*p && !std::isdigit(static_cast<unsigned char>(*p))) ++p;
  if (!*p) return -1;
  long id = 0;
  while (std::isdigit(static_cast<unsigned char>(*p))) {
    // Ids are process ids and slot numbers; a longer run only saturates,
    // and never reads as one of the negative numbers that mean "no caller".
    if (id < 1000000000L) id = id * 10 + (*p - '0');
    ++p;
  }
  // With a 64-bit long, ten nines reach 9999999999, further digits are skipped, and the result
  // becomes INT_MAX.
  if (id > INT_MAX) id = INT_MAX;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  // The ranges overlap, hence memmove; the extra byte carries the NUL. Anything before the number
  // goes too.
  std::memmove(text, p, std::strlen(p) + 1);
  return static_cast<int>(id);
}

int stripMMhandle(std::string &text) {
  std::string copy = text;
  int id = stripMMhandle(copy.data());
  text = copy.c_str();
  return id;
}

MMReply mm_read_reply(const std::string &message) {
  MMReply r;
  std::size_t dash = message.find('-');
  std::string head = dash == std::string::npos ? message : message.substr(0, dash);
  if (dash != std::string::npos) r.text = message.substr(dash + 1);
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back()))) head.pop_back();
  std::size_t code_start = head.size();
  while (code_start > 0 && std::isdigit(static_cast<unsigned char>(head[code_start - 1]))) --code_start;
  // "open 0 - 7" gives head "open", code "0" and text " 7", its leading blank kept.
  r.code = head.substr(code_start);
  head.resize(code_start);
  while (!head.empty() && std::isspace(static_cast<unsigned char>(head.back()))) head.pop_back();
  r.head = head;
  r.ok = r.code == "0";
  return r;
}

std::string mm_failure_text(const MMReply &reply) { return reply.head + " FAILURE\n  " + reply.text; }

bool mm_is_completion(const std::string &message, std::string *device, unsigned long *handle) {
  char w1[64], w2[64], dash[8], dev[64];
  unsigned long h;
  // The widths leave room for each NUL, and the outputs stay untouched unless all five fields are
  // read.
  if (std::sscanf(message.c_str(), "%63s %63s %7s %63s %lu", w1, w2, dash, dev, &h) != 5) return false;
  if (std::strncmp(w1, "playasync", 9) != 0 || w2[0] != '3' || std::strcmp(dash, "-") != 0) return false;
  if (device) *device = dev;
  if (handle) *handle = h;
  return true;
}

std::string mm_format_reply(int caller, const std::string &head, const std::string &code, const char *text) {
  std::string line;
  if (caller != -2) line = std::to_string(caller) + " ";
  line += head + " " + code;
  if (text) line += std::string(" - ") + text;
  return line;
}

bool mm_write_message(int fd, const std::string &text) {
  const char *p = text.c_str();
  std::size_t left = text.size() + 1;
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string mm_callback_text(int port) {
  // The port is left out here because mm_callback_port_of fills in its own standard port when the
  // text is empty.
  if (port == mm_server_port()) return mm_format_reply(-2, "avhost", "0", nullptr);
  return mm_format_reply(-2, "avhost", "0", std::to_string(port).c_str());
}

int mm_callback_port_of(const std::string &message) {
  const MMReply r = mm_read_reply(message);
  if (!r.ok || r.head != "avhost") return 0;
  const std::size_t digits = r.text.find_first_not_of(' ');
  if (digits == std::string::npos) return mm_server_port();
  char *end = nullptr;
  errno = 0;
  const long named = std::strtol(r.text.c_str() + digits, &end, 10);
  // Overflow, trailing characters and ports outside 1 to 65535 all count as no call-back.
  if (errno || *end || end == r.text.c_str() + digits || named <= 0 || named >= 65536) return 0;
  return static_cast<int>(named);
}

std::string mm_callback_answer(int pid) { return std::to_string(pid) + " avhost taken"; }
