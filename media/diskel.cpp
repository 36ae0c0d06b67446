// diskel: the media server's CD audio driver. No machine here has a CD
// drive: the disc is a directory of sound files named by DISKEL_DISC, one
// track a file in the order of their names, played through the ALSA PCM
// named by AURIX_PCM like the sound driver's. Positions are CD texts
// "TTT:MM:SS:FF" (track, minutes, seconds, frames of 1/75 s within the track).
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "lib/mainguard.h"
#include "media/audioplay.h"
#include "media/drvmain.h"
#include "media/mmforms.h"

namespace {

const char *const PROGRAM = "diskel";
constexpr int MAX_TRACKS = 99;   // what a CD holds
constexpr long FRAMES_PER_SECOND = 75;

std::unique_ptr<AudioPlayer> player;
std::string disc_dir;
std::vector<std::string> tracks;
std::vector<long> lengths;   // milliseconds
int first_track = 1;         // the track of the player's first piece
enum { STOPPED, PLAYING, PAUSED } state = STOPPED;

int ok() { return WriteParent(PROGRAM, nullptr, "0", nullptr); }
int fail(const std::string &why) { return WriteParent(PROGRAM, nullptr, "1", "%s", why.c_str()); }

// The disc is read again at every play and status: a directory may change.
void read_disc() {
  tracks.clear();
  lengths.clear();
  if (disc_dir.empty()) return;
  DIR *d = opendir(disc_dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (const std::string &n : names) {
    if (static_cast<int>(tracks.size()) >= MAX_TRACKS) break;
    std::string path = disc_dir + "/" + n;
    long ms = audio_length_ms(path, nullptr);
    if (ms < 0) continue;   // not a sound: not a track
    tracks.push_back(path);
    lengths.push_back(ms);
  }
}

std::string cd_text(int track, long ms) {
  long frames = ms * FRAMES_PER_SECOND / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "%03d:%02ld:%02ld:%02ld", track, frames / (60 * FRAMES_PER_SECOND) % 100,
                frames / FRAMES_PER_SECOND % 60, frames % FRAMES_PER_SECOND);
  return text;
}

// "TTT:MM:SS:FF" into a track and milliseconds within it.
bool parse_cd(const char *text, int *track, long *ms) {
  int t, m, s, f;
  char end;
  if (!text || std::sscanf(text, "%d:%d:%d:%d%c", &t, &m, &s, &f, &end) != 4) return false;
  if (t < 1 || m < 0 || s < 0 || s > 59 || f < 0 || f >= FRAMES_PER_SECOND || m > 999) return false;
  *track = t;
  *ms = (m * 60L + s) * 1000 + f * 1000L / FRAMES_PER_SECOND;
  return true;
}

// "[<from> [<to>]] -loop <n> -object <handle>".
int cd_play(char **words) {
  read_disc();
  if (tracks.empty()) return fail("No Disc");
  MMOptions o = mm_options(words, 2);
  if (!o.ok) return fail("Invalid Option");
  int from_track = 1, to_track = static_cast<int>(tracks.size());
  long from_ms = 0, to_ms = lengths.back();
  // An empty position (two blanks in a row) is the disc's start or end.
  if (o.positional >= 1 && *words[2] && !parse_cd(words[2], &from_track, &from_ms))
    return fail(std::string("Invalid CD Position (") + words[2] + ")");
  if (o.positional >= 2 && *words[3] && !parse_cd(words[3], &to_track, &to_ms))
    return fail(std::string("Invalid CD Position (") + words[3] + ")");
  int count = static_cast<int>(tracks.size());
  if (from_track > count) return fail("No Track " + std::to_string(from_track));
  if (to_track > count) {
    to_track = count;
    to_ms = lengths.back();
  }
  if (to_track < from_track || (to_track == from_track && to_ms <= from_ms)) return fail("Empty CD Range");
  std::vector<AudioPiece> pieces;
  for (int t = from_track; t <= to_track; ++t) {
    AudioPiece p{tracks[static_cast<std::size_t>(t - 1)], t == from_track ? from_ms : 0, 0};
    if (t == to_track) {
      if (to_ms == 0) break;   // up to the start of that track
      p.end_ms = to_ms;
    }
    pieces.push_back(p);
  }
  std::string why = player->play(pieces, o.loop, o.object, o.has_object);
  if (!why.empty()) return fail(why);
  first_track = from_track;
  state = PLAYING;
  return ok();
}

int cd_stop(char **) {
  player->stop();
  state = STOPPED;
  return ok();
}

int cd_pause(char **) {
  if (player->pause()) state = PAUSED;
  return ok();
}

int cd_resume(char **) {
  if (player->resume()) state = PLAYING;
  return ok();
}

// "<state> <disc end> <tracks> <track>:<mm>:<ss>:<ff>".
int cd_status(char **) {
  read_disc();
  if (state == PLAYING && !player->active()) state = STOPPED;
  const char *word = tracks.empty() ? "nodisc" : state == PLAYING ? "playing" : state == PAUSED ? "paused" : "stopped";
  std::string end = tracks.empty() ? cd_text(0, 0) : cd_text(static_cast<int>(tracks.size()), lengths.back());
  std::string at = cd_text(first_track + player->piece(), player->position_ms());
  return WriteParent(PROGRAM, nullptr, "0", "%s %s %zu %s", word, end.c_str(), tracks.size(), at.c_str());
}

int cd_init(char **) { return ok(); }

int cd_term(char **) {
  player->stop();
  state = STOPPED;
  return ok();
}

MMCommandRow verbs[] = {
    {"init", cd_init},       {"CdPlay", cd_play},     {"CdStop", cd_stop}, {"CdPause", cd_pause},
    {"CdResume", cd_resume}, {"CdStatus", cd_status}, {"term", cd_term},   {"", nullptr},
};

void done_input(XtPointer, int *fd, XtInputId *) {
  unsigned long token;
  if (read(*fd, &token, sizeof token) == static_cast<ssize_t>(sizeof token)) {
    state = STOPPED;
    WriteParent(PROGRAM, "playasync", "3", "%s %lu", "CDAudio", token);
  }
}

void end_disc() { player->stop(); }

}  // namespace

static int program_main(int argc, char **argv) {
  const char *pcm = std::getenv("AURIX_PCM");
  player = std::make_unique<AudioPlayer>(pcm && *pcm ? pcm : "default");
  const char *disc = std::getenv("DISKEL_DISC");
  disc_dir = disc ? disc : "";
  DriverProgram program{PROGRAM, "Diskel", verbs, static_cast<int>(sizeof verbs / sizeof verbs[0]), end_disc};
  XtAppContext app = driver_start(program, &argc, argv);
  mm_add_input(player->done_fd(), done_input, nullptr);
  mm_main_loop(app);
  return 0;
}

int main(int argc, char **argv) { return CVguard_main("diskel", program_main, argc, argv); }
