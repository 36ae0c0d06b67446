// Colour reduction and display image of the picture component: colour-map
// order and colour cells, the standard colour cube, smooth resizing and
// dithering, the display picture and the X image. The picture state these
// routines work on is in lib/Pv/pv.h.
#pragma once
#include <X11/Xlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

typedef unsigned char byte;

// ---- state of the colour code (the shared picture state is in pv.h)

// Colour allocation.
extern unsigned long freecols[256];  // pixels obtained, in the order obtained
extern int fc2pcol[256];             // map entry each of them was obtained for
extern int rwthistime;               // the last allocation used read/write cells
extern int directConv[256];          // DirectColor: colormap cell for each channel level
extern int cellgroup[256], curgroup, editColor;  // colour editor (never created here)
extern byte rwpc2pc[256];
extern int cmapInGam;                // the colour editor shares the private colormap

// Standard colour cube, indexed by a 3-3-2 colour index rrrgggbb.
extern byte stdr[256], stdg[256], stdb[256];
extern unsigned long stdcols[256];
extern byte stdrdisp[256], stdgdisp[256], stdbdisp[256];
extern unsigned long stdfreecols[256];
extern byte browR[256], browG[256], browB[256];
extern unsigned long browcols[256];
extern Colormap browCmap;

// Brightness curve of the black-and-white ditherers.
extern byte fsgamcr[256];

// ---- colour-map order and colour cells (pvcolor.cpp)
void SortColormap(byte *pic, int width, int height, int *ncolors, byte *rmap, byte *gmap, byte *bmap,
                  byte *order, byte *trans);
void ColorCompress8(const byte *trans);
void ChangeCmapMode(int mode, int redraw, int freemode);
void AllocColors();
void FreeColors();
int pvAllocColor(Display *display, Colormap cmap, XColor *color);
void pvFreeColors(Display *display, Colormap cmap, unsigned long *pixels, int count, unsigned long planes);
void ApplyEditColor(int nostore);
int topBitIndex(int value);
// The table `directConv` for a DirectColor visual's colormap: the colour of
// cell i of one channel, brought to the channel's scale (an identity ramp for
// a linear colormap). Cleared on other visuals.
void PVfillDirectConv(Display *display, Visual *visual, Colormap cmap);

// The run-time road of the colour and gamma mapping: the colour editor is
// never created here, so nothing but the copies and the dither curve run.
void GenerateFSGamma();
void GammifyColors();
byte *GammifyPic24(byte *pic, int width, int height);
void Init24to8();

// ---- standard colour cube (pvcube.cpp)
int MakeStdCmaps();
void freeStdCmaps();
void orderCubeColors(const byte *r, const byte *g, const byte *b, int count, byte *order);
void MakeBrowCmap();
// The cube's status text (shown on status line 9 at a debug level).
const char *PVcubeStatus();

// ---- 8-bit pixels to RGB (pv24to8.cpp)
// A colour map as one word a colour: red, green, blue and a spare byte, in
// memory order.
struct PvWidenTable {
  std::uint32_t rgb0[256];
};
void PVwidenTable(const byte *rmap, const byte *gmap, const byte *bmap, PvWidenTable *tab);
// n colour-map indices to n red, green, blue triples (exactly 3 n bytes
// written).
void PVwiden8(const byte *in, std::size_t n, const PvWidenTable &tab, byte *out);

// ---- a picture handed over a block of rows at a time (jpeg.cpp)
// Takes 24-bit rows in order: `begin` once with the size, then `rows` with
// each block of `n` rows (3 * width bytes each). False from either ends the
// read, which then fails.
struct PvRowSink {
  virtual bool begin(int width, int height) = 0;
  virtual bool rows(const byte *rgb, int n) = 0;

 protected:
  ~PvRowSink() = default;
};
// A picture whose rows are had one at a time: a loaded picture, or a file
// read in place. `type` is PIC8 (colour-map indices through the maps) or
// PIC24 (red, green, blue triples).
struct PvPicRows {
  int width = 0, height = 0, type = 0;
  byte red[256] = {}, green[256] = {}, blue[256] = {};
  // Row y's pixels (width or 3 * width bytes), valid until the next call;
  // null when the row could not be read.
  virtual const byte *row(int y) = 0;
  // Pixels x .. x + n - 1 of row y as red, green, blue triples (3 n bytes);
  // false when the row could not be read.
  virtual bool rgb(int y, int x, int n, byte *out);

 protected:
  ~PvPicRows() = default;

 private:
  PvWidenTable tab_{};
  bool tabMade_ = false;
};
// The rows of a picture in memory (not copied).
struct PvHeldRows final : PvPicRows {
  PvHeldRows(const byte *pixels, int type, int width, int height, const byte *rmap, const byte *gmap,
             const byte *bmap);
  const byte *row(int y) override;
  const byte *pixels;
};
// A raw PBM, PGM or PPM file of one-byte samples, its rows read in place as
// LoadPBM would give them, a block at a time. open() is false, with nothing
// said, for any other file and for one LoadPBM would refuse, warn about or
// fill up (a short file): those take the ordinary road, which tells why.
class PvPnmRows final : public PvPicRows {
 public:
  PvPnmRows() = default;
  PvPnmRows(const PvPnmRows &) = delete;
  PvPnmRows &operator=(const PvPnmRows &) = delete;
  ~PvPnmRows();
  bool open(const char *path);
  const byte *row(int y) override;
  bool rgb(int y, int x, int n, byte *out) override;

 private:
  bool load(int y);
  bool readAt(long long at, byte *to, std::size_t n);
  std::FILE *fp_ = nullptr;
  int magic_ = 0;               // '4', '5' or '6'
  long long data_ = 0;          // where the first row starts
  std::size_t fileRow_ = 0;     // bytes of a row in the file
  std::size_t pixelRow_ = 0;    // bytes of a row as row() gives it
  bool scaled_ = false;         // a pixmap whose maxval is not 255
  byte scale_[256] = {};
  std::unique_ptr<byte[]> raw_, spread_;
  int first_ = 0, count_ = 0, blockRows_ = 0;
};
// Hands the rectangle x, y, w, h of `src` (which must lie inside it) to
// `sink` in blocks of rows, as 24-bit rows; false when a row could not be
// read or the sink refused.
bool PVrectRows(PvPicRows &src, int x, int y, int w, int h, PvRowSink &sink);

// A JPEG file read as LoadJFIF reads it, its rows handed to `sink` as they
// are decoded, so the whole picture is never held: 1 when every row was
// handed over, 0 when LoadJFIF would fail or the sink refused.
int PVjpegRows24(const char *path, PvRowSink &sink);

// ---- smooth resize and dithering (pvsmooth.cpp)
byte *SmoothResize(byte *pic, int width, int height, int nwidth, int nheight, const byte *rmap,
                   const byte *gmap, const byte *bmap, const byte *rdisp, const byte *gdisp, const byte *bdisp,
                   int ncolors);
byte *Smooth24(byte *pic, int is24, int width, int height, int nwidth, int nheight, const byte *rmap,
               const byte *gmap, const byte *bmap);
byte *DoColorDither(byte *pic24, byte *pic8, int width, int height, const byte *rmap, const byte *gmap,
                    const byte *bmap, const byte *rdisp, const byte *gdisp, const byte *bdisp, int ncolors);
byte *Do332ColorDither(byte *pic24, byte *pic8, int width, int height, const byte *rmap, const byte *gmap,
                       const byte *bmap, const byte *rdisp, const byte *gdisp, const byte *bdisp, int ncolors);
// The error limit of both colour ditherers (e in -255..255).
int PVerrorLimit(int e);
// Brings a dithered colour (red, green, blue with the error it carries) into
// 0..255 before DoColorDither looks it up.
void PVbringIntoRange(int *rgb);

// ---- display picture (pvdisplay.cpp)
void GenerateEpic(int width, int height);
void FreeEpic();
void SetEpicMode();
void GenerateCpic();
void Resize(int width, int height);
void InstallNewPic();
void KillOldPics();
// Selection state, shared with the viewer's selection rectangle (picture
// coordinates); zeroed together. Only the viewer sets it.
struct PvSelection {
  int x, y, w, h;
  int on;
  int type;
  int style, tracking, mask;
};
extern PvSelection pvSel;
void InitSelection();
int HaveSelection();
// The selection rectangle in picture coordinates, as the viewer's selection
// tool leaves it.
void PVsetSelection(int x, int y, int w, int h);
int GetSelType();
void GetSelRCoords(int *x, int *y, int *w, int *h);
void CropRect2Rect(int *x, int *y, int *w, int *h, int bx, int by, int bw, int bh);

// ---- X image (pvximage.cpp)
void CreateXImage();
XImage *Pic8ToXImage(byte *pic, unsigned int width, unsigned int height, unsigned long *ltab, byte *rmap,
                     byte *gmap, byte *bmap);
XImage *Pic24ToXImage(byte *pic, unsigned int width, unsigned int height);
byte *FSDither(byte *pic, int type, int width, int height, byte *rmap, byte *gmap, byte *bmap, int bval, int wval);
void floydDitherize1(XImage *image, byte *pic, int type, int width, int height, byte *rmap, byte *gmap,
                     byte *bmap);
void DrawEpic();

// The packers behind the builders. Each fills the data of an image whose
// fields (depth, bits_per_pixel, bytes_per_line, byte_order,
// bitmap_bit_order, width, height) are set and whose data holds
// bytes_per_line x height bytes; they read nothing else of it, so any pixel
// format can be packed without a server that offers it.
//   PVpackIndexed: one pixel value per picture byte through `ltab`
//     (256 entries). `depth` chooses the case of the depth table; `for24`
//     selects the 24-bit builder's rules for depths 6 and 8.
//   PVpackMasks: 24-bit pixels through the visual's channel masks; `dconv`
//     is the DirectColor table (null on TrueColor) and `entries` the
//     visual's colormap size.
// Both return 0, or the message the builder reports (and pack nothing).
const char *PVpackIndexed(XImage *image, const byte *pic, const unsigned long *ltab, int for24);
const char *PVpackMasks(XImage *image, const byte *pic24, unsigned long rmask, unsigned long gmask,
                        unsigned long bmask, const int *dconv, int entries);
