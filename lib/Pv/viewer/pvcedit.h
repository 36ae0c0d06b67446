// The viewer's colour editor: its hue dials, its presets and undo ring, and
// the window that edits the colour map cell by cell and the colour-editing
// state (curves, hue ranges, white remap, saturation).
#pragma once
#include <X11/Xlib.h>

#include "lib/Pv/image/pvtools.h"
#include "lib/Pv/viewer/pvviewer.h"

// ---- hue dial (pvhuedial.cpp)

struct HueDial {
  Window win;
  int x, y;      // centre
  int range;     // 1 a range dial, 0 a single hue
  int stval, enval, ccw;
  const char *str;
  unsigned long fg, bg;
  int satval;
  ViewerButton hdbutt[5];
  CheckBox enabCB;
  void (*drawobj)();
};

// Part flags of hue_dial_draw.
enum {
  HD_CLEAR = 1, HD_FRAME = 2, HD_HANDS = 4, HD_DIR = 8, HD_VALS = 16, HD_TITLE = 32, HD_CLHNDS = 64,
  HD_BUTTS = 128, HD_ALL = 191
};

void hue_dial_init(HueDial *hd, Window win, int x, int y, int range, int st, int en, int ccw, const char *str,
                   unsigned long fg, unsigned long bg);
void hue_dial_draw(HueDial *hd, int what);
int hue_dial_click(HueDial *hd, int x, int y);
int hue_dial_track(HueDial *hd, int x, int y);
int point_to_hue(const HueDial *hd, int x, int y);
// One step of arrow button n (0..3) of the dial, as a press repeats it;
// 0 when the step was refused.
int PVhueDialStep(HueDial *hd, int n);
// The length of a range dial's arc in degrees (start to end along its way).
int PVhueArcLength(int st, int en, int ccw);
// The degree sign the hue read-outs use: the font's own (Latin-1 0xB0) when
// it has that glyph, else the text "deg".
const char *PVdegreeSign(const XFontStruct *fs);

// ---- presets and undo ring (pvcpreset.cpp)

struct ColorEditState {
  HueRange hueRanges[6];
  int selected;  // 0..5
  WhiteRemap white;
  int satval;
  CurveGraphState graf[4];  // intensity, red, green, blue
};

constexpr int PV_UNDO_SLOTS = 32;
extern ColorEditState gamPresets[5];  // "default", 1..4
extern int gamStartPreset;

void save_gam_state(ColorEditState *s);
void load_gam_state(const ColorEditState *s);
void push_gam_undo();
void gam_undo();
void gam_redo();
void read_gam_resources();
void cut_gam_resources();
void reset_hue_ranges();
void load_hue_range();
void store_hue_range();
// Empties the ring and saves the current state in slot 0.
void PVresetUndoRing();
// Positions of the ring: current, oldest, newest.
void PVundoPositions(int *cur, int *oldest, int *newest);
// The resource text of a state as "CutRes" builds it (out holds 2048 bytes).
void PVgamResourceText(const ColorEditState *s, char *out, int size);
// One preset resource value parsed into a state: `key` is the part after
// the preset name ("huemap3", "whtmap", "satval", "igraf"...). 1 when it
// parsed.
int PVparseGamResource(ColorEditState *s, const char *key, const char *value);

// ---- the window (pvcedit.cpp)

extern int editColor, hsvmode, autoApply, dragApply, autoReset, savedAutoApply;
extern int cellgroup[256], curgroup, maxgroup;
extern HueDial srcHD, dstHD, whtHDial;
extern Dial satDial, rhDial, gsDial, bvDial;
extern RBUTT *hueRadio;
extern CheckBox enabCB;
extern CheckBox dispModsCB, autoApplyCB, dragApplyCB, autoResetCB;

enum {
  G_BAPPLY, G_BNOGAM, G_BRESET, G_BCLOSE, G_BUP_BR, G_BDN_BR, G_BUP_SC, G_BDN_SC, G_B1, G_B2, G_B3, G_B4,
  G_BSET, G_BUNDO, G_BREDO, G_BCOLREV, G_BRNDCOL, G_BHSVRGB, G_BCOLUNDO, G_BRV, G_BMONO, G_BMAXCONT, G_BGETRES,
  G_BHISTEQ, G_NBUTTS
};

void CreateGam(const char *geom, double gam, double rgam, double ggam, double bgam, int preset);
void GamBox(int vis);
int GamCheckEvent(XEvent *ev);
void NewCMap();
void RedrawCMap();
void ChangeEC(int i);
void ApplyECctrls();
void GamSetAutoApply(int val);
void gam_changed();
void apply_gamma(int flag);
// Runs command button n as its release over it would.
void PVgamCommand(int n);
// Smearing between entry `p` and the edit entry (button 2 on the grid).
void PVgamSmear(int p);
// The grid entry under (x, y) of the colour-map panel, or -1.
int PVgamCellAt(int x, int y);
