// The media protocol between media clients, the media server `avhost` and
// its driver programs: NUL-ended texts over TCP and pipes, requests "%d %s"
// (a number, a blank, the command), replies "head code" or
// "head code - text", completions "playasync 3 - device handle".
#pragma once
#include <cstddef>
#include <functional>
#include <string>

constexpr int MM_PORT = 4660;                 // a stand-alone server's port (AVHOST_PORT overrides)
constexpr int MM_CALLBACK_PORT = 4661;        // first call-back port a client tries
constexpr int MM_CALLBACK_PORTS = 5;          // call-back ports, right after the server's port
constexpr int MM_MAX_CLIENTS = 5;
constexpr int MM_MAX_DRIVERS = 10;            // device entries of the server
constexpr std::size_t MM_READ_MAX = 1280;     // one read on a client connection
constexpr std::size_t MM_TEXT_MAX = MM_READ_MAX - 1;   // a message's text, without its NUL
constexpr std::size_t MM_NAME_MAX = 31;       // device and program names

// The server's standard port: AVHOST_PORT when it holds a port, else MM_PORT.
// A stand-alone server listens there; a server a client starts for itself
// listens on a port the system picks and names it in its call-back.
int mm_server_port();
// The call-back ports a client tries, the first from the standard port on;
// 0 past the last.
int mm_callback_port(int i);
// A listener on a loopback port (0: one the system picks), with address
// reuse; -1 with errno set when the port cannot be had. Server and clients
// are on this machine: nothing listens where other machines could reach it.
// Two sockets with address reuse may both bind a port: only the first to
// listen holds it, so a failed listen means taken as much as a failed bind.
int mm_listen_loopback(int port, int backlog, bool nonblocking);

// The call-back of a server that a client started: "avhost 0 - PORT" with
// the port it listens on ("avhost 0" alone for the standard port).
std::string mm_callback_text(int port);
// The port a call-back names (the standard one for "avhost 0"); 0 when the
// message is no call-back.
int mm_callback_port_of(const std::string &message);
// The client's answer on the call-back connection, by which a server knows
// that the program it called took it as its own: the client's process id,
// as a request carries it, and "avhost taken".
std::string mm_callback_answer(int pid);

// Splits a byte stream into NUL-ended messages. A message that a read cuts in
// two is joined again; several messages in one read each come out. A message
// longer than the limit is dropped whole (up to its NUL), so no peer can make
// a receiver keep an unbounded text.
class MMFramer {
 public:
  explicit MMFramer(std::size_t limit = MM_TEXT_MAX) : limit_(limit) {}
  // Calls `deliver` with every message completed by these bytes, in order.
  void feed(const char *bytes, std::size_t n, const std::function<void(std::string &)> &deliver);
  void reset() {
    partial_.clear();
    overlong_ = false;
  }
  bool holds_partial() const { return !partial_.empty() || overlong_; }

 private:
  std::size_t limit_;
  std::string partial_;
  bool overlong_ = false;
};

// Takes the first decimal number in the text as a caller or client id and
// removes it, with the white space that follows it, in place: "12  Audio init"
// gives 12 and leaves "Audio init". Without a digit: -1, text unchanged.
int stripMMhandle(char *text);
int stripMMhandle(std::string &text);

// A reply read by the client's rule: the head runs to the first '-'; the code
// is the run of digits that ends the head (white space dropped); code "0" is
// success with the text after the '-' (from the blank after it) as result.
struct MMReply {
  bool ok = false;
  std::string code;    // the digits, possibly empty
  std::string head;    // the head without its code and without trailing blanks
  std::string text;    // after the '-', empty when there is none
};
MMReply mm_read_reply(const std::string &message);
// The failure text of a reply that is not a success: "%s FAILURE\n  %s".
std::string mm_failure_text(const MMReply &reply);

// A completion reads as a word, a word, "-", a word and an unsigned number;
// the first word begins with "playasync", the second with "3".
bool mm_is_completion(const std::string &message, std::string *device, unsigned long *handle);

// "head code" or "head code - text"; a caller number of -2 (the server's own
// replies) is left out, any other is put in front.
std::string mm_format_reply(int caller, const std::string &head, const std::string &code, const char *text);

// A message with its NUL written whole to a descriptor (retrying short writes
// and interruptions). False when the descriptor refused it.
bool mm_write_message(int fd, const std::string &text);
