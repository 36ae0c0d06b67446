#include "media/movie.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "media/mmopen.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// Pictures larger than this are not a movie a run window can show; the bound
// keeps a forged header from asking for gigabytes.
constexpr int MAX_SIDE = 8192;
// Counting frames reads every packet once: a bound on how many.
constexpr int MAX_FRAMES = 10000000;

// Bytes the reader asks for at a time.
constexpr int IO_BUFFER = 64 * 1024;

std::string av_error(int err) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  av_strerror(err, text, sizeof text);
  return text;
}

// The movie's bytes come from the descriptor that mm_open_regular gave (a
// regular file, opened without waiting), not from a second open of its name
// by the libraries, which would wait on a FIFO put there meanwhile.
int io_read(void *opaque, std::uint8_t *buf, int size) {
  const int fd = *static_cast<int *>(opaque);
  for (;;) {
    const ssize_t n = read(fd, buf, static_cast<std::size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

std::int64_t io_seek(void *opaque, std::int64_t offset, int whence) {
  const int fd = *static_cast<int *>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
  }
  const off_t at = lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

// A movie is one file: a container that names others (a playlist, a
// reference to outside data) is not followed to them.
int io_open_refused(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **) { return AVERROR(EPERM); }

}  // namespace

MovieFile::~MovieFile() { close(); }

void MovieFile::close() {
  if (scale_) sws_freeContext(scale_);
  scale_ = nullptr;
  if (packet_) av_packet_free(&packet_);
  if (frame_) av_frame_free(&frame_);
  if (codec_) avcodec_free_context(&codec_);
  if (format_) avformat_close_input(&format_);
  if (io_) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  stream_ = -1;
  frames_ = width_ = height_ = current_ = 0;
  draining_ = false;
  path_.clear();
}

std::string MovieFile::open(const std::string &path) {
  close();
  std::string refused;
  fd_ = mm_open_regular(path, &refused);
  if (fd_ < 0) return refused;
  auto *buffer = static_cast<unsigned char *>(av_malloc(IO_BUFFER));
  if (buffer) io_ = avio_alloc_context(buffer, IO_BUFFER, 0, &fd_, io_read, nullptr, io_seek);
  if (!io_) av_free(buffer);
  format_ = io_ ? avformat_alloc_context() : nullptr;
  if (!format_) {
    close();
    return "Out Of Memory";
  }
  format_->pb = io_;
  format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  format_->io_open = io_open_refused;
  // A failed open frees the format context and leaves the reader to us.
  int err = avformat_open_input(&format_, path.c_str(), nullptr, nullptr);
  if (err < 0) {
    format_ = nullptr;
    close();
    return av_error(err);
  }
  std::string why;
  const AVCodec *decoder = nullptr;
  if ((err = avformat_find_stream_info(format_, nullptr)) < 0) {
    why = av_error(err);
  } else if ((stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0)) < 0 || !decoder) {
    why = "No Video In The File";
  } else {
    AVStream *st = format_->streams[stream_];
    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_ || avcodec_parameters_to_context(codec_, st->codecpar) < 0) why = "Cannot Decode The Video";
    else if ((err = avcodec_open2(codec_, decoder, nullptr)) < 0) why = av_error(err);
    else if (codec_->width < 1 || codec_->height < 1 || codec_->width > MAX_SIDE || codec_->height > MAX_SIDE)
      why = "Unsupported Picture Size";
    if (why.empty()) {
      width_ = codec_->width;
      height_ = codec_->height;
      AVRational rate = av_guess_frame_rate(format_, st, nullptr);
      if (rate.num > 0 && rate.den > 0) fps_ = av_q2d(rate);
      if (fps_ < 1 || fps_ > 240) fps_ = 25;
      frame_ = av_frame_alloc();
      packet_ = av_packet_alloc();
      if (!frame_ || !packet_) why = "Out Of Memory";
    }
  }
  if (why.empty()) {
    // The container's frame count may be missing or wrong: count packets.
    int count = 0;
    while (count < MAX_FRAMES && av_read_frame(format_, packet_) >= 0) {
      if (packet_->stream_index == stream_) ++count;
      av_packet_unref(packet_);
    }
    frames_ = count;
    if (frames_ < 1) why = "No Frames In The File";
    else if (!rewind()) why = "Cannot Seek In The File";
  }
  if (!why.empty()) {
    close();
    return why;
  }
  path_ = path;
  return "";
}

bool MovieFile::rewind() {
  if (av_seek_frame(format_, stream_, format_->streams[stream_]->start_time == AV_NOPTS_VALUE
                                          ? 0
                                          : format_->streams[stream_]->start_time,
                    AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(format_, -1, INT64_MIN, 0, INT64_MAX, 0) < 0)
    return false;
  avcodec_flush_buffers(codec_);
  current_ = 0;
  draining_ = false;
  return true;
}

bool MovieFile::decode_next() {
  for (;;) {
    int err = avcodec_receive_frame(codec_, frame_);
    if (err == 0) {
      ++current_;
      return true;
    }
    if (err != AVERROR(EAGAIN)) return false;   // the end, or broken data
    if (draining_) return false;
    err = av_read_frame(format_, packet_);
    if (err < 0) {
      draining_ = true;
      avcodec_send_packet(codec_, nullptr);
      continue;
    }
    if (packet_->stream_index == stream_) {
      err = avcodec_send_packet(codec_, packet_);
      // A packet the decoder refuses is skipped; the next may decode.
      (void)err;
    }
    av_packet_unref(packet_);
  }
}

bool MovieFile::frame_rgb(int n, int w, int h, std::vector<std::uint8_t> &rgb) {
  if (!format_ || n < 1 || n > frames_ || w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE) return false;
  if (n < current_ || (n == current_ && frame_->width == 0)) {
    if (!rewind()) return false;
  }
  while (current_ < n)
    if (!decode_next()) return false;
  if (frame_->width < 1 || frame_->height < 1 || frame_->width > MAX_SIDE || frame_->height > MAX_SIDE) return false;
  scale_ = sws_getCachedContext(scale_, frame_->width, frame_->height, static_cast<AVPixelFormat>(frame_->format), w,
                                h, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scale_) return false;
  rgb.assign(static_cast<std::size_t>(w) * h * 3, 0);
  std::uint8_t *planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
  int strides[4] = {w * 3, 0, 0, 0};
  sws_scale(scale_, frame_->data, frame_->linesize, 0, frame_->height, planes, strides);
  return true;
}

std::string movie_facts(const std::string &path, int *frames, int *width, int *height) {
  MovieFile m;
  std::string why = m.open(path);
  if (!why.empty()) return why;
  if (frames) *frames = m.frames();
  if (width) *width = m.width();
  if (height) *height = m.height();
  return "";
}
