/*
 * Turns video icons into one-line text commands for the media server and sends them through
 * call_avhost. An icon procedure reads its verbs and texts from the packet's slots, builds a line
 * starting with "Overlay" or "Player" and hands it to send, which shows the reply on failure. The
 * procedures return the next icon whatever the outcome, so a failed command does not change the
 * path through the icons. Overlay commands also share current_vid_win: -1 means unbound, and the
 * first successful init ties the overlay to the current window.
 */
#include "icons/videoicons.h"

#include <X11/Xlib.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "core/globals.h"
#include "core/param.h"
#include "core/report.h"
#include "core/runstate.h"
#include "core/search.h"
#include "core/var.h"
#include "icons/runwin.h"
#include "lib/avclient.h"
#include "lib/pathfile.h"
#include "lib/words.h"

namespace {

// Each command is built in, and each reply comes back in, a text of this size.
constexpr int COMMAND_SIZE = 256;
// Slot texts are read up to this many bytes.
constexpr int SLOT_TEXT = 128;

// Argument shapes: P_0 has none, P_1 slot text 2, P_2 texts 2 and 3, P_C the word of slot 1's
// verb, P_F a graphic path from text 2 and then text 3, P_W the window id, text 2 and a path from
// text 3, P_X a crop to the whole screen and then text 2.
enum Pattern { P_NONE, P_0, P_1, P_2, P_C, P_F, P_W, P_X };

struct OverlayRow {
  int verb;
  Pattern pattern;
};
// The overlay icon's verbs and the arguments each command takes; the word
// sent is the verb's own word in lower case.
constexpr OverlayRow overlay_rows[] = {
    {245, P_C}, {122, P_1}, {199, P_1}, {292, P_2}, {124, P_2}, {105, P_2}, {140, P_2}, {113, P_F},
    {221, P_F}, {159, P_0}, {260, P_0}, {151, P_0}, {249, P_0}, {237, P_W}, {367, P_X},
};
// Verbs that need handling beyond their pattern; the numbers must agree with those in
// overlay_rows.
constexpr int VERB_COPY = 122, VERB_PASTE = 199, VERB_CROP = 124, VERB_RESTORE = 221;
constexpr int VERB_OFF = 193, VERB_SUPER = 245, VERB_YES = 264;

struct Motion {
  int verb;
  const char *word;
};
constexpr Motion motions[] = {
    {143, "fastf"}, {144, "fastr"}, {203, "playf"}, {205, "playr"}, {227, "scanf"}, {228, "scanr"},
    {233, "slowf"}, {234, "slowr"}, {239, "stepf"}, {240, "stepr"}, {241, "stop"},
};

std::string lower_word(int verb) {
  char word[64] = "";
  LIB_VerbToString(verb, word);
  // The cast matters: tolower is undefined for negative char values.
  for (char *c = word; *c; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  return word;
}

// A slot the packet lacks gives an empty text, so shorter packets still build a command.
std::string slot_text(IcoPacket *p, int slot) {
  if (slot >= p->nslots) return "";
  char buffer[SLOT_TEXT + 1] = "";
  RUNget_icondata(p, slot, buffer, SLOT_TEXT);
  buffer[SLOT_TEXT] = '\0';
  return buffer;
}

// The command as the 256-byte buffer holds it.
std::string bounded(const std::string &command) { return command.substr(0, COMMAND_SIZE - 1); }

// Sends one command; a failure shows the client's reply. True on success,
// with the reply's text in `reply`.
bool send(const std::string &command, std::string *reply = nullptr) {
  // Starts empty, so a failure without a reply still gives CVbeep a valid string.
  char answer[COMMAND_SIZE] = "";
  std::string text = bounded(command);
  int ok = call_avhost(top_display, text.c_str(), answer, sizeof answer);
  if (!ok) CVbeep(0, answer);
  else if (reply) *reply = answer;
  return ok != 0;
}

// 0 when no run window is current.
long window_id() {
  const RunWindow *rw = RUNcurrent_window();
  return rw ? static_cast<long>(rw->window) : 0;
}

void commas_to_blanks(std::string &s) {
  for (char &c : s)
    if (c == ',') c = ' ';
}

}  // namespace

IcoHandle RUNvoverlay_proc(CvHandle, IcoPacket *p) {
  int verb = RUNslot_verb(p, 0);
  if (verb == 0) {
    CVbeep(0, "No Overlay Mode Specified");
    return p->next;
  }
  std::string mode = lower_word(RUNslot_verb(p, 1));
  std::string text2 = slot_text(p, 2), text3 = slot_text(p, 3);
  const OverlayRow *row = nullptr;
  for (const OverlayRow &r : overlay_rows)
    if (r.verb == verb) row = &r;

  // A failed init leaves -1 in place, so the next overlay icon tries again; this icon's own
  // command is still sent.
  if (current_vid_win != CURRENT_WINDOW) {
    if (current_vid_win == -1) {
      if (send("Overlay init " + std::to_string(window_id()))) current_vid_win = CURRENT_WINDOW;
    } else {
      // The overlay stays where it is; the command goes to it all the same.
      CVbeep(0, "Overlay Running In Another Window");
    }
  }
  if (!row) {
    CVbeep(0, "Unknown Video Mode");
    return p->next;
  }
  std::string command = lower_word(verb);
  std::string line;
  switch (row->pattern) {
    case P_0:
      line = "Overlay " + command;
      break;
    case P_1:
      line = "Overlay " + command + " " + text2;
      // Works on the whole line: a text of "10,20" goes out as "10 20".
      if (verb == VERB_COPY || verb == VERB_PASTE) commas_to_blanks(line);
      break;
    case P_2:
      line = "Overlay " + command + " " + text2 + " " + text3;
      if (verb == VERB_CROP) commas_to_blanks(line);
      break;
    case P_C:
      line = "Overlay " + command + " " + mode;
      break;
    case P_F: {
      std::string file = CVMadd_path(PK_GRAPHIC, text2.c_str());
      struct stat st;
      // Only restoring needs an existing file, so the other P_F verb skips this test.
      if (verb == VERB_RESTORE && stat(file.c_str(), &st) != 0) {
        CVbeep(0, "Can't Find Video File");
        return p->next;
      }
      line = "Overlay " + command + " " + file + " " + text3;
      break;
    }
    case P_W: {
      long window = window_id();
      std::string file = CVMadd_path(PK_GRAPHIC, text3.c_str());
      line = "Overlay " + command + " " + std::to_string(window) + " " + text2 + " " + file;
      // The command names the window itself, so the binding moves here and later overlay icons in
      // this window neither send an init nor warn.
      current_vid_win = CURRENT_WINDOW;
      break;
    }
    case P_X: {
      Display *d = top_display;
      // Measures the run window's own display when it has one, else top_display.
      if (const RunWindow *rw = RUNcurrent_window(); rw && rw->display) d = rw->display;
      int screen = DefaultScreen(d);
      line = "Overlay crop 0,0," + std::to_string(DisplayWidth(d, screen)) + "," +
             std::to_string(DisplayHeight(d, screen)) + " " + text2;
      break;
    }
    case P_NONE:
      break;
  }
  send(line);
  return p->next;
}

// A verb missing from the table sends nothing and reports nothing.
IcoHandle RUNvplayer_proc(CvHandle, IcoPacket *p) {
  int verb = RUNslot_verb(p, 0);
  for (const Motion &m : motions)
    if (m.verb == verb) {
      send(std::string("Player ") + m.word);
      break;
    }
  return p->next;
}

IcoHandle RUNvplayto_proc(CvHandle, IcoPacket *p) {
  const char *how = RUNslot_verb(p, 1) == VERB_YES ? "playtowait" : "playtonowait";
  send(std::string("Player ") + how + " " + slot_text(p, 0));
  return p->next;
}

IcoHandle RUNvstill_proc(CvHandle, IcoPacket *p) {
  send("Player seek " + slot_text(p, 0));
  return p->next;
}

// Order matters: sound and picture are set first, then the player seeks to text 2 and plays to
// text 3. The results are not checked, so later commands go out even after a failure.
IcoHandle RUNvsegment_proc(CvHandle, IcoPacket *p) {
  send(std::string("Overlay audio ") + (RUNslot_verb(p, 0) == VERB_OFF ? "off" : "on"));
  send(RUNslot_verb(p, 1) == VERB_SUPER ? "Overlay super" : "Overlay graph");
  send("Player seek " + slot_text(p, 2));
  send("Player playtowait " + slot_text(p, 3));
  return p->next;
}

IcoHandle RUNvaudio_proc(CvHandle, IcoPacket *p) {
  send(std::string("Overlay audio ") + (RUNslot_verb(p, 1) == VERB_OFF ? "off" : "on"));
  return p->next;
}

IcoHandle RUNframeno_proc(CvHandle, IcoPacket *p) {
  // Room for the name and the one character the store may add.
  std::string name = RUNslot_stored(p, 0);
  name.append(2, '\0');
  VarHandle v = VARins_var(&VAR_TABLE, name.data());
  if (v == VAR_NONE) return p->next;
  std::string frame;
  // Stored only on success, so an error text never ends up in the variable.
  if (send("Player getframe", &frame)) VARput_vvalue(v, frame.c_str());
  return p->next;
}

void invoke_seg_stop() {}
void invoke_seg_ctrl() {}
void Vstop() {}
void Vbuttons() {}
void Vscale() {}
void RUNvideo_started() {}
