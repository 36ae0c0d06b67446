// aurix: the media server's sound driver. Plays AIFF, AIFC and WAV files
// through the ALSA PCM named by AURIX_PCM ("default" when unset) and records
// from AURIX_CAPTURE. Lengths and positions are milliseconds; a "playasync"
// answers at once and completes when the sound has really been heard.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <sstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "lib/mainguard.h"
#include "media/audioplay.h"
#include "media/drvmain.h"
#include "media/mmforms.h"
#include "media/mmopen.h"

namespace {

const char *const PROGRAM = "aurix";
// A phrase list is a short text: a bound keeps a wrong file from filling memory.
constexpr int MAX_PHRASES = 1000;
constexpr std::size_t MAX_PHRASE_LINE = 1023;
// A list of that many lines, with room for comments; a file beyond it is
// not read to its end.
constexpr std::size_t MAX_PHRASE_FILE = 4 * 1024 * 1024;

std::unique_ptr<AudioPlayer> player;
std::unique_ptr<AudioRecorder> recorder;
std::string open_path;
std::vector<std::string> phrases;

int ok() { return WriteParent(PROGRAM, nullptr, "0", nullptr); }
int ok(long value) { return WriteParent(PROGRAM, nullptr, "0", "%ld", value); }
int fail(const std::string &why) { return WriteParent(PROGRAM, nullptr, "1", "%s", why.c_str()); }

bool has(const char *word) { return word && *word; }

// The whole of a regular file's descriptor, up to `max` bytes.
bool read_bounded(int fd, std::size_t max, std::string *out, std::string *why) {
  char chunk[16384];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = std::strerror(errno);
      return false;
    }
    if (n == 0) return true;
    if (out->size() + static_cast<std::size_t>(n) > max) {
      *why = "Too Large";
      return false;
    }
    out->append(chunk, static_cast<std::size_t>(n));
  }
}

// "<path> [<start ms> [<end ms>]] [-loop <n>] [-object <handle>]". Start and
// end are unsigned: callers write a negative value as its 32-bit complement,
// which lies beyond any sound and so means its end.
int start_play(char **words, bool async) {
  if (!has(words[2]) || words[2][0] == '-') return fail("No Sound File Given");
  MMOptions o = mm_options(words, 3);
  if (!o.ok) return fail("Invalid Option");
  unsigned long start = 0, end = 0;
  if (o.positional >= 1 && !mm_unsigned(words[3], &start)) return fail(std::string("Invalid Position (") + words[3] + ")");
  if (o.positional >= 2 && !mm_unsigned(words[4], &end)) return fail(std::string("Invalid Position (") + words[4] + ")");
  if (async && !o.has_object) return fail("No Object Handle");
  long end_ms = end > 0x7fffffffUL ? 0 : static_cast<long>(end);
  long start_ms = start > 0x7fffffffUL ? 0x7fffffffL : static_cast<long>(start);
  std::string why = player->play({{words[2], start_ms, end_ms}}, o.loop, o.object, async);
  return why.empty() ? ok() : fail(why);
}

int verb_init(char **) { return ok(); }
int verb_play(char **words) { return start_play(words, false); }
int verb_playasync(char **words) { return start_play(words, true); }

int verb_open(char **words) {
  if (!has(words[2])) return fail("No Sound File Given");
  std::string why;
  if (audio_length_ms(words[2], &why) < 0) return fail(std::string("Cannot Open Sound File\n   ") + words[2] + ": " + why);
  open_path = words[2];
  return ok();
}

int verb_length(char **words) {
  std::string path = has(words[2]) ? words[2] : open_path;
  if (path.empty()) return fail("No Sound File Open");
  std::string why;
  long ms = audio_length_ms(path, &why);
  if (ms < 0) return fail("Cannot Open Sound File\n   " + path + ": " + why);
  return ok(ms);
}

int verb_stop(char **) {
  player->stop();
  std::string why = recorder->stop();
  return why.empty() ? ok() : fail(why);
}

// Pausing or resuming what does not play leaves nothing to change.
int verb_pause(char **) {
  player->pause();
  return ok();
}

int verb_continue(char **) {
  player->resume();
  return ok();
}

int verb_seek(char **words) {
  long ms;
  if (!mm_number(words[2], &ms) || ms < 0) return fail(std::string("Invalid Position (") + (words[2] ? words[2] : "") + ")");
  player->seek(ms);
  return ok();
}

int verb_currentposition(char **) { return ok(player->position_ms()); }

int verb_record(char **words) {
  if (!has(words[2])) return fail("No Sound File Given");
  player->stop();
  std::string why = recorder->start(words[2], words[3] ? words[3] : "");
  return why.empty() ? ok() : fail(why);
}

// A phrase list names one sound file a line (relative names from the list's
// directory); '#' lines and empty lines are skipped.
int verb_loadphrases(char **words) {
  if (!has(words[2])) return fail("No Phrase File Given");
  std::string why, text;
  const int fd = mm_open_regular(words[2], &why);
  if (fd < 0) return fail(std::string("Cannot Open Phrase File\n   ") + words[2] + ": " + why);
  const bool read = read_bounded(fd, MAX_PHRASE_FILE, &text, &why);
  close(fd);
  if (!read) return fail(std::string("Cannot Read Phrase File\n   ") + words[2] + ": " + why);
  std::istringstream in(text);
  std::string dir = words[2];
  dir = dir.find('/') == std::string::npos ? "" : dir.substr(0, dir.rfind('/') + 1);
  std::vector<std::string> list;
  std::string line;
  while (std::getline(in, line)) {
    if (line.size() > MAX_PHRASE_LINE) return fail("Phrase Line Too Long");
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos || line[b] == '#') continue;
    line.erase(0, b);
    if (static_cast<int>(list.size()) >= MAX_PHRASES) return fail("Too Many Phrases");
    list.push_back(line[0] == '/' ? line : dir + line);
  }
  phrases = std::move(list);
  return ok(static_cast<long>(phrases.size()));
}

int verb_unloadphrases(char **) {
  player->stop();
  phrases.clear();
  return ok();
}

int play_pieces(const std::vector<AudioPiece> &pieces) {
  if (pieces.empty()) return fail("No Phrases Loaded");
  std::string why = player->play(pieces, 1, 0, false);
  return why.empty() ? ok() : fail(why);
}

// The phrases are named by their numbers (from 1) after the last '/': the
// caller completes whatever it is given with the sound directory.
int verb_playphrases(char **words) {
  std::string arg = has(words[2]) ? words[2] : "";
  std::string list = arg.substr(arg.rfind('/') == std::string::npos ? 0 : arg.rfind('/') + 1);
  std::vector<AudioPiece> pieces;
  std::size_t i = 0;
  while (i <= list.size()) {
    std::size_t comma = list.find(',', i);
    std::string item = list.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    long n;
    if (!mm_number(item.c_str(), &n) || n < 1 || n > static_cast<long>(phrases.size()))
      return fail("Invalid Phrase (" + item + ")");
    pieces.push_back({phrases[static_cast<std::size_t>(n - 1)], 0, 0});
    if (comma == std::string::npos) break;
    i = comma + 1;
  }
  return play_pieces(pieces);
}

int verb_playall(char **) {
  std::vector<AudioPiece> pieces;
  for (const std::string &p : phrases) pieces.push_back({p, 0, 0});
  return play_pieces(pieces);
}

int verb_term(char **) {
  player->stop();
  recorder->stop();
  return ok();
}

MMCommandRow verbs[] = {
    {"init", verb_init},
    {"open", verb_open},
    {"length", verb_length},
    {"play", verb_play},
    {"playstart", verb_play},   // every play starts afresh here
    {"playasync", verb_playasync},
    {"stop", verb_stop},
    {"pause", verb_pause},
    {"continue", verb_continue},
    {"seek", verb_seek},
    {"currentposition", verb_currentposition},
    {"record", verb_record},
    {"loadphrases", verb_loadphrases},
    {"unloadphrases", verb_unloadphrases},
    {"playphrases", verb_playphrases},
    {"playall", verb_playall},
    {"term", verb_term},
    {"", nullptr},
};

// A play that has been heard to its end completes for its object.
void done_input(XtPointer, int *fd, XtInputId *) {
  unsigned long token;
  if (read(*fd, &token, sizeof token) == static_cast<ssize_t>(sizeof token))
    WriteParent(PROGRAM, "playasync", "3", "%s %lu", "Audio", token);
}

void end_sound() {
  player->stop();
  recorder->stop();
}

const char *env_or(const char *name, const char *fallback) {
  const char *v = std::getenv(name);
  return v && *v ? v : fallback;
}

}  // namespace

static int program_main(int argc, char **argv) {
  player = std::make_unique<AudioPlayer>(env_or("AURIX_PCM", "default"));
  recorder = std::make_unique<AudioRecorder>(env_or("AURIX_CAPTURE", "default"));
  DriverProgram program{PROGRAM, "Aurix", verbs, static_cast<int>(sizeof verbs / sizeof verbs[0]), end_sound};
  XtAppContext app = driver_start(program, &argc, argv);
  mm_add_input(player->done_fd(), done_input, nullptr);
  mm_main_loop(app);
  return 0;
}

int main(int argc, char **argv) { return CVguard_main("aurix", program_main, argc, argv); }
