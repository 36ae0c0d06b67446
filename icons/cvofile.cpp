// Drawn-object files and text-file display.
#include "icons/cvofile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/report.h"
#include "core/runstate.h"
#include "core/search.h"
#include "icons/syscolor.h"
#include "lib/display.h"
#include "lib/fonts.h"
#include "lib/longread.h"
#include "lib/pathfile.h"
#include "smo/smofile.h"

CvoHeader GPRHEADER;

namespace {

// A file that cannot be opened or loaded.
constexpr int ERR_FILE_UNREADABLE = 22009;

// Byte offsets of the fields the reader uses in a 656-byte record.
enum : int {
  R_TYPE = 0,
  R_X1 = 20, R_Y1 = 24, R_X2 = 28, R_Y2 = 32,
  R_VX2 = 36, R_VY2 = 40, R_VX3 = 52, R_VY3 = 56,
  R_TEXT = 348, R_FONT = 476,
  R_FILL = 608, R_OUTLINE = 612, R_LINE_WIDTH = 616, R_LINE_STYLE = 620, R_JOIN_STYLE = 624,
  R_FILL_RGB = 636, R_LINE_RGB = 648,
};

std::int32_t be32(const unsigned char *p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
                                   static_cast<std::uint32_t>(p[2]) << 8 | p[3]);
}
std::uint16_t be16(const unsigned char *p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

CvoObject parse_record(const unsigned char *r) {
  CvoObject o{};
  o.type = be32(r + R_TYPE);
  o.x1 = be32(r + R_X1);
  o.y1 = be32(r + R_Y1);
  o.x2 = be32(r + R_X2);
  o.y2 = be32(r + R_Y2);
  o.vx2 = be32(r + R_VX2);
  o.vy2 = be32(r + R_VY2);
  o.vx3 = be32(r + R_VX3);
  o.vy3 = be32(r + R_VY3);
  // The stored texts need not end in a NUL: the last byte is given up.
  std::memcpy(o.text, r + R_TEXT, CVO_TEXT_SIZE - 1);
  std::memcpy(o.font, r + R_FONT, CVO_TEXT_SIZE - 1);
  o.fill = be32(r + R_FILL);
  o.outline = be32(r + R_OUTLINE);
  o.line_width = be32(r + R_LINE_WIDTH);
  o.line_style = be32(r + R_LINE_STYLE);
  o.join_style = be32(r + R_JOIN_STYLE);
  for (int i = 0; i < 3; ++i) {
    o.fill_rgb[i] = be16(r + R_FILL_RGB + 2 * i);
    o.line_rgb[i] = be16(r + R_LINE_RGB + 2 * i);
  }
  return o;
}

// X takes coordinates as signed and sizes as unsigned 16-bit numbers; a
// stored number outside them is held at the edge instead of wrapping.
short c16(long long v) { return static_cast<short>(std::clamp<long long>(v, -32768, 32767)); }
unsigned u16(long long v) { return static_cast<unsigned>(std::clamp<long long>(v, 0, 65535)); }

// A loaded picture: the image read and the pixmap made of it.
struct Picture {
  XImage *image;
  Pixmap pixmap;
};

struct Loaded {
  Display *display = nullptr;
  std::vector<CvoObject> records;   // ended by a record of type 0
  std::vector<Picture> pictures;

  Loaded() = default;
  Loaded(const Loaded &) = delete;
  Loaded &operator=(const Loaded &) = delete;
  ~Loaded() {
    for (Picture &p : pictures) {
      if (p.pixmap) XFreePixmap(display, p.pixmap);
      if (p.image) XDestroyImage(p.image);
    }
  }
};

// The open's own line goes to standard output only; the user is told which
// file could not be read, as for any file of an icon.
void report_unreadable(const char *label, const char *path) {
  std::snprintf(CVerr, CVERR_SIZE, "%s%s", label, path ? path : "");
  CVbeep(ERR_FILE_UNREADABLE, CVerr);
}

void cvo_report(const char *what, const char *path) {
  std::snprintf(CVerr, CVERR_SIZE, "\n CVO DISPLAY:\n%s\n  %s\n", what, path);
  CVbeep(0, CVerr);
}

// Loads a picture record's picture; false when the file must be given up.
bool load_picture(Display *display, GC gc, CvoObject &o, Loaded &out) {
  if (!o.text[0]) return true;
  if (static_cast<int>(out.pictures.size()) >= CVO_MAX_PICTURES) {
    std::snprintf(CVerr, CVERR_SIZE, "GPR LOAD PCX: more than %d pictures, not drawn: %s", CVO_MAX_PICTURES,
                  o.text);
    CVbeep(0, CVerr);
    return true;
  }
  ImgRec *img = PCXFileToImage(display, CVMadd_path(PK_GRAPHIC, o.text), 0, gc);
  if (!img || !img->image) return false;
  out.pictures.push_back({img->image, 0});
  img->image = nullptr;
  CliNodeInfo *info = CLIGetNodeInfo(display);
  int w = img->width, h = img->height;
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767 || out.pictures.back().image->depth != info->visual.depth) {
    CVbeep(0, "GPR LOAD PCX: unable to allocate Pixmap");
    return false;
  }
  Pixmap pm = XCreatePixmap(display, info->root, static_cast<unsigned>(w), static_cast<unsigned>(h),
                            static_cast<unsigned>(info->visual.depth));
  if (!pm) {
    CVbeep(0, "GPR LOAD PCX: unable to allocate Pixmap");
    return false;
  }
  out.pictures.back().pixmap = pm;
  XPutImage(display, pm, gc, out.pictures.back().image, 0, 0, 0, 0, static_cast<unsigned>(w),
            static_cast<unsigned>(h));
  o.picture = pm;
  o.picture_width = w;
  o.picture_height = h;
  return true;
}

// Reads the file into records ready to draw: pixels, fonts and pictures
// filled in, moved by dx, dy when `offset`, the background record skipped
// when `background` is 0.
bool cvo_read(Display *display, GC gc, const char *path, int background, bool offset, int dx, int dy,
              Loaded &out) {
  out.display = display;
  int fd = _MOPEN(path, O_RDONLY, 0, "<OPEN CVO FILE READ>");
  if (fd < 0) {
    report_unreadable("\nFile : ", path);
    return false;
  }
  unsigned char head[CVO_HEADER_SIZE];
  if (_MREAD(fd, head, sizeof head) != CVO_HEADER_SIZE) {
    close(fd);
    cvo_report("File too short for its header!", path);
    return false;
  }
  GPRHEADER = {be32(head + 4), be32(head + 8), be32(head + 12)};
  if (GPRHEADER.count < 0) {
    close(fd);
    cvo_report("Negative object count in file!", path);
    return false;
  }
  // Room grows with the records really present, never with the count the
  // header claims: a short file draws the whole records it holds. More
  // records than any drawing has (a sparse file backs millions with
  // nothing) are room that is not taken, as when it cannot be had. The
  // records come through a block reader that serves the user's escape.
  CvBlockReader in(fd);
  try {
    unsigned char rec[CVO_RECORD_SIZE];
    for (std::int32_t i = 0; i < GPRHEADER.count; ++i) {
      if (!in.read(rec, sizeof rec)) break;
      if (out.records.size() == CVO_MAX_RECORDS) throw std::bad_alloc();
      out.records.push_back(parse_record(rec));
      // Drawing ends at a record of type 0, so nothing after one is ever
      // drawn: it is not read (a zero-filled tail no further than its first
      // record). The first record of an overlay is skipped whatever its type.
      if (out.records.back().type == CVO_END && (background || i > 0)) {
        out.records.pop_back();
        break;
      }
    }
    out.records.reserve(out.records.size() + 1);
  } catch (const std::bad_alloc &) {
    close(fd);
    CVbeep(0, "\n CVO DISPLAY:\nUnable to MALLOC space for file display!\n");
    return false;
  }
  close(fd);
  // The user asked to end the run: nothing is drawn, nothing told.
  if (in.escaped()) return false;

  CvEscapePace pace;
  for (CvoObject &o : out.records) {
    if (pace.step(CVO_RECORD_SIZE)) return false;
    char rgb[48];
    rgbs_to_string(o.fill_rgb[0], o.fill_rgb[1], o.fill_rgb[2], rgb, sizeof rgb);
    o.fill_pixel = cv__find_color(display, rgb);
    rgbs_to_string(o.line_rgb[0], o.line_rgb[1], o.line_rgb[2], rgb, sizeof rgb);
    o.line_pixel = cv__find_color(display, rgb);
    if (o.type == CVO_TEXT) o.font_id = cv__load_font(display, gc, o.font, 1);
    if (!offset) continue;
    o.x1 += dx;
    o.y1 += dy;
    if (o.type == CVO_TRIANGLE) {
      o.vx2 += dx;
      o.vy2 += dy;
      o.vx3 += dx;
      o.vy3 += dy;
    } else if (o.type != CVO_FILLED_RECT) {
      // A filled rectangle keeps its stored width and height.
      o.x2 += dx;
      o.y2 += dy;
    }
  }
  for (CvoObject &o : out.records)
    if (o.type == CVO_PICTURE && (pace.step(CVO_RECORD_SIZE) || !load_picture(display, gc, o, out))) return false;

  out.records.push_back(CvoObject{});   // type 0 ends the list
  if (!background && out.records.size() > 1) out.records.front().type = CVO_SKIPPED;
  return true;
}

void set_outline(Display *d, GC gc, const CvoObject &o) {
  XSetForeground(d, gc, o.line_pixel);
  XSetBackground(d, gc, o.fill_pixel);
  // Styles outside X's ranges would be a protocol error: they draw solid
  // and mitred.
  int style = o.line_style >= LineSolid && o.line_style <= LineDoubleDash ? o.line_style : LineSolid;
  int join = o.join_style >= JoinMiter && o.join_style <= JoinBevel ? o.join_style : JoinMiter;
  XSetLineAttributes(d, gc, u16(o.line_width), style, CapButt, join);
}

void draw_arc_shape(Display *d, Drawable dr, GC gc, const CvoObject &o, long long rx, long long ry) {
  short x = c16(o.x1 - rx), y = c16(o.y1 - ry);
  unsigned w = u16(2 * rx), h = u16(2 * ry);
  if (o.fill) {
    XSetForeground(d, gc, o.fill_pixel);
    XFillArc(d, dr, gc, x, y, w, h, 0, 360 * 64);
  }
  if (o.outline) {
    set_outline(d, gc, o);
    XDrawArc(d, dr, gc, x, y, w, h, 0, 360 * 64);
  }
}

void draw_object(Display *d, Drawable dr, GC gc, const CvoObject &o) {
  auto x1 = static_cast<long long>(o.x1), y1 = static_cast<long long>(o.y1);
  auto x2 = static_cast<long long>(o.x2), y2 = static_cast<long long>(o.y2);
  switch (o.type) {
    case CVO_FILLED_RECT:
      XSetForeground(d, gc, o.fill_pixel);
      XFillRectangle(d, dr, gc, c16(x1), c16(y1), u16(x2), u16(y2));
      break;
    case CVO_RECT:
    case CVO_RECT2: {
      short x = c16(std::min(x1, x2)), y = c16(std::min(y1, y2));
      unsigned w = u16(std::llabs(x2 - x1)), h = u16(std::llabs(y2 - y1));
      if (o.fill) {
        XSetForeground(d, gc, o.fill_pixel);
        XFillRectangle(d, dr, gc, x, y, w, h);
      }
      if (o.outline) {
        set_outline(d, gc, o);
        XDrawRectangle(d, dr, gc, x, y, w, h);
      }
      break;
    }
    case CVO_ELLIPSE:
      draw_arc_shape(d, dr, gc, o, std::llabs(x2 - x1), std::llabs(y2 - y1));
      break;
    case CVO_CIRCLE: {
      long long r = std::max(std::llabs(x2 - x1), std::llabs(y2 - y1));
      draw_arc_shape(d, dr, gc, o, r, r);
      break;
    }
    case CVO_TRIANGLE: {
      XPoint pts[4] = {{c16(o.x1), c16(o.y1)}, {c16(o.vx2), c16(o.vy2)}, {c16(o.vx3), c16(o.vy3)}, {c16(o.x1), c16(o.y1)}};
      if (o.fill) {
        XSetForeground(d, gc, o.fill_pixel);
        XFillPolygon(d, dr, gc, pts, 3, Convex, CoordModeOrigin);
      }
      if (o.outline) {
        set_outline(d, gc, o);
        XDrawLines(d, dr, gc, pts, 4, CoordModeOrigin);
      }
      break;
    }
    case CVO_LINE:
      set_outline(d, gc, o);
      XDrawLine(d, dr, gc, c16(x1), c16(y1), c16(x2), c16(y2));
      break;
    case CVO_PICTURE: {
      if (!o.picture) break;
      CliNodeInfo *info = CLIGetNodeInfo(d);
      XSetForeground(d, gc, info->black_pixel);
      XSetBackground(d, gc, info->white_pixel);
      unsigned w = u16(std::min<long long>(o.picture_width, x2 - x1));
      unsigned h = u16(std::min<long long>(o.picture_height, y2 - y1));
      if (w && h) XCopyArea(d, o.picture, dr, gc, 0, 0, w, h, c16(x1), c16(y1));
      break;
    }
    case CVO_TEXT:
      if (o.font_id) XSetFont(d, gc, o.font_id);
      XSetForeground(d, gc, o.line_pixel);
      XDrawString(d, dr, gc, c16(x1), c16(y1), o.text, static_cast<int>(std::strlen(o.text)));
      break;
    default:
      break;
  }
}

// Turns bytes into the lines a text file shows, one byte at a time.
class LineMaker {
 public:
  // Returns true when `line()` holds a finished line.
  bool feed(unsigned char c) {
    if (done_) {
      line_.clear();
      done_ = false;
    }
    if (c == '\t') {
      line_.append(line_.size() + 6 < TEXT_LINE_MAX ? 6 : 1, ' ');
    } else {
      // Only printable ASCII shows; a carriage return or the newline
      // itself shows as a space.
      line_ += (c >= 0x20 && c <= 0x7e) ? static_cast<char>(c) : ' ';
    }
    if (c == '\n' || line_.size() >= TEXT_LINE_MAX) {
      if (line_.size() > TEXT_LINE_MAX) line_.resize(TEXT_LINE_MAX);
      done_ = true;
    }
    return done_;
  }
  // The unfinished last line at the end of the file, if any.
  bool finish() {
    if (done_) line_.clear();
    done_ = !line_.empty();
    return done_;
  }
  const std::string &line() const { return line_; }

 private:
  std::string line_;
  bool done_ = false;
};

}  // namespace

void rgbs_to_string(int red, int green, int blue, char *text, std::size_t size) {
  if (size) std::snprintf(text, size, "%d,%d,%d", red, green, blue);
}

void CVOdraw_all_objects(Display *display, Drawable drawable, GC gc, const CvoObject *records) {
  for (const CvoObject *o = records; o->type != CVO_END; ++o) draw_object(display, drawable, gc, *o);
}

PixRec *CVOto_bitmap(Display *display, GC gc, const char *path, int background) {
  static PixRec rec;
  Loaded l;
  if (!cvo_read(display, gc, path, background, false, 0, 0, l)) return nullptr;
  if (GPRHEADER.width <= 0 || GPRHEADER.height <= 0 || GPRHEADER.width > 32767 || GPRHEADER.height > 32767) {
    std::snprintf(CVerr, CVERR_SIZE, "\n CVO DISPLAY:\nBad drawing size %d x %d\n  %s\n", GPRHEADER.width,
                  GPRHEADER.height, path);
    CVbeep(0, CVerr);
    return nullptr;
  }
  CliNodeInfo *info = CLIGetNodeInfo(display);
  Pixmap pm = XCreatePixmap(display, info->root, static_cast<unsigned>(GPRHEADER.width),
                            static_cast<unsigned>(GPRHEADER.height), static_cast<unsigned>(info->visual.depth));
  if (!pm) return nullptr;
  // What no object covers is white, not whatever the new pixmap held.
  XSetForeground(display, gc, info->white_pixel);
  XFillRectangle(display, pm, gc, 0, 0, static_cast<unsigned>(GPRHEADER.width),
                 static_cast<unsigned>(GPRHEADER.height));
  CVOdraw_all_objects(display, pm, gc, l.records.data());
  rec = {pm, GPRHEADER.width, GPRHEADER.height};
  return &rec;
}

int CVOdisplay_object_file(Display *display, Window window, Pixmap pixmap, GC gc, const char *path, int background,
                           int x, int y) {
  Loaded l;
  if (!cvo_read(display, gc, path, background, true, x, y, l)) return 0;
  CVOdraw_all_objects(display, window, gc, l.records.data());
  if (pixmap) CVOdraw_all_objects(display, pixmap, gc, l.records.data());
  return 1;
}

std::vector<std::string> DTFsplit_lines(const std::string &bytes) {
  std::vector<std::string> out;
  LineMaker m;
  for (char c : bytes)
    if (m.feed(static_cast<unsigned char>(c))) out.push_back(m.line());
  if (m.finish()) out.push_back(m.line());
  return out;
}

int draw_text_file(Display *display, Drawable drawable, GC gc, Font font, const char *path, int x, int y,
                   int width, int height) {
  int fd = _MOPEN(path, O_RDONLY, 0, "\nError at DrawTextFile open/read : \n");
  if (fd < 0) {
    report_unreadable("\nFILE : ", path);
    return 0;
  }
  if (font) XSetFont(display, gc, font);
  XFontStruct *fs = cv__get_font_struct(display, font);
  int line_height = fs ? fs->ascent + fs->descent : 0;
  long baseline = static_cast<long>(y) + line_height;
  bool limited = width != 0 || height != 0;
  long stop_at = static_cast<long>(y) + height;

  auto draw = [&](const std::string &line) {
    if (limited && baseline >= stop_at) return false;
    int n = static_cast<int>(line.size());
    if (bTransparentFill)
      XDrawString(display, drawable, gc, x, c16(baseline), line.data(), n);
    else
      XDrawImageString(display, drawable, gc, x, c16(baseline), line.data(), n);
    baseline += line_height;
    return true;
  };

  // Blocks of 64 KB; between them the user's escape is served, which ends
  // the drawing where it is.
  LineMaker m;
  bool going = true;
  ssize_t got = 0;
  std::vector<char> chunk(CvBlockReader::BLOCK);
  CvEscapePace pace;
  while (going && (got = _MREAD(fd, chunk.data(), chunk.size())) > 0 && !pace.step(static_cast<std::size_t>(got)))
    for (ssize_t i = 0; going && i < got; ++i)
      if (m.feed(static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)]))) going = draw(m.line());
  if (going && got == 0 && m.finish()) draw(m.line());
  close(fd);
  XFlush(display);
  return got < 0 || pace.escaped ? 0 : 1;
}
