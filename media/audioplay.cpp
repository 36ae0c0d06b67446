#include "media/audioplay.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/mmopen.h"

namespace {

constexpr snd_pcm_uframes_t CHUNK_FRAMES = 1024;
constexpr unsigned LATENCY_US = 100000;
// The most channels a sound file may claim before its samples are read.
constexpr int MAX_CHANNELS = 32;
// A recording nobody stops ends after an hour rather than fill the disk.
constexpr long MAX_RECORD_SECONDS = 3600;

// Samples of up to 16 bits travel as 16-bit; wider ones as 32-bit, so that
// nothing is lost on the way to the PCM.
bool wide_samples(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
      return true;
    default:
      return false;
  }
}

// A sound file is opened through mm_open_regular, by the driver's thread
// and by the player's alike: a name that is (or has become) a FIFO, a
// device or a directory is refused at once instead of holding either.
struct SoundFile {
  SNDFILE *file = nullptr;
  SF_INFO info{};
  std::string why;
  int fd = -1;
  explicit SoundFile(const std::string &path) {
    fd = mm_open_regular(path, &why);
    if (fd < 0) return;
    // The descriptor stays this record's: libsndfile does not close it.
    file = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
    if (!file) {
      why = sf_strerror(nullptr);
    } else if (info.channels < 1 || info.channels > MAX_CHANNELS || info.samplerate < 1 || info.frames < 0) {
      why = "Unsupported Sound Format";
      sf_close(file);
      file = nullptr;
    }
  }
  ~SoundFile() {
    if (file) sf_close(file);
    if (fd >= 0) close(fd);
  }
  SoundFile(const SoundFile &) = delete;
  SoundFile &operator=(const SoundFile &) = delete;
};

struct PcmSetup {
  snd_pcm_format_t format;
  unsigned channels;
  unsigned rate;
  bool operator==(const PcmSetup &) const = default;
};

PcmSetup setup_of(const SF_INFO &info) {
  return {wide_samples(info.format) ? SND_PCM_FORMAT_S32 : SND_PCM_FORMAT_S16, static_cast<unsigned>(info.channels),
          static_cast<unsigned>(info.samplerate)};
}

int open_pcm(const std::string &name, snd_pcm_stream_t stream, const PcmSetup &s, snd_pcm_t **pcm) {
  // A device that another program holds is refused at once: opened to
  // wait, it would hold the driver until that program let it go. Reads and
  // writes wait for the device as before.
  int err = snd_pcm_open(pcm, name.c_str(), stream, SND_PCM_NONBLOCK);
  if (err < 0) return err;
  err = snd_pcm_nonblock(*pcm, 0);
  if (err >= 0)
    err = snd_pcm_set_params(*pcm, s.format, SND_PCM_ACCESS_RW_INTERLEAVED, s.channels, s.rate, 1, LATENCY_US);
  if (err >= 0 && stream == SND_PCM_STREAM_PLAYBACK) {
    // Playing starts with the first period, not when the buffer is full: a
    // PCM may grant a buffer longer than a whole short sound.
    snd_pcm_uframes_t buffer = 0, period = 0;
    snd_pcm_sw_params_t *sw;
    snd_pcm_sw_params_alloca(&sw);
    if (snd_pcm_get_params(*pcm, &buffer, &period) >= 0 && snd_pcm_sw_params_current(*pcm, sw) >= 0 &&
        snd_pcm_sw_params_set_start_threshold(*pcm, sw, period) >= 0)
      snd_pcm_sw_params(*pcm, sw);
  }
  if (err < 0) {
    snd_pcm_close(*pcm);
    *pcm = nullptr;
  }
  return err;
}

long frames_of_ms(long ms, long rate) { return static_cast<long>(static_cast<long long>(ms) * rate / 1000); }

}  // namespace

long audio_length_ms(const std::string &path, std::string *why) {
  SoundFile f(path);
  if (!f.file) {
    if (why) *why = f.why;
    return -1;
  }
  return static_cast<long>(static_cast<long long>(f.info.frames) * 1000 / f.info.samplerate);
}

AudioPlayer::AudioPlayer(std::string pcm_name) : pcm_name_(std::move(pcm_name)) {
  if (pipe2(done_, O_CLOEXEC) != 0) done_[0] = done_[1] = -1;
}

AudioPlayer::~AudioPlayer() {
  stop();
  for (int fd : done_)
    if (fd >= 0) close(fd);
}

std::string AudioPlayer::play(const std::vector<AudioPiece> &pieces, long loops, unsigned long token, bool notify) {
  stop();
  if (pieces.empty()) return "No Sound To Play";
  PcmSetup first{};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    SoundFile f(pieces[i].path);
    if (!f.file) return "Cannot Open Sound File\n   " + pieces[i].path + ": " + f.why;
    if (i == 0) first = setup_of(f.info);
  }
  snd_pcm_t *pcm = nullptr;
  int err = open_pcm(pcm_name_, SND_PCM_STREAM_PLAYBACK, first, &pcm);
  if (err < 0) return "Cannot Open Sound Output '" + pcm_name_ + "': " + snd_strerror(err);
  Job job{pieces, loops < 1 ? 1 : loops, token, notify};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = false;
    paused_ = false;
    seek_ms_ = -1;
  }
  piece_ = 0;
  heard_frames_ = 0;
  rate_ = first.rate;
  active_ = true;
  worker_ = std::thread(&AudioPlayer::run, this, std::move(job), pcm);
  return "";
}

void AudioPlayer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  if (worker_.joinable()) worker_.join();
  active_ = false;
  paused_ = false;
}

bool AudioPlayer::pause() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active_ || paused_) return false;
    paused_ = true;
  }
  wake_.notify_all();
  return true;
}

bool AudioPlayer::resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active_ || !paused_) return false;
    paused_ = false;
  }
  wake_.notify_all();
  return true;
}

bool AudioPlayer::seek(long ms) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!active_) return false;
    seek_ms_ = ms < 0 ? 0 : ms;
  }
  wake_.notify_all();
  return true;
}

long AudioPlayer::position_ms() const {
  long rate = rate_.load();
  if (rate <= 0) return 0;
  return static_cast<long>(static_cast<long long>(heard_frames_.load()) * 1000 / rate);
}

// The worker: every piece in turn, `loops` times; the last one is waited for
// until the PCM has really played it. A pause, stop or seek is honoured
// wherever it comes, while the pieces are written or while the last of the
// sound is still being heard.
void AudioPlayer::run(Job job, void *pcm_handle) {
  snd_pcm_t *pcm = static_cast<snd_pcm_t *>(pcm_handle);
  PcmSetup current{};
  bool configured = false;
  bool stopped = false;
  bool heard = false;
  std::vector<char> buffer;
  for (long loop = 0; loop < job.loops && !stopped; ++loop) {
    for (std::size_t i = 0; i < job.pieces.size() && !stopped; ++i) {
      const AudioPiece &piece = job.pieces[i];
      const bool last = loop + 1 == job.loops && i + 1 == job.pieces.size();
      SoundFile f(piece.path);
      if (!f.file) continue;   // gone since play was asked: the next piece plays
      PcmSetup want = setup_of(f.info);
      if (!configured) {
        current = want;
        configured = true;
      }
      if (!(want == current)) {
        snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
        pcm = nullptr;
        if (open_pcm(pcm_name_, SND_PCM_STREAM_PLAYBACK, want, &pcm) < 0) break;
        current = want;
      }
      long rate = f.info.samplerate;
      rate_ = rate;
      piece_ = static_cast<int>(i);
      long total = static_cast<long>(f.info.frames);
      long end = piece.end_ms > 0 ? frames_of_ms(piece.end_ms, rate) : total;
      if (end > total) end = total;
      long pos = frames_of_ms(piece.start_ms < 0 ? 0 : piece.start_ms, rate);
      if (pos > end) pos = end;
      sf_seek(f.file, pos, SEEK_SET);
      heard_frames_ = pos;
      std::size_t frame_bytes = (current.format == SND_PCM_FORMAT_S32 ? 4 : 2) * current.channels;
      buffer.resize(CHUNK_FRAMES * frame_bytes);
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(mutex_);
          if (paused_) {
            // What the PCM holds but has not played is thrown away and will
            // be played again from where the sound was heard last.
            snd_pcm_sframes_t delay = 0;
            if (snd_pcm_delay(pcm, &delay) < 0 || delay < 0) delay = 0;
            pos = std::max(0L, pos - static_cast<long>(delay));
            heard_frames_ = pos;
            snd_pcm_drop(pcm);
            if (!wait_while_paused(lock)) {
              stopped = true;
              break;
            }
            snd_pcm_prepare(pcm);
            sf_seek(f.file, pos, SEEK_SET);
          }
          if (stop_) {
            stopped = true;
            break;
          }
          if (seek_ms_ >= 0) {
            pos = std::min(frames_of_ms(seek_ms_, rate), end);
            seek_ms_ = -1;
            snd_pcm_drop(pcm);
            snd_pcm_prepare(pcm);
            sf_seek(f.file, pos, SEEK_SET);
            heard_frames_ = pos;
            continue;
          }
        }
        if (pos >= end) {
          // Between pieces the PCM keeps playing what it holds; after the
          // last, it is waited for, unless something is asked meanwhile.
          if (!last) break;
          const Tail t = play_out(pcm);
          if (t == Tail::STOPPED) stopped = true;
          if (t == Tail::HEARD) heard = true;
          if (t != Tail::ASKED) break;
          continue;
        }
        sf_count_t want_frames = std::min<long>(CHUNK_FRAMES, end - pos);
        sf_count_t got = current.format == SND_PCM_FORMAT_S32
                             ? sf_readf_int(f.file, reinterpret_cast<int *>(buffer.data()), want_frames)
                             : sf_readf_short(f.file, reinterpret_cast<short *>(buffer.data()), want_frames);
        if (got <= 0) {
          end = pos;   // the file is shorter than it said: it ends here
          continue;
        }
        const char *p = buffer.data();
        snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(got);
        while (left > 0) {
          snd_pcm_sframes_t n = snd_pcm_writei(pcm, p, left);
          if (n < 0) {
            if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
              left = 0;
              pos = end;
              break;
            }
            continue;
          }
          p += static_cast<std::size_t>(n) * frame_bytes;
          left -= static_cast<snd_pcm_uframes_t>(n);
        }
        pos = std::min(end, pos + static_cast<long>(got));
        snd_pcm_sframes_t delay = 0;
        if (snd_pcm_delay(pcm, &delay) < 0 || delay < 0) delay = 0;
        heard_frames_ = std::max(0L, pos - static_cast<long>(delay));
      }
      if (!stopped) heard_frames_ = end;
    }
  }
  // The last piece could not be read: what the others left is heard out.
  if (pcm && !stopped && !heard) {
    const Tail t = play_out(pcm);
    stopped = t == Tail::STOPPED;
    heard = t == Tail::HEARD;
  }
  if (pcm) {
    if (stopped || !heard || snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING) snd_pcm_drop(pcm);
    else snd_pcm_drain(pcm);
    snd_pcm_close(pcm);
  }
  active_ = false;
  if (!stopped && job.notify && done_[1] >= 0) {
    unsigned long token = job.token;
    ssize_t w = write(done_[1], &token, sizeof token);
    (void)w;
  }
}

// Waits until the PCM has played all it was given (a PCM that has run dry
// has; one whose delay never falls is waited for no longer than what it
// held), or until a stop, pause or seek is asked.
AudioPlayer::Tail AudioPlayer::play_out(void *pcm_handle) {
  snd_pcm_t *pcm = static_cast<snd_pcm_t *>(pcm_handle);
  if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED) snd_pcm_start(pcm);
  snd_pcm_sframes_t first_delay = 0;
  if (snd_pcm_delay(pcm, &first_delay) < 0) first_delay = 0;
  auto until = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(1000 + first_delay * 1000L / std::max(1L, rate_.load()));
  while (std::chrono::steady_clock::now() < until) {
    // A sound server's PCM says it has run dry by an underrun, and the
    // delay it reports then stays where it was instead of falling to zero.
    if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING) break;
    snd_pcm_sframes_t delay = 0;
    if (snd_pcm_delay(pcm, &delay) < 0 || delay <= 0) break;
    std::unique_lock<std::mutex> lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_ || paused_ || seek_ms_ >= 0; }))
      return stop_ ? Tail::STOPPED : Tail::ASKED;
  }
  return Tail::HEARD;
}

bool AudioPlayer::wait_while_paused(std::unique_lock<std::mutex> &lock) {
  wake_.wait(lock, [this] { return !paused_ || stop_; });
  return !stop_;
}

std::string AudioRecorder::start(const std::string &path, const std::string &quality) {
  stop();
  error_.clear();
  unsigned rate = quality == "best" ? 48000 : quality == "high" ? 44100 : quality == "fair" ? 11025 : 22050;
  std::string lower = path;
  for (char &c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto ends = [&](const char *ext) {
    std::size_t n = std::strlen(ext);
    return lower.size() >= n && lower.compare(lower.size() - n, n, ext) == 0;
  };
  int major = ends(".aif") || ends(".aiff") || ends(".aifc") ? SF_FORMAT_AIFF : SF_FORMAT_WAV;
  snd_pcm_t *pcm = nullptr;
  PcmSetup s{SND_PCM_FORMAT_S16, 1, rate};
  int err = open_pcm(pcm_name_, SND_PCM_STREAM_CAPTURE, s, &pcm);
  if (err < 0) return "Cannot Open Sound Input '" + pcm_name_ + "': " + snd_strerror(err);
  auto file = std::make_unique<CvSaveFile>(path);
  if (file->failed()) {
    snd_pcm_close(pcm);
    return "Cannot Create Sound File\n   " + path + ": " + std::strerror(file->error());
  }
  SF_INFO info{};
  info.samplerate = static_cast<int>(rate);
  info.channels = 1;
  info.format = major | SF_FORMAT_PCM_16;
  // The descriptor stays the save's: libsndfile does not close it.
  SNDFILE *sound = sf_open_fd(file->fd(), SFM_WRITE, &info, 0);
  if (!sound) {
    std::string why = sf_strerror(nullptr);
    snd_pcm_close(pcm);
    return "Cannot Create Sound File\n   " + path + ": " + why;
  }
  file_ = std::move(file);
  sound_ = sound;
  stop_ = false;
  worker_ = std::thread([this, pcm, sound, rate] {
    std::vector<short> buffer(CHUNK_FRAMES);
    long left = MAX_RECORD_SECONDS * static_cast<long>(rate);
    while (!stop_ && left > 0) {
      snd_pcm_sframes_t n = snd_pcm_readi(pcm, buffer.data(), CHUNK_FRAMES);
      if (n < 0) {
        if (snd_pcm_recover(pcm, static_cast<int>(n), 1) < 0) {
          error_ = std::string("Sound Input Failed: ") + snd_strerror(static_cast<int>(n));
          break;
        }
        continue;
      }
      left -= n;
      if (sf_writef_short(sound, buffer.data(), n) != n) {
        error_ = std::string("Cannot Write Sound File: ") + sf_strerror(sound);
        break;
      }
    }
    snd_pcm_drop(pcm);
    snd_pcm_close(pcm);
  });
  return "";
}

std::string AudioRecorder::stop() {
  if (!worker_.joinable()) return "";
  stop_ = true;
  worker_.join();
  sf_close(static_cast<SNDFILE *>(sound_));
  sound_ = nullptr;
  std::string why = error_;
  if (why.empty() && !file_->commit()) why = std::string("Cannot Write Sound File: ") + std::strerror(file_->error());
  // Not committed: the temporary goes with it.
  file_.reset();
  return why;
}
