// avpoke: a stand-in driver for the media server. Installed under a driver's
// name it is started like one, and answers every command it reads on
// descriptor 4 on descriptor 5 (and standard error) with
// "<device> 0 - received: <command>", playing nothing.
#include <X11/Intrinsic.h>
#include <X11/Shell.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "lib/mainguard.h"
#include "lib/mmproto.h"
#include "lib/savefile.h"
#include "media/mmdriver.h"
#include "media/xstart.h"

XtAppContext AC;
Widget top_level;

namespace {

constexpr int COMMAND_FD = 4, REPLY_FD = 5;
constexpr std::size_t READ_MAX = 256;

MMFramer framer;

void answer(std::string &command) {
  // The caller number goes in front, as every driver's replies carry it, so
  // the server hands the answer to the client that asked.
  // The head is the command's device, as every driver's is: a client that
  // gave up waiting for an answer knows the late answer by it.
  std::string copy = command;
  int caller = stripMMhandle(copy);
  const std::string device = copy.substr(0, copy.find(' '));
  std::string reply =
      mm_format_reply(caller < 0 ? -1 : caller, device.empty() ? "pokeapp" : device, "0", ("received: " + command).c_str());
  if (reply.size() > MM_TEXT_MAX) reply.resize(MM_TEXT_MAX);
  // Printed first: whoever reads the printed lines as a log of what the
  // driver received has every line by the time its answer arrives.
  std::fprintf(stderr, "%s\n", reply.c_str());
  mm_write_message(REPLY_FD, reply);
}

void AppReadFromParent(XtPointer, int *fd, XtInputId *) {
  char buf[READ_MAX];
  ssize_t n = read(*fd, buf, sizeof buf);
  // The server has gone: nobody will ever write again.
  if (n == 0) std::exit(0);
  if (n < 0) return;
  framer.feed(buf, static_cast<std::size_t>(n), answer);
}

}  // namespace

const char USAGE[] =
    "Usage: avpoke [X toolkit options]\n"
    "A stand-in driver for the media server: installed under a driver's name\n"
    "(aurix, vistor, diskel) it is started by the server like that driver and\n"
    "answers every command read on descriptor 4, on descriptor 5 and standard\n"
    "error, with \"DEVICE 0 - received: COMMAND\", playing nothing.\n"
    "  -h, --help  print this text and exit\n";

static int program_main(int argc, char **argv) {
  if (mm_wants_help(argc, argv)) {
    std::fputs(USAGE, stdout);
    return 0;
  }
  CVignore_file_size_signal();
  top_level = XtAppInitialize(&AC, "pokeapp", nullptr, 0, &argc, argv, nullptr, nullptr, 0);
  mm_add_input(COMMAND_FD, AppReadFromParent, nullptr);
  mm_main_loop(AC);
  return 0;
}

int main(int argc, char **argv) { return CVguard_main("avpoke", program_main, argc, argv); }
