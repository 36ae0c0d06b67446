// Who serves a loopback port: the user whose socket listens on it and the
// display that the listening program, and every program it started with a
// display of its own, drives. The media client looks before it uses a
// running media server, so that it never hands a window of its display to a
// server (and drivers) of another display or of another user.
#pragma once
#include <string>
#include <sys/types.h>

enum class AvPeer {
  NONE,      // nothing listens on the port
  OURS,      // this user's, driving this display
  FOREIGN,   // another user's or another display's, or a listener whose program cannot be found
  UNKNOWN,   // the machine does not say (no process table to read)
};
// `display` is the client's display name.
AvPeer av_port_peer(int port, const std::string &display);

// The process of this user that listens on a loopback port; -1 when none
// does or the listener is another user's, 0 when the machine does not say
// (no process table to read).
pid_t av_port_holder(int port);

// Whether the program that listens on a loopback port is a media server
// (this user's program named avhost), not another program of this user on
// the same port.
bool av_port_serves_media(int port);

// The parts, on texts as the process table gives them.
//
// The listening socket of a loopback port in a table of /proc/net/tcp or
// /proc/net/tcp6: its owner and its inode. False when none listens there.
bool av_listener_in(const std::string &table, int port, uid_t *uid, unsigned long *inode);
// The display a program was told to drive by its arguments ("-display" or
// "-d" and a name; NUL-separated as /proc/PID/cmdline has them), else by
// the DISPLAY of its environment (NUL-separated entries); "" when neither.
std::string av_display_of(const std::string &cmdline, const std::string &environ, bool from_environment);
// Whether two display names name the same display of this machine: the
// screen does not matter, and an empty host, "unix", "localhost" and this
// machine's name are all this machine.
bool av_same_display(const std::string &a, const std::string &b);
