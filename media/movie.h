// A movie file read with FFmpeg's libraries: its first video stream, its
// frames by number (from 1) as RGB pictures of any size. Frames are found by
// decoding: forward from the frame last decoded, or from the start (or the
// nearest key frame before) when going back, so frame N is the Nth frame the
// decoder gives whatever the container's time stamps say.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class MovieFile {
 public:
  MovieFile() = default;
  ~MovieFile();
  MovieFile(const MovieFile &) = delete;
  MovieFile &operator=(const MovieFile &) = delete;

  // "" when the movie is open, else why not.
  std::string open(const std::string &path);
  void close();
  bool is_open() const { return format_ != nullptr; }
  const std::string &path() const { return path_; }
  int frames() const { return frames_; }
  int width() const { return width_; }
  int height() const { return height_; }
  double fps() const { return fps_; }
  int current() const { return current_; }   // the frame last decoded, 0 before the first

  // Frame n (1 to frames()) scaled to w x h as RGB bytes (3 a pixel, rows
  // without padding). False when it cannot be decoded.
  bool frame_rgb(int n, int w, int h, std::vector<std::uint8_t> &rgb);

 private:
  bool rewind();
  bool decode_next();

  std::string path_;
  // The movie is read through a descriptor of its own (see open()).
  int fd_ = -1;
  AVIOContext *io_ = nullptr;
  AVFormatContext *format_ = nullptr;
  AVCodecContext *codec_ = nullptr;
  AVFrame *frame_ = nullptr;
  AVPacket *packet_ = nullptr;
  SwsContext *scale_ = nullptr;
  int stream_ = -1;
  int frames_ = 0;
  int width_ = 0, height_ = 0;
  double fps_ = 25;
  int current_ = 0;
  bool draining_ = false;
};

// Frames and size of a movie without keeping it open; "" or why not.
std::string movie_facts(const std::string &path, int *frames, int *width, int *height);
