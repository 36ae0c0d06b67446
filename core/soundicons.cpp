/*
 * Carries out two kinds of icon. The audio handler turns the verbs of slots 1 and 2 into words,
 * resolves slot 0 to a device or a path, and sends them as one line to the media server; a failure
 * is reported and the flow goes on. The beep handler rings the bell, then checks events, so that
 * an escape can stop the run there.
 */
#include "core/soundicons.h"

#include <X11/Xlib.h>

#include <cctype>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/escape.h"
#include "core/globals.h"
#include "core/param.h"
#include "core/report.h"
#include "core/walk.h"
#include "core/search.h"
#include "icons/runwin.h"
#include "icons/vartrans.h"
#include "lib/avclient.h"

namespace {

constexpr int AUDIO_PATH_KIND = 19;
constexpr int AUDIO_REPLY_SIZE = 1280;

struct Word {
  int verb;
  const char *text;
};
// ORDER: by verb id.
const Word commands[] = {{178, "loadphrases"}, {200, "playall"}, {204, "playphrases"}, {206, "playstart"},
                         {216, "record"},      {241, "stop"},    {250, "unloadphrases"}};
const Word qualities[] = {{106, "best"}, {141, "fair"}, {157, "good"}, {161, "high"}};

const char *word_of(const Word *table, std::size_t n, int verb) {
  for (std::size_t i = 0; i < n; ++i)
    if (table[i].verb == verb) return table[i].text;
  return nullptr;
}

// Only text is folded, so prefix must be lower case. A text shorter than the prefix fails at its
// NUL, before anything beyond it is read.
bool starts_folded(const char *text, const char *prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
  return true;
}

Display *current_display() {
  if (const RunWindow *rw = RUNcurrent_window(); rw && rw->display) return rw->display;
  return top_display;
}

}  // namespace

IcoHandle RUNaudio_proc(CvHandle, IcoPacket *p) {
  const int verb = RUNslot_verb(p, 1);
  const char *command = word_of(commands, std::size(commands), verb);
  if (!command) {
    std::snprintf(CVerr, sizeof CVerr, "Invalid Audio Command - '%d'", verb);
    CVbeep(0, CVerr);
    return p->next;
  }
  const char *quality = word_of(qualities, std::size(qualities), RUNslot_verb(p, 2));
  if (!quality) quality = "";
  // The translated text is owned here and freed once copied; if there is none, the stored text
  // serves.
  char *expanded = VARTranslateStrings(RUNslot_stored(p, 0), 1);
  std::string target = expanded ? expanded : RUNslot_stored(p, 0);
  std::free(expanded);

  std::string argument;
  if (std::strcmp(command, "stop") != 0) {
    const char *t = target.c_str();
    while (std::isspace(static_cast<unsigned char>(*t))) ++t;
    // Compact discs and tapes are devices, not files of the audio directory.
    if (starts_folded(t, "cdaudio") || starts_folded(t, "dat")) argument = t;
    else argument = CVMadd_path(AUDIO_PATH_KIND, t);
  }
  // "stop" keeps the blank before its empty argument: the server's parser
  // is fed the same three fields as for every other command.
  std::string line = std::string("Audio ") + command + " " + argument;
  // With "/snd" as the audio directory, recording "a.au" at verb 106 sends "Audio record /snd/a.au
  // best".
  if (std::strcmp(command, "record") == 0) line += std::string(" ") + quality;
  // Starts empty, so the report has a valid text even if the call writes no reply.
  char reply[AUDIO_REPLY_SIZE] = "";
  if (!call_avhost(top_display, line.c_str(), reply, sizeof reply)) CVbeep(0, reply);
  return p->next;
}

int RUNbeep_volume(IcoPacket *p) {
  switch (RUNslot_verb(p, 0)) {
    case 161: return 100;
    case 182: return -25;
    default: break;
  }
  // XBell accepts only -100 to 100. A number outside that becomes 0, the base volume, rather than
  // being clipped: "150" gives 0, as does a text without a number.
  long v = std::strtol(RUNslot_text(p, 0), nullptr, 10);
  return (v < -100 || v > 100) ? 0 : static_cast<int>(v);
}

IcoHandle RUNbeep_proc(CvHandle, IcoPacket *p) {
  const int volume = RUNbeep_volume(p);
  if (Display *d = current_display()) {
    // XBell only queues its request; the flush makes it sound now, not at some later output.
    XBell(d, volume);
    XFlush(d);
  }
  check_event();
  if (USER_ESCAPE) {
    meta_v |= META_STOP;
    return ICO_NONE;
  }
  return p->next;
}
