// The picture component's colour and geometry tools: curve graphs and
// splines, colour and gamma mapping, 24-to-8-bit reduction, crop bounds,
// rotation and mirroring of a buffer, and padding. The viewer and the
// command-line tool call them; the presentation program's load reaches only
// the dither curve, the copying path of the colour mapping and the empty
// reduction set-up (their declarations are in pvconv.h). The viewer's own
// commands on the shown picture are declared in viewer/pvviewer.h.
#pragma once
#include <X11/Xlib.h>

#include "lib/Pv/pv.h"
#include "lib/Pv/image/pvconv.h"

// ---- curve graphs and splines (pvgraf.cpp)

constexpr int PV_GRAF_MAXHANDS = 16;
constexpr int PV_GRAF_WIDE = 128;  // the curve area, square

struct GrafPoint {
  short x, y;
};

// The graph's push buttons, in the order of CurveGraph::but.
enum { GRAF_SPLINE, GRAF_LINE, GRAF_ADD, GRAF_DEL, GRAF_RESET, GRAF_GAMMA, GRAF_NBUTTS };

struct CurveGraph {
  Window win, gwin;  // frame (title, buttons) and the curve area
  int spline;        // 1 spline, 0 straight lines
  int entergamma;    // 0 none, -1 prompt shown and nothing typed, 1 typing
  int gammamode;     // 1 when the function is the gamma curve
  double gamma;      // -1000..1000
  int nhands;        // 2..16
  GrafPoint hands[PV_GRAF_MAXHANDS];
  unsigned char func[256];
  ViewerButton but[GRAF_NBUTTS];
  unsigned long fg, bg;
  const char *str;   // title
  char gvstr[9];     // the gamma text being typed
  void (*drawobj)();  // called while a handle is dragged
};

struct CurveGraphState {
  int spline, entergamma, gammamode;
  double gamma;
  int nhands;
  GrafPoint hands[PV_GRAF_MAXHANDS];
  char gvstr[9];
};

void InitSpline(const int *x, const int *y, int n, double *y2);
double EvalSpline(const int *x, const int *y, const double *y2, int n, double val);
void InitGraf(CurveGraph *gp);
void CreateGraf(CurveGraph *gp, Window parent, int x, int y, unsigned long fg, unsigned long bg, const char *title);
void GenerateGrafFunc(CurveGraph *gp, int redraw);
void GetGrafState(const CurveGraph *gp, CurveGraphState *gs);
int SetGrafState(CurveGraph *gp, const CurveGraphState *gs);
// out holds at least PV_GRAF_STRLEN bytes.
constexpr int PV_GRAF_STRLEN = 256;
void Graf2Str(const CurveGraphState *gs, char *out);
int Str2Graf(CurveGraphState *gs, const char *text);
void RedrawGraf(CurveGraph *gp, int contents);
int ClickGraf(CurveGraph *gp, Window clickwin, int x, int y);
int GrafKey(CurveGraph *gp, const char *text);
// Places the graph's frame and curve area on a window of the caller's (a
// test or the colour editor): the frame at (x, y) inside `parent`.
void PVgrafAttach(CurveGraph *gp, Window parent, int x, int y, unsigned long fg, unsigned long bg,
                  const char *title);
void PVgrafDetach(CurveGraph *gp);

// ---- colour and gamma mapping (pvgamma.cpp)

struct HueRange {
  int src_st, src_en, src_ccw;
  int dst_st, dst_en, dst_ccw;
};
struct WhiteRemap {
  int hue, sat, enabled;
};

// The colour-editing state; all zero until a colour editor sets it up.
extern CurveGraph intGraf, rGraf, gGraf, bGraf;
extern int hueRemap[360];
extern HueRange hueRanges[6];
extern WhiteRemap whtHD;
extern int satAdjust;
extern int displayMods;
extern int hsvModCount;

void Gammify1(int i);
void rgb2hsv(int r, int g, int b, double *h, double *s, double *v);
void hsv2rgb(double h, double s, double v, int *r, int *g, int *b);
void DoNorm();
void DoHistEq();
void count_hsv_mods();
void build_hue_table();
void build_histeq_curve(int *curve, int *low, int *high);
void gamma_trace(const char *text);
// The reset shapes of the editor's state: identity curves, the six hue
// sectors mapped onto themselves, the hue table, no white remap.
void PVresetColorState();

// ---- 24-to-8-bit reduction (pv24to8.cpp)

byte *Conv24to8(byte *pic24, int w, int h, int nc, byte *rm, byte *gm, byte *bm);
byte *Conv8to24(byte *pic8, int w, int h, const byte *rmap, const byte *gmap, const byte *bmap);
int quick_check(const byte *pic24, int w, int h, byte *pic8, byte *rmap, byte *gmap, byte *bmap, int maxcol);
int quick_quant(const byte *pic24, int w, int h, byte *pic8, byte *rmap, byte *gmap, byte *bmap);
int best_quant(const byte *pic24, int w, int h, byte *pic8, byte *rmap, byte *gmap, byte *bmap, int descols);
int slow_quant(const byte *pic24, int w, int h, byte *pic8, byte *rmap, byte *gmap, byte *bmap, int descols);
// How many times the reduction entry ran in this process (a load must not).
extern long pvConv24to8Calls;

// ---- crop bounds (pvcrop.cpp)

// The crop rectangle DoCrop makes of x, y, w, h on a pw x ph picture: the
// corner brought inside, the size to at least 1 x 1 and into the picture.
void PVclampCrop(int pw, int ph, int *x, int *y, int *w, int *h);
// Where DoAutoCrop would cut `src`: 1 with the rectangle kept, 0 when
// nothing is cut, -1 when a row could not be read.
int PVautoCropBounds(PvPicRows &src, int *x, int *y, int *w, int *h);
// The display size of a w x h picture within maxWIDE x maxHIGH: w x h when
// it fits, else scaled down by the larger ratio and rounded.
void fit_max(int w, int h, int *ew, int *eh);
// Set by a tool that works on the loaded picture after the load: the X image
// construction then keeps the loaded, cropped and display pictures instead of
// releasing them, and owns the X images it builds.
extern int pvKeepPics;
// Releases the X image when the tools own it (pvKeepPics); clears it.
void PVdropImage();

// ---- rotation, mirroring, inversion, sub-pictures (pvrotate.cpp)

void RotatePic(byte *pic, int type, int *wp, int *hp, int dir);
// Mirrors a picture of the current kind (picType): axis 0 left to right,
// else top to bottom.
void FlipPic(byte *pic, int w, int h, int axis);
void InvertPic24(byte *pic, int w, int h);
byte *PVGetSubImage(const byte *pic, int type, int w, int h, int x, int y, int sw, int sh);

// ---- padding (pvpad.cpp)

enum { PAD_SOLID, PAD_GEN, PAD_LOAD };
int DoPad(int method, const char *text, int w, int h, int opacity, int mode);
int LoadPad(PictureInfo *pinfo, char *fname);
int PadSolid(const char *text, int w, int h, int opacity, int mode);
int PadGenerated(const char *text, int w, int h, int opacity, int mode);
int PadImage(const char *text, int w, int h, int opacity, int mode);
int PadPaste(byte *pic24, int w, int h, int opacity, int mode);
int PadReadImage(const char *path, PictureInfo *pinfo);
// The solid pad of `src` made a block of rows at a time and handed to
// `sink`, never holding the canvas: what DoPad with PAD_SOLID and LoadPad
// give. 1 when done; 0 when refused or failed (told, as DoPad tells it);
// -1, with nothing said or handed on, for an 8-bit picture whose pad has
// more colours than the reduction keeps: DoPad makes that one.
int PVpadSolidRows(PvPicRows &src, const char *text, int w, int h, int opacity, int mode, PvRowSink &sink);
// Reads a colour text of the pad's solid method ("r,g,b", "r g b", "0xRRGGBB"
// or a colour name); 1 with the colour, 0 when it is not one.
int PVparsePadColor(const char *text, int *r, int *g, int *b);
// The background generator the pad runs (a program path; the project's own
// generator by default).
extern char padGenerator[PV_MAXPATHLEN];
extern char fullfname[PV_MAXPATHLEN];

// ---- the viewer's routines image/ and formats/ still call
// Defined in viewer/; they stay here until their callers reach the viewer
// another way: AlgUndoAll (pvalg.cpp) sets the 8/24-bit menus, DrawEpic
// (pvximage.cpp) draws on the root window in a root mode and the save of a
// selection at display size (formats/pvsave.cpp) maps it to the display.
void Set824Menus(int mode);
void MakeRootPic();
void CoordP2E(int px, int py, int *ex, int *ey);
