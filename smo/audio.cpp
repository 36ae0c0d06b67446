// Audio objects. Every audio object of every page shares one playback state
// per device kind and one "command in progress" flag: the media client pumps
// X events while it waits, so a callback or timer can reach here again in
// the middle of a command, and the flag turns that second command into
// nothing.
#include "smo/audio.h"

#include <Xm/PushB.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "lib/avclient.h"
#include "lib/cvstr.h"
#include "lib/words.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/editentry.h"
#include "smo/mediasend.h"
#include "smo/pagedisp.h"
#include "smo/propif.h"
#include "smo/smocore.h"
#include "smo/smotags.h"
#include "smo/smovalid.h"

namespace {

constexpr int MSG_MALLOC_FAILED = 4;
constexpr int MSG_NEED_AUDIO_FILE = 65;


// These are matched against what LIB_ObjPropValStringToID makes of a command property's text.
constexpr int CMD_NONE = 6013, CMD_PAUSE = 6025, CMD_PLAY = 6027, CMD_RESUME = 6028, CMD_SEEK = 6031,
              CMD_STOP = 6033, CMD_QUERY = 6078, CMD_OPEN = 6079;
constexpr int DEV_SOUND = 6080, DEV_MIDI = 6081, DEV_CD = 6082;

constexpr int TAG_IGNORED = 4296;

constexpr std::size_t BUFFER_SIZE = 1280;

// Where each role sits in the two classes; -1 where a class has none.
struct Layout {
  // The two tables below are filled by position, so a role added here needs an entry at the same
  // place in both. Roles that may be -1 are to be read through text_at, set_at or on_at, which
  // treat -1 as empty or unset.
  int app_event, command, create_command, up_picture, complete, error, file, own_size, length, cd_first, loops,
      position, end, seek, start, status, error_text, device, disc_end, cd_third, track;
};
constexpr Layout kSound = {0, 1, 2, 3, 4, 5, 7, 9, 10, -1, 14, 15, 16, 17, 18, 20, 21, 23, -1, -1, -1};
constexpr Layout kCd = {0, 1, 2, 3, 4, 5, -1, 8, -1, 9, 13, 14, 15, 16, 17, 19, 20, 22, 23, 24, 25};

// The class chooses the layout, whereas kind_of reads the device property; neither answer can
// stand in for the other.
const Layout &layout(const SmoObject *obj) { return obj->cls->id == SMO_CLASS_CDAUDIO ? kCd : kSound; }

// Playback states.
enum : unsigned char { NEVER = 0, PLAYING = 2, SOUGHT = 3, STOPPED = 4, PAUSED = 5 };
// The first three values index Shared::state. KIND_NONE has no slot there and must be ruled out
// before indexing.
enum Kind { KIND_SOUND = 0, KIND_CD = 1, KIND_MIDI = 2, KIND_NONE = 3 };

struct Shared {
  unsigned char state[3] = {NEVER, NEVER, NEVER};
  // Once set it has to be cleared on every way out, else later plays, stops, pauses, resumes and
  // seeks are dropped until SMOAudioReset.
  bool busy = false;
  // True makes the next sound play send "Audio stop" first, and "playstart" rather than "play"
  // when nobody waits for completion. Callers set it before play(), which may still overrule it
  // from the state.
  bool afresh = true;
  // Set by the Open command so that repeating it sends nothing; cleared when an object is created
  // or its file changes.
  bool opened = false;
  bool first_create = true;
  // End of the disc as last asked of the server, kept so that a play without an end property need
  // not ask again. Creating a CD object clears it.
  std::string disc_end;
  // Holds the answer to the latest command only: the next send writes over it, so use or copy it
  // first.
  char reply[BUFFER_SIZE] = {};
  std::map<int, SmoObject *> handles;
  int next_handle = 1;
};
Shared &shared() {
  static Shared s;
  return s;
}

// The identity of an object for the media server's completion messages.
struct AudioData {
  int handle;
};

// Numbers the object on first need and enters it in the map. Asking again gives the same number,
// but asking after forget_handle makes a new entry.
int handle_of(SmoObject *obj) {
  if (!obj->class_data) {
    auto *d = new AudioData{shared().next_handle++};
    obj->class_data = d;
    shared().handles[d->handle] = obj;
  }
  return static_cast<AudioData *>(obj->class_data)->handle;
}

// Must run before the object goes away: the map holds a bare pointer. A completion arriving later
// then finds no entry and is dropped by completed().
void forget_handle(SmoObject *obj) {
  if (!obj->class_data) return;
  auto *d = static_cast<AudioData *>(obj->class_data);
  shared().handles.erase(d->handle);
  delete d;
  obj->class_data = nullptr;
}

Kind kind_of(const SmoObject *obj) {
  const char *t = SMOvalText(obj, layout(obj).device);
  switch (t ? LIB_ObjPropValStringToID(t) : 0) {
    case DEV_SOUND: return KIND_SOUND;
    case DEV_CD: return KIND_CD;
    case DEV_MIDI: return KIND_MIDI;
    default: return KIND_NONE;
  }
}

const char *text_at(const SmoObject *obj, int pos) {
  const char *t = pos >= 0 ? SMOvalText(obj, pos) : nullptr;
  return t ? t : "";
}
bool set_at(const SmoObject *obj, int pos) { return pos >= 0 && SMOisSet(obj, pos); }
bool on_at(const SmoObject *obj, int pos) { return pos >= 0 && SMOisOn(obj, pos); }

// A position or count as the command texts carry it: the property's decimal
// value, as an unsigned 32-bit number (so -1 travels as 4294967295).
unsigned long number_at(const SmoObject *obj, int pos) {
  if (!set_at(obj, pos)) return 0;
  return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::strtol(text_at(obj, pos), nullptr, 10)));
}

// Text with no leading number, zero, a negative or a count over 2147483647 plays once; "3" and
// "3x" both give 3.
int loops_of(const SmoObject *obj) {
  const char *t = text_at(obj, layout(obj).loops);
  char *end = nullptr;
  long n = std::strtol(t, &end, 10);
  return end != t && n > 0 && n <= 0x7fffffff ? static_cast<int>(n) : 1;
}

std::string sound_path(const SmoObject *obj) {
  const char *p = SMOadd_path(19, text_at(obj, layout(obj).file));
  return p ? p : "";
}

// The word NULL written in the property marks the absence of a file; an empty property does not
// count as such.
bool file_is_null(const SmoObject *obj) { return std::strcmp(text_at(obj, layout(obj).file), "NULL") == 0; }

bool send(SmoObject *obj, const std::string &command) { return SMOAudioSend(obj, command.c_str()) == 1; }

void send_status(SmoObject *obj, bool *ok) {
  *ok = send(obj, "CDAudio CdStatus");
  if (*ok) SMOAudioParseCdStatus(obj);
}

// "Audio open <path>|Audio length": the length the server answers goes to
// the length property.
bool open_with_length(SmoObject *obj) {
  if (file_is_null(obj)) {
    SMOmessage(MSG_NEED_AUDIO_FILE);
    return false;
  }
  const std::string path = sound_path(obj);
  // Both commands travel in one message, so the length may follow blanks and bars in the reply.
  // Those are skipped below: "| 4410" is stored as "4410".
  if (!send(obj, cv_format("%s %s %s|%s %s", "Audio", "open", path.c_str(), "Audio", "length"))) return false;
  const char *r = shared().reply;
  while (*r == ' ' || *r == '|') ++r;
  SMOsetPropValue(obj, layout(obj).length, r);
  return true;
}

// Gives "start end" for CdPlay. After a seek the start is the seek property, otherwise the start
// property or the fixed default. The end is the end property, then the remembered disc end, then
// the server's answer. With seek "003:00:10:00" pending and end "004:00:00:00" the result is
// "003:00:10:00 004:00:00:00".
std::string cd_range(SmoObject *obj) {
  const Layout &l = layout(obj);
  std::string range;
  if (shared().state[KIND_CD] == SOUGHT) range = text_at(obj, l.seek);
  else if (set_at(obj, l.start)) range = text_at(obj, l.start);
  else range = "001:00:00:00";
  range += ' ';
  if (set_at(obj, l.end)) {
    range += text_at(obj, l.end);
  } else if (!shared().disc_end.empty()) {
    range += shared().disc_end;
  } else {
    bool ok = false;
    // Goes straight to the server and not through SMOAudioCommand, so it works while play() holds
    // the busy flag.
    send_status(obj, &ok);
    if (ok) {
      shared().disc_end = text_at(obj, l.disc_end);
      range += shared().disc_end;
    }
  }
  return range;
}

// Builds the play command from the object's properties and the shared state of its device kind.
// The state on entry decides both where playing starts and whether it starts afresh, so it is
// changed only after the command has been sent.
void play(SmoObject *obj) {
  Shared &s = shared();
  if (s.busy) return;
  const Layout &l = layout(obj);
  const Kind kind = kind_of(obj);
  SMOsetPropValue(obj, l.command, "Play");
  s.busy = true;
  // An object without a known device borrows the MIDI slot so that the reference is valid; the
  // last line of this function leaves that slot alone for both kinds.
  unsigned char &state = s.state[kind == KIND_NONE ? KIND_MIDI : kind];
  // A pending seek overrules a caller that asked to start afresh, since "Audio stop" would come
  // between the seek and the play. A stopped device overrules the other way.
  if (state == SOUGHT) s.afresh = false;
  if (state == STOPPED) s.afresh = true;
  bool ok = false;
  if (kind == KIND_SOUND) {
    if (s.afresh) send(obj, "Audio stop");
    if (file_is_null(obj)) {
      SMOmessage(MSG_NEED_AUDIO_FILE);
    } else {
      // With seek "500" pending, end "-1", no loops and no completion action, the command is
      // "Audio play", the path, then 500 4294967295 -loop 1. Without an end property the length is
      // used.
      const unsigned long start = number_at(obj, state == SOUGHT ? l.seek : l.start);
      const unsigned long end = set_at(obj, l.end) ? number_at(obj, l.end) : number_at(obj, l.length);
      const std::string path = sound_path(obj);
      const int loops = loops_of(obj);
      // Only an object with something to run on completion uses playasync, which carries the
      // handle completed() looks up.
      if (set_at(obj, l.complete) || set_at(obj, l.app_event))
        ok = send(obj, cv_format("%s %s %s %lu %lu -loop %d -object %lu", "Audio", "playasync", path.c_str(), start,
                                 end, loops, static_cast<unsigned long>(handle_of(obj))));
      else
        ok = send(obj, cv_format("%s %s %s %lu %lu -loop %d", "Audio", s.afresh ? "playstart" : "play", path.c_str(),
                                 start, end, loops));
    }
  } else if (kind == KIND_CD) {
    const std::string range = cd_range(obj);
    ok = send(obj, cv_format("%s %s %s -loop %d -object %lu", "CDAudio", "CdPlay", range.c_str(), loops_of(obj),
                             static_cast<unsigned long>(handle_of(obj))));
  } else if (kind == KIND_MIDI) {
    ok = true;
  }
  s.busy = false;
  // A failed send leaves the device STOPPED, so the next play starts afresh.
  if (kind != KIND_MIDI && kind != KIND_NONE) state = ok ? PLAYING : STOPPED;
}

void stop(SmoObject *obj) {
  Shared &s = shared();
  if (s.busy) return;
  s.busy = true;
  const Kind kind = kind_of(obj);
  if (kind == KIND_SOUND) send(obj, "Audio stop");
  if (kind == KIND_CD) send(obj, "CDAudio CdStop");
  // Set whether or not the server accepted the stop.
  if (kind == KIND_SOUND || kind == KIND_CD) s.state[kind] = STOPPED;
  s.busy = false;
}

void pause(SmoObject *obj) {
  Shared &s = shared();
  const Kind kind = kind_of(obj);
  if (s.busy || kind == KIND_MIDI || kind == KIND_NONE || s.state[kind] != PLAYING) return;
  s.busy = true;
  // Changed before the send, which pumps X events: code that asks SMOAudioGetState meanwhile
  // already sees the device as not playing.
  s.state[kind] = PAUSED;
  if (kind == KIND_SOUND) {
    send(obj, "Audio pause");
  } else if (send(obj, "CDAudio CdPause")) {
    bool ok = false;
    // Stores the position at which the disc paused; SMOAudioGetValue relies on this and does not
    // refresh it while the state is PAUSED.
    send_status(obj, &ok);
  }
  s.busy = false;
}

// Acts only on a paused device, so a Resume after a stop or a seek does nothing.
void resume(SmoObject *obj) {
  Shared &s = shared();
  const Kind kind = kind_of(obj);
  if (s.busy || kind == KIND_MIDI || kind == KIND_NONE || s.state[kind] != PAUSED) return;
  s.state[kind] = PLAYING;
  s.busy = true;
  send(obj, kind == KIND_SOUND ? "Audio continue" : "CDAudio CdResume");
  s.busy = false;
}

void seek(SmoObject *obj) {
  Shared &s = shared();
  if (s.busy) return;
  s.busy = true;
  const Kind kind = kind_of(obj);
  // The state is what makes the next play read the seek property instead of the start property;
  // for a CD it is the whole effect of the command.
  if (kind == KIND_SOUND || kind == KIND_CD) s.state[kind] = SOUGHT;
  // A CD is only positioned by the next play.
  if (kind == KIND_SOUND) send(obj, cv_format("%s %s %s", "Audio", "seek", text_at(obj, layout(obj).seek)));
  s.busy = false;
}

void open_file(SmoObject *obj) {
  Shared &s = shared();
  if (kind_of(obj) != KIND_SOUND || s.opened) return;
  if (file_is_null(obj)) {
    SMOmessage(MSG_NEED_AUDIO_FILE);
    return;
  }
  const std::string path = sound_path(obj);
  if (send(obj, cv_format("%s %s %s", "Audio", "open", path.c_str()))) s.opened = true;
}

const char *device_word(const SmoObject *obj) {
  switch (kind_of(obj)) {
    case KIND_SOUND: return "Audio";
    case KIND_CD: return "CDAudio";
    default: return nullptr;
  }
}

void completed(int handle) {
  auto it = shared().handles.find(handle);
  if (it != shared().handles.end()) PlayCompleteCB(it->second);
}

}  // namespace

// Handles and their counter are kept: living objects still hold their numbers, and counting from 1
// again would give the same number to two of them.
void SMOAudioReset() {
  Shared &s = shared();
  s.state[0] = s.state[1] = s.state[2] = NEVER;
  s.busy = false;
  s.afresh = true;
  s.opened = false;
  s.first_create = true;
  s.disc_end.clear();
}

// For MIDI or an unknown device nothing is sent and the previous reply stays in the buffer, so
// read the reply only when 1 comes back.
int SMOAudioSend(SmoObject *obj, const char *command) {
  const Layout &l = layout(obj);
  const Kind kind = kind_of(obj);
  if (kind != KIND_SOUND && kind != KIND_CD) return 0;
  return SMOmediaSend(obj, command, shared().reply, static_cast<int>(BUFFER_SIZE), {l.error_text, l.status, l.error});
}

// Splits "first disc-end third track:position". While playing, "12 012:03:20:10 5 003:00:15:00"
// sets cd_first to 12, disc_end to 012:03:20:10, cd_third to 5, track to 003 and position to
// 003:00:15:00. A short reply keeps the fields stored before it ran out.
void SMOAudioParseCdStatusText(SmoObject *obj, const char *reply) {
  const Layout &l = layout(obj);
  // A sound-class object has none of these properties, even when its device property names a CD.
  if (l.cd_first < 0 || !reply) return;
  const char *p = reply;
  while (*p == ' ') ++p;
  // Each field runs to its stop character; a missing field leaves its
  // property as it was.
  auto field = [&p](char stop, std::string *out) {
    if (!*p) return false;
    const char *end = std::strchr(p, stop);
    if (!end) end = p + std::strlen(p);
    out->assign(p, static_cast<std::size_t>(end - p));
    p = *end ? end + 1 : end;
    return true;
  };
  std::string f;
  if (!field(' ', &f)) return;
  SMOsetPropValue(obj, l.cd_first, f.c_str());
  if (!field(' ', &f)) return;
  SMOsetPropValue(obj, l.disc_end, f.c_str());
  if (!field(' ', &f)) return;
  SMOsetPropValue(obj, l.cd_third, f.c_str());
  if (!field(':', &f)) return;
  const unsigned char st = shared().state[KIND_CD];
  // A disc that is not in use has no current track: the reply above would then give track 000 and
  // position 000:00:15:00.
  if (st == STOPPED || st == NEVER) f = "000";
  SMOsetPropValue(obj, l.track, f.c_str());
  if (!field(' ', &f)) return;
  // Joined at any length: the track and position come from the server.
  const std::string joined = std::string(text_at(obj, l.track)) + ":" + f;
  SMOsetPropValue(obj, l.position, joined.c_str());
}

void SMOAudioParseCdStatus(SmoObject *obj) { SMOAudioParseCdStatusText(obj, shared().reply); }

// Entry for commands by id. A text that maps to no listed command falls to the default and is
// ignored.
void SMOAudioCommand(SmoObject *obj, int command) {
  if (!obj) return;
  if (!SMO_RUNTIME) SMOsetWatch();
  switch (command) {
    case CMD_PLAY: play(obj); break;
    case CMD_STOP: stop(obj); break;
    case CMD_PAUSE: pause(obj); break;
    case CMD_RESUME: resume(obj); break;
    case CMD_SEEK: seek(obj); break;
    case CMD_OPEN: open_file(obj); break;
    case CMD_QUERY:
      // Does nothing, but like the commands that do it waits its turn.
      if (!shared().busy) {
        shared().busy = true;
        shared().busy = false;
      }
      break;
    case CMD_NONE:
    default: break;
  }
}

void PlayCallback(Widget, XtPointer obj, XtPointer) {
  // A press asks for a fresh start, though play() turns this back when a seek is pending.
  shared().afresh = true;
  SMOAudioCommand(static_cast<SmoObject *>(obj), CMD_PLAY);
}

// The state becomes STOPPED before the event is raised, so a play started by the event's actions
// begins afresh. The busy flag is not consulted, as a completion can arrive during another
// command.
void PlayCompleteCB(SmoObject *obj) {
  const Kind kind = kind_of(obj);
  if (kind == KIND_SOUND || kind == KIND_CD) shared().state[kind] = STOPPED;
  if (SMO_RUNTIME) SMOgenObjEvent(obj, EV_COMPLETE, layout(obj).complete, EV_APP_COMPLETE, layout(obj).app_event);
}

Window SMOAudioCreate(Widget parent, SmoObject *obj) {
  Shared &s = shared();
  s.opened = false;
  if (s.first_create) {
    s.first_create = false;
    s.disc_end.clear();
  }
  // Makes the next play without an end property ask the server for the disc's end again.
  if (obj->cls->id == SMO_CLASS_CDAUDIO) s.disc_end.clear();
  Arg args[4];
  Cardinal n = 0;
  XtSetArg(args[n], XmNrecomputeSize, True); ++n;
  XtSetArg(args[n], XmNfillOnArm, False); ++n;
  XtSetArg(args[n], XmNhighlightOnEnter, False); ++n;
  // Never seen at run time, even once the page manages it.
  if (SMO_RUNTIME) { XtSetArg(args[n], XmNmappedWhenManaged, False); ++n; }
  const char *name = getWidName(obj);
  Window win = SMODefaultCreate(name ? name : "SMOAudioArea", xmPushButtonWidgetClass, parent, args, n, obj);
  Widget w = obj->widgets[0];
  if (!win || !w) return 0;
  XtRealizeWidget(w);
  if (SMO_RUNTIME) XUnmapWindow(XtDisplay(w), XtWindow(w));
  // Read again because the window is settled only once the widget is realized.
  win = XtWindow(w);
  XtAddCallback(w, XmNactivateCallback, PlayCallback, obj);
  // The completion callback goes in before the command at creation runs:
  // a short sound can complete while that command still waits for its
  // reply, and the client hands such a completion on at once.
  if (kind_of(obj) == KIND_SOUND) {
    register_complete_cb(SMOobjDisplay(obj), handle_of(obj), "Audio", completed);
  } else if (kind_of(obj) == KIND_CD) {
    if (obj->cls->id == SMO_CLASS_CDAUDIO) SMOsetPropValue(obj, kCd.device, "CD");
    register_complete_cb(SMOobjDisplay(obj), handle_of(obj), "CDAudio", completed);
  }
  const Layout &l = layout(obj);
  if (SMO_RUNTIME) {
    // The command at creation starts afresh, unlike one given later by changing the command
    // property.
    s.afresh = true;
    if (set_at(obj, l.create_command))
      SMOAudioCommand(obj, LIB_ObjPropValStringToID(text_at(obj, l.create_command)));
  } else {
    SMOoverrideEventHandling(obj);
  }
  return win;
}

// Code 1 takes the object down and code 2 reacts to a change of the property at index, where 0
// means the new file could not be used.
int SMOAudioOBJValue(SmoObject *obj, int code, int index, SmoObject *other) {
  switch (code) {
    case 0:
    case 5:
      return 0;
    case 1: {
      // The null callback ends the registration made at creation. It needs the object's handle, so
      // it comes before forget_handle; afterwards handle_of would number the object anew.
      if (const char *dev = device_word(obj)) register_complete_cb(SMOobjDisplay(obj), handle_of(obj), dev, nullptr);
      const Kind kind = kind_of(obj);
      // The state belongs to the device kind, not to the object, so playback begun by another
      // object of the same kind is stopped too.
      if ((kind == KIND_SOUND || kind == KIND_CD) && shared().state[kind] == PLAYING) stop(obj);
      forget_handle(obj);
      if (obj->widgets[0]) {
        UtDestroyWidget(obj->widgets[0]);
        obj->widgets[0] = nullptr;
      }
      return 1;
    }
    case 2: {
      if (index < 0 || index >= obj->cls->prop_count) return 1;
      const int tag = SMOinfo(obj, index)->tag;
      if (tag == TAG_FILE) {
        // While editing, or with the file unset, the change is accepted without asking the server.
        if (!SMO_RUNTIME || !set_at(obj, index)) return 1;
        if (file_is_null(obj)) {
          SMOmessage(MSG_NEED_AUDIO_FILE);
          return 0;
        }
        // A new file must be opened in its own right, so the Open command is allowed to send
        // again.
        shared().opened = false;
        return open_with_length(obj) ? 1 : 0;
      }
      if (tag == TAG_COMMAND) {
        // A Play given this way goes on with "play" unless the device is STOPPED, in which case
        // play() starts afresh.
        shared().afresh = false;
        SMOAudioCommand(obj, LIB_ObjPropValStringToID(text_at(obj, index)));
        return 1;
      }
      if (tag == TAG_IGNORED) return 1;
      SMOdefaultOBJValue(obj, code, index, other);
      return 1;
    }
    default:
      return 1;
  }
}

// Brings properties that depend on the device up to date from the server before handing them out;
// null means the server could not be asked or refused.
char *SMOAudioGetValue(SmoObject *obj, int index, int) {
  const Layout &l = layout(obj);
  const Kind kind = kind_of(obj);
  if (kind == KIND_SOUND && index == l.position) {
    if (!send(obj, "Audio currentposition")) return nullptr;
    // Copied to the heap since the next command overwrites the shared reply.
    char *copy = strdup(shared().reply);
    if (!copy) SMOmessage(MSG_MALLOC_FAILED);
    return copy;
  }
  if (kind == KIND_SOUND && index == l.length) {
    // Stores the server's length in the property, which the default getter below then reads.
    if (!open_with_length(obj)) return nullptr;
  } else if (kind == KIND_CD) {
    bool ok = true;
    // A disc whose status was never stored is asked even when paused; after that a paused disc
    // answers from the properties pause() filled.
    if (!set_at(obj, l.cd_first)) send_status(obj, &ok);
    if (!ok) return nullptr;
    if (shared().state[KIND_CD] != PAUSED) send_status(obj, &ok);
    if (!ok) return nullptr;
  }
  return SMOdefaultPropGet(obj, index);
}

int SMOAudioGetState(SmoObject *obj, int code) {
  const Kind kind = kind_of(obj);
  if (code == 105) {
    if (kind == KIND_MIDI) return 16;
    // Paused and sought devices answer 2, just as stopped ones do.
    return (kind == KIND_SOUND || kind == KIND_CD) && shared().state[kind] == PLAYING ? 4 : 2;
  }
  if (code == 106) return kind == KIND_MIDI ? 16 : 0;
  return 0;
}

int SMOAudioOBJMenu(SmoObject *obj, int code, void *data) {
  if (code == 1) {
    SMOcreateObjectTypeDialog(obj);
    return 1;
  }
  if (code == 2) {
    const Kind kind = kind_of(obj);
    if ((kind == KIND_SOUND || kind == KIND_CD) && shared().state[kind] == PLAYING) {
      SMOAudioCommand(obj, CMD_STOP);
    } else {
      // Only a playing device is stopped by this entry. A paused one is not resumed but played
      // again from its start property.
      shared().afresh = true;
      SMOAudioCommand(obj, CMD_PLAY);
    }
    return 1;
  }
  return SMOdefaultOBJMenu(obj, code, data);
}

// An unknown device shows the sound picture, and MIDI has one picture whether up or not. Depth 16
// takes the file from smomonopcx, depth 24 from smocolorpcx.
std::string SMOAudioPicture(const SmoObject *obj, int depth) {
  const bool up = on_at(obj, layout(obj).up_picture);
  const char *name;
  switch (kind_of(obj)) {
    case KIND_MIDI: name = "MidiAudioDis.pcx"; break;
    case KIND_CD: name = up ? "CDAudioUp.pcx" : "CDAudioDis.pcx"; break;
    default: name = up ? "WavAudioUp.pcx" : "WavAudioDis.pcx"; break;
  }
  return std::string(depth <= 16 ? "smomonopcx/" : "smocolorpcx/") + name;
}

void SMOAudioRegister(SmoClass *cls) {
  cls->OBJMenu = SMOAudioOBJMenu;
  cls->OBJValue = SMOAudioOBJValue;
  cls->PropGet = SMOAudioGetValue;
  cls->Create = SMOAudioCreate;
  cls->GetState = SMOAudioGetState;
  cls->StateChange = nullptr;
}
