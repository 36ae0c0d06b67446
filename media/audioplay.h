// Sound for the drivers: sound files (AIFF, AIFC, WAV, whatever libsndfile
// reads) played through an ALSA PCM on a thread of their own, and recording
// from an ALSA capture PCM into a file. The driver's own thread only starts,
// steers and asks; a play that ends by itself says so through a pipe that the
// driver watches in its event loop, so every reply is written from one place.
#pragma once
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/savefile.h"

struct AudioPiece {
  std::string path;
  long start_ms = 0;
  long end_ms = 0;   // 0 or beyond the end: to the end of the file
};

// Length of a sound file in milliseconds; -1 with the reason in `why`.
long audio_length_ms(const std::string &path, std::string *why);

class AudioPlayer {
 public:
  explicit AudioPlayer(std::string pcm_name);
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer &) = delete;
  AudioPlayer &operator=(const AudioPlayer &) = delete;

  // Stops what plays, opens every piece and the PCM, then plays the pieces
  // `loops` times (1 when below 1) in the background. "" when it started,
  // else what is wrong. With `notify`, a play that reaches its end writes
  // `token` to done_fd().
  std::string play(const std::vector<AudioPiece> &pieces, long loops, unsigned long token, bool notify);
  void stop();
  bool pause();    // false when nothing plays
  bool resume();   // false when nothing is paused
  // Moves the play to `ms` within the piece now playing; false when none is.
  bool seek(long ms);
  // Where the piece now playing (or the last one) is, in milliseconds of
  // sound heard, and which piece that is (0 first).
  long position_ms() const;
  int piece() const { return piece_.load(); }
  bool active() const { return active_.load(); }
  bool paused() const { return paused_; }
  int done_fd() const { return done_[0]; }

 private:
  struct Job {
    std::vector<AudioPiece> pieces;
    long loops = 1;
    unsigned long token = 0;
    bool notify = false;
  };
  // How the wait for the last of the sound ended.
  enum class Tail { HEARD, STOPPED, ASKED };
  void run(Job job, void *pcm);
  Tail play_out(void *pcm);
  bool wait_while_paused(std::unique_lock<std::mutex> &lock);

  std::string pcm_name_;
  std::thread worker_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool paused_ = false;
  long seek_ms_ = -1;
  std::atomic<bool> active_{false};
  std::atomic<int> piece_{0};
  std::atomic<long> heard_frames_{0};
  std::atomic<long> rate_{0};
  int done_[2] = {-1, -1};
};

// Records from a capture PCM into a sound file (AIFF for ".aif", ".aiff" and
// ".aifc", WAV otherwise) until stopped. The file is written to a temporary
// file beside the target (a stored file's save, lib/savefile.h) and renamed
// when the recording ends, so a reader never sees half a file, an old file
// stays until the new one is whole, and a killed recorder leaves nothing.
class AudioRecorder {
 public:
  explicit AudioRecorder(std::string pcm_name) : pcm_name_(std::move(pcm_name)) {}
  ~AudioRecorder() { stop(); }
  // Quality "best" 48000 Hz, "high" 44100, "good" 22050, "fair" 11025 (and
  // anything else 22050); 16-bit mono. "" when recording began.
  std::string start(const std::string &path, const std::string &quality);
  // Ends the recording and puts the file in place; "" or what failed.
  std::string stop();
  bool active() const { return worker_.joinable(); }

 private:
  std::string pcm_name_;
  std::thread worker_;
  std::atomic<bool> stop_{false};
  std::unique_ptr<CvSaveFile> file_;
  void *sound_ = nullptr;
  std::string error_;
};
