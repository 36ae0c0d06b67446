// An ALSA PCM for tests, "type hold": it plays every frame it is given at
// once but the last `held` (256) of them, which it keeps unplayed for as
// long as the file named by its "hold" setting exists. It appends to the
// file named by its "log" setting a line for each start and stop of the
// stream and, for each transfer, the count of frames it was given since it
// was opened. A sound player's wait for the last of its sound can so be
// held as long as a test likes, and what the player did meanwhile read.
//
//
// With a "busy" setting, the PCM stands for a device that another program
// holds while the file it names exists, as the system's sound devices do:
// an open that asks not to wait (SND_PCM_NONBLOCK) fails with EBUSY, any
// other waits until the file is gone.
//
//   pcm_type.hold { lib "/path/to/libasound_module_pcm_hold.so" }
//   pcm.held { type hold hold "/tmp/x/hold" log "/tmp/x/log" [busy "/tmp/x/busy"] }
#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr snd_pcm_uframes_t HELD = 256;

struct Hold {
  snd_pcm_ioplug_t io{};
  std::string hold_path, log_path;
  snd_pcm_uframes_t taken = 0;      // since the last prepare
  snd_pcm_uframes_t played = 0;     // of those
  unsigned long long given = 0;     // since the PCM was opened
  int wake[2] = {-1, -1};           // always readable: the PCM never makes anyone wait
};

Hold *of(snd_pcm_ioplug_t *io) { return static_cast<Hold *>(io->private_data); }

void note(Hold *h, const std::string &line) {
  FILE *f = std::fopen(h->log_path.c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}

int hold_start(snd_pcm_ioplug_t *io) {
  note(of(io), "start");
  return 0;
}

int hold_stop(snd_pcm_ioplug_t *io) {
  note(of(io), "stop");
  return 0;
}

int hold_prepare(snd_pcm_ioplug_t *io) {
  of(io)->taken = of(io)->played = 0;
  return 0;
}

snd_pcm_sframes_t hold_pointer(snd_pcm_ioplug_t *io) {
  Hold *h = of(io);
  const snd_pcm_uframes_t given = h->taken;
  const bool holding = access(h->hold_path.c_str(), F_OK) == 0;
  const snd_pcm_uframes_t can = holding ? (given > HELD ? given - HELD : 0) : given;
  if (can > h->played) h->played = can;
  return static_cast<snd_pcm_sframes_t>(h->played);
}

snd_pcm_sframes_t hold_transfer(snd_pcm_ioplug_t *io, const snd_pcm_channel_area_t *, snd_pcm_uframes_t,
                                snd_pcm_uframes_t size) {
  Hold *h = of(io);
  h->taken += size;
  h->given += size;
  note(h, "given " + std::to_string(h->given));
  return static_cast<snd_pcm_sframes_t>(size);
}

int hold_close(snd_pcm_ioplug_t *io) {
  Hold *h = of(io);
  for (int fd : h->wake)
    if (fd >= 0) close(fd);
  delete h;
  return 0;
}

// The callbacks a PCM leaves out are null, as ALSA expects.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
const snd_pcm_ioplug_callback_t callbacks = {.start = hold_start, .stop = hold_stop, .pointer = hold_pointer,
                                              .transfer = hold_transfer, .close = hold_close, .prepare = hold_prepare};
#pragma GCC diagnostic pop

// What the PCM takes: interleaved 16- or 32-bit samples, and ranges wide
// enough for any sound a test plays.
int constrain(snd_pcm_ioplug_t *io) {
  static const unsigned accesses[] = {SND_PCM_ACCESS_RW_INTERLEAVED};
  static const unsigned formats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S32_LE};
  int err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_ACCESS, 1, accesses);
  if (err >= 0) err = snd_pcm_ioplug_set_param_list(io, SND_PCM_IOPLUG_HW_FORMAT, 2, formats);
  struct Range {
    int param;
    unsigned low, high;
  };
  static const Range ranges[] = {{SND_PCM_IOPLUG_HW_CHANNELS, 1, 32},
                                 {SND_PCM_IOPLUG_HW_RATE, 4000, 192000},
                                 {SND_PCM_IOPLUG_HW_PERIOD_BYTES, 256, 1u << 20},
                                 {SND_PCM_IOPLUG_HW_PERIODS, 2, 64}};
  for (const Range &r : ranges)
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(io, r.param, r.low, r.high);
  return err < 0 ? err : 0;
}

}  // namespace

extern "C" SND_PCM_PLUGIN_DEFINE_FUNC(hold) {
  (void)root;
  const char *hold_path = nullptr, *log_path = nullptr, *busy_path = nullptr;
  snd_config_iterator_t i, next;
  snd_config_for_each(i, next, conf) {
    snd_config_t *n = snd_config_iterator_entry(i);
    const char *id;
    if (snd_config_get_id(n, &id) < 0) continue;
    if (!std::strcmp(id, "comment") || !std::strcmp(id, "type") || !std::strcmp(id, "hint")) continue;
    if (!std::strcmp(id, "hold") && snd_config_get_string(n, &hold_path) >= 0) continue;
    if (!std::strcmp(id, "log") && snd_config_get_string(n, &log_path) >= 0) continue;
    if (!std::strcmp(id, "busy") && snd_config_get_string(n, &busy_path) >= 0) continue;
    SNDERR("Unknown field %s", id);
    return -EINVAL;
  }
  if (!hold_path || !log_path || stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
  if (busy_path) {
    while (access(busy_path, F_OK) == 0) {
      if (mode & SND_PCM_NONBLOCK) return -EBUSY;
      usleep(10000);
    }
  }
  Hold *h = new Hold;
  h->hold_path = hold_path;
  h->log_path = log_path;
  char byte = 1;
  if (pipe2(h->wake, O_CLOEXEC) != 0 || write(h->wake[1], &byte, 1) != 1) {
    delete h;
    return -errno;
  }
  h->io.version = SND_PCM_IOPLUG_VERSION;
  h->io.name = "hold";
  h->io.callback = &callbacks;
  h->io.private_data = h;
  h->io.poll_fd = h->wake[0];
  h->io.poll_events = POLLIN;
  h->io.mmap_rw = 0;
  h->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
  int err = snd_pcm_ioplug_create(&h->io, name, stream, mode);
  if (err < 0) {
    hold_close(&h->io);
    return err;
  }
  if ((err = constrain(&h->io)) < 0) {
    snd_pcm_ioplug_delete(&h->io);
    return err;
  }
  *pcmp = h->io.pcm;
  return 0;
}

extern "C" {
SND_PCM_PLUGIN_SYMBOL(hold);
}
