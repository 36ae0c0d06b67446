// The picture component's colour and geometry tools: curve graphs and
// splines, colour and gamma mapping, 24-to-8-bit reduction, crop and zoom,
// rotate and flip, padding and the root-window picture. The viewer calls
// them; the presentation program's load reaches only the dither curve, the
// copying path of the colour mapping and the empty reduction set-up (their
// declarations are in pvconv.h).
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

// ---- crop, zoom and auto-crop (pvcrop.cpp)

void DoCrop(int x, int y, int w, int h);
void CropRedisplay(int x, int y, int w, int h, int keepSize);
int Crop();
int UnCrop();
void AutoCrop();
int DoAutoCrop();
// The crop rectangle DoCrop makes of x, y, w, h on a pw x ph picture: the
// corner brought inside, the size to at least 1 x 1 and into the picture.
void PVclampCrop(int pw, int ph, int *x, int *y, int *w, int *h);
// Where DoAutoCrop would cut `src`: 1 with the rectangle kept, 0 when
// nothing is cut, -1 when a row could not be read.
int PVautoCropBounds(PvPicRows &src, int *x, int *y, int *w, int *h);
void DoZoom(int x, int y, int button, XEvent *event);
// Set by a tool that works on the loaded picture after the load: the X image
// construction then keeps the loaded, cropped and display pictures instead of
// releasing them, and owns the X images it builds.
extern int pvKeepPics;

// ---- rotate, flip, 8/24-bit switch, sub-pictures (pvrotate.cpp)

void RotatePic(byte *pic, int type, int *wp, int *hp, int dir);
void DoRotate(int dir);
void Rotate(int dir);
void FlipPic(byte *pic, int w, int h, int axis);
void Flip(int axis);
void FlipSelection(int axis);
void Set824Menus(int mode);
void Change824Mode(int mode);
void InvertPic24(byte *pic, int w, int h);
byte *PVGetSubImage(const byte *pic, int type, int w, int h, int x, int y, int sw, int sh);
// conv24MB rows.
constexpr int PV_CONV24_8BIT = 0, PV_CONV24_24BIT = 1;
// dispMB rows dimmed by the 8/24-bit switch.
constexpr int PV_DISP_NORMCOLORS = 6, PV_DISP_PERFCOLORS = 7, PV_DISP_OWNCMAP = 8;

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

// ---- root-window picture (pvroot.cpp)

enum {
  RM_TILE, RM_INTEGER, RM_MIRROR, RM_IMIRROR, RM_CENTILE, RM_CENTER, RM_CWARP, RM_CBRICK,
  RM_ECENTER, RM_ECMIRR, RM_MAX = RM_ECMIRR
};
void MakeRootPic();
void ClearRoot();
void ResetRootBackground();
void SaveRootInfo();
void KillOldRootInfo();
extern int xerrcode;

// ---- the viewer's routines the tools call (the viewer's own header has the rest)
constexpr int PV_NBUTTS = 25;
constexpr int BUT_UNCROP = 20;
extern ViewerButton but[PV_NBUTTS];
extern int dispMode;
void BTSetActive(ViewerButton *bp, int active);
void EnableSelection(int on);
void WCrop(int w, int h, int dx, int dy);
void WUnCrop();
void WRotate();
void SetDirSaveMode(int group, int mode);
void CoordE2P(int ex, int ey, int *px, int *py);
void CoordP2E(int px, int py, int *ex, int *ey);
// Releases the X image when the tools own it (pvKeepPics); clears it.
void PVdropImage();
