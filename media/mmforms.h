// The device verbs the drivers (aurix, vistor, diskel) answer: arguments and
// reply texts, in one table that the drivers build their verb tables from and
// the tests check them against. The callers parse these replies: lengths and
// positions of sound are milliseconds (also the start and end of a play),
// frames are decimal numbers, the CD status is five blank-separated fields.
#pragma once
#include <string>

struct MMVerbForm {
  const char *device;      // the driver's device word
  const char *verb;        // the verb as sent (compared exactly)
  const char *arguments;   // what follows the verb
  const char *reply;       // the text of a successful reply ("" none)
};

// ORDER: grouped by device; each driver takes the rows of its devices.
inline constexpr MMVerbForm mm_verb_forms[] = {
    // Sound: AIFF, AIFC and WAV files through ALSA.
    {"Audio", "init", "", ""},
    {"Audio", "open", "<path>", ""},
    {"Audio", "length", "[<path>]", "<ms>"},   // the open file when no path
    {"Audio", "play", "<path> [<start ms> [<end ms>]] [-loop <n>]", ""},
    {"Audio", "playstart", "<path> [<start ms> [<end ms>]] [-loop <n>]", ""},
    {"Audio", "playasync", "<path> <start ms> <end ms> -loop <n> -object <handle>", ""},
    {"Audio", "stop", "", ""},
    {"Audio", "pause", "", ""},
    {"Audio", "continue", "", ""},
    {"Audio", "seek", "<ms>", ""},
    {"Audio", "currentposition", "", "<ms>"},
    {"Audio", "record", "<path> [best|high|good|fair]", ""},
    {"Audio", "loadphrases", "<list file>", "<count>"},
    {"Audio", "unloadphrases", "", ""},
    {"Audio", "playphrases", "<dir>/<n>[,<n>...]", ""},
    {"Audio", "playall", "[<anything>]", ""},
    {"Audio", "term", "", ""},
    // CD audio: a directory of track files plays as the disc.
    {"CDAudio", "init", "", ""},
    {"CDAudio", "CdPlay", "[<from> [<to>]] -loop <n> -object <handle>", ""},
    {"CDAudio", "CdStop", "", ""},
    {"CDAudio", "CdPause", "", ""},
    {"CDAudio", "CdResume", "", ""},
    {"CDAudio", "CdStatus", "", "<state> <disc end> <tracks> <track>:<mm>:<ss>:<ff>"},
    {"CDAudio", "term", "", ""},
    // Video overlay: movies drawn into an X window.
    {"Overlay", "init", "[<window>]", ""},
    {"Overlay", "source", "<window> 1 <path>", ""},
    {"Overlay", "super", "<word>", ""},
    {"Overlay", "graph", "", ""},
    {"Overlay", "black", "", ""},
    {"Overlay", "seek", "<frame>", "<frame>"},
    {"Overlay", "stepf", "", "<frame>"},
    {"Overlay", "stop", "", ""},
    {"Overlay", "size", "", "<width> <height>"},
    {"Overlay", "length", "[<path>]", "<frames>"},
    {"Overlay", "crop", "<x> <y> <width> <height>", ""},
    {"Overlay", "audio", "on|off", ""},
    {"Overlay", "term", "", ""},
    // Video player: the same driver process, by frame numbers (from 1).
    {"Player", "init", "", ""},
    {"Player", "getframe", "", "<frame>"},
    {"Player", "seek", "<frame>", "<frame>"},
    {"Player", "stop", "", ""},
    {"Player", "playtowait", "<frame>", "<frame>"},
    {"Player", "playtonowait", "<frame> [<width> <height>]", "<frames>"},
    {"Player", "playf", "", ""},
    {"Player", "playr", "", ""},
    {"Player", "stepf", "", "<frame>"},
    {"Player", "stepr", "", "<frame>"},
    {"Player", "slowf", "", ""},
    {"Player", "slowr", "", ""},
    {"Player", "fastf", "", ""},
    {"Player", "fastr", "", ""},
    {"Player", "scanf", "", ""},
    {"Player", "scanr", "", ""},
    {"Player", "term", "", ""},
};

// Values of the options "-loop <n>" and "-object <handle>" among the words
// of a command (from `first` on); the words before the first option are the
// positional arguments, their count goes to `positional`.
struct MMOptions {
  long loop = 1;
  unsigned long object = 0;
  bool has_object = false;
  int positional = 0;
  bool ok = true;   // false: an option without its number
};
MMOptions mm_options(char **words, int first);

// A decimal number that is the whole word (sign allowed); false otherwise.
bool mm_number(const char *word, long *value);
// Unsigned: also what a caller wrote as a 32-bit two's complement.
bool mm_unsigned(const char *word, unsigned long *value);
