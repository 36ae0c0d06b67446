// The colour editor's whole settings as records: the five presets, the
// ring of 32 undo slots, the presets' X resources and the settings as
// resource text for the cut buffer; and the bookkeeping between the six hue
// ranges and the "From" and "To" dials.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/viewer/pvcedit.h"

// The live settings sit in the dials, the curve graphs and hueRanges. save_gam_state copies them
// into a ColorEditState, and load_gam_state writes such a record back. The undo ring, the presets
// and the cut buffer text all work on these records rather than on the controls. PVresetUndoRing
// has to run first, so that slot 0 holds a real state for the first undo to return to.
ColorEditState gamPresets[5];
int gamStartPreset;

namespace {

// The states from undoOldest forward to undoNewest, wrapping at the end, are valid, and undoCur
// lies within that span. Equal positions mean there is nothing to undo or redo in that direction.
ColorEditState undoRing[PV_UNDO_SLOTS];
int undoCur, undoOldest, undoNewest;
bool undoLoading;  // recording suppressed while a slot is loaded
int selectedFallback;  // the selected range while no radio group exists

CurveGraph *grafs[4] = {&intGraf, &rGraf, &gGraf, &bGraf};
const char *const grafKeys[4] = {"igraf", "rgraf", "ggraf", "bgraf"};

// Any answer outside 0 to 5 becomes 0, so callers can index hueRanges without a check of their
// own.
int selectedRange() {
  const int n = hueRadio ? RBWhich(hueRadio) : selectedFallback;
  return n >= 0 && n < 6 ? n : 0;
}

void selectRange(int n) {
  if (hueRadio) RBSelect(hueRadio, n);
  selectedFallback = n;
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

void undoButtons() {
  BTSetActive(&gbut[G_BUNDO], undoCur != undoOldest);
  BTSetActive(&gbut[G_BREDO], undoCur != undoNewest);
}

// Sets a dial's values, redrawing it in full only when they change.
void setDial(HueDial *hd, int st, int en, int ccw) {
  if (hd->stval == st && hd->enval == en && hd->ccw == ccw) return;
  hd->stval = st;
  hd->enval = en;
  hd->ccw = ccw;
  hue_dial_draw(hd, HD_ALL);
}

}  // namespace

// Six ranges of 60 degrees centred on multiples of 60: range 0 runs from 330 to 30, range 1 from
// 30 to 90, range 5 from 270 to 330. Source and destination are equal. Neither the dials nor the
// hue table are refreshed here.
void reset_hue_ranges() {
  for (int i = 0; i < 6; ++i) {
    const int st = (60 * i + 330) % 360, en = (60 * i + 390) % 360;
    hueRanges[i] = {st, en, 0, st, en, 0};
  }
}

void load_hue_range() {
  const HueRange &r = hueRanges[selectedRange()];
  srcHD.stval = r.src_st, srcHD.enval = r.src_en, srcHD.ccw = r.src_ccw;
  dstHD.stval = r.dst_st, dstHD.enval = r.dst_en, dstHD.ccw = r.dst_ccw;
  hue_dial_draw(&srcHD, HD_ALL);
  hue_dial_draw(&dstHD, HD_ALL);
}

// Writes to whichever range is selected at the time of the call, so the dials must be stored
// before the selection moves on.
void store_hue_range() {
  HueRange &r = hueRanges[selectedRange()];
  r = {srcHD.stval, srcHD.enval, srcHD.ccw, dstHD.stval, dstHD.enval, dstHD.ccw};
}

void save_gam_state(ColorEditState *s) {
  // Taken from hueRanges, not from the two dials: a dial change enters a saved state only after
  // store_hue_range.
  memcpy(s->hueRanges, hueRanges, sizeof s->hueRanges);
  s->selected = selectedRange();
  s->white = {whtHDial.stval, whtHDial.satval, whtHDial.enabCB.val};
  s->satval = satDial.val;
  for (int i = 0; i < 4; ++i) GetGrafState(grafs[i], &s->graf[i]);
}

void load_gam_state(const ColorEditState *s) {
  bool changed = false;
  // The selection goes first because the dials are filled below from the range that is selected by
  // then.
  if (s->selected != selectedRange()) {
    selectRange(s->selected);
    changed = true;
  }
  if (memcmp(s->hueRanges, hueRanges, sizeof hueRanges) != 0) {
    memcpy(hueRanges, s->hueRanges, sizeof hueRanges);
    build_hue_table();
    const HueRange &r = hueRanges[selectedRange()];
    setDial(&srcHD, r.src_st, r.src_en, r.src_ccw);
    setDial(&dstHD, r.dst_st, r.dst_en, r.dst_ccw);
    changed = true;
  }
  if (s->white.hue != whtHDial.stval || s->white.sat != whtHDial.satval || s->white.enabled != whtHDial.enabCB.val) {
    whtHDial.stval = s->white.hue;
    whtHDial.satval = s->white.sat;
    whtHDial.enabCB.val = s->white.enabled;
    whtHD = s->white;
    CBRedraw(&whtHDial.enabCB);
    hue_dial_draw(&whtHDial, HD_ALL);
    changed = true;
  }
  if (s->satval != satDial.val) {
    DSetVal(&satDial, s->satval);
    // Read back from the dial, so satAdjust follows the value the dial really took.
    satAdjust = satDial.val;
    changed = true;
  }
  for (int i = 0; i < 4; ++i)
    if (SetGrafState(grafs[i], &s->graf[i])) changed = true;
  // One call covers all the parts that changed, and a record equal to the live settings causes
  // none. During undo and redo undoLoading is set, so a push reached from here records nothing.
  if (changed) gam_changed();
}

void PVresetUndoRing() {
  undoCur = undoOldest = undoNewest = 0;
  save_gam_state(&undoRing[0]);
  undoButtons();
}

void PVundoPositions(int *cur, int *oldest, int *newest) {
  *cur = undoCur;
  *oldest = undoOldest;
  *newest = undoNewest;
}

void push_gam_undo() {
  if (undoLoading) return;
  undoCur = (undoCur + 1) % PV_UNDO_SLOTS;
  save_gam_state(&undoRing[undoCur]);
  // Recording after an undo makes this slot the newest, which drops the states that could have
  // been redone.
  undoNewest = undoCur;
  // A full ring gives up its oldest state. With 32 slots, oldest 0 and current 31, the new state
  // goes into slot 0 and oldest becomes 1, leaving 31 steps back.
  if (undoCur == undoOldest) undoOldest = (undoOldest + 1) % PV_UNDO_SLOTS;
  BTSetActive(&gbut[G_BUNDO], 1);
  BTSetActive(&gbut[G_BREDO], 0);
}

void gam_undo() {
  if (undoCur == undoOldest) return;
  // Adding PV_UNDO_SLOTS - 1 steps back without going negative: from slot 0 it gives 31 % 32 = 31.
  undoCur = (undoCur + PV_UNDO_SLOTS - 1) % PV_UNDO_SLOTS;
  undoLoading = true;
  load_gam_state(&undoRing[undoCur]);
  undoLoading = false;
  undoButtons();
}

void gam_redo() {
  if (undoCur == undoNewest) return;
  undoCur = (undoCur + 1) % PV_UNDO_SLOTS;
  undoLoading = true;
  load_gam_state(&undoRing[undoCur]);
  undoLoading = false;
  undoButtons();
}

// Returns 1 once a value is stored. An unknown key or a malformed value returns 0 and leaves the
// record as it was.
int PVparseGamResource(ColorEditState *s, const char *key, const char *value) {
  if (!key || !value) return 0;
  int n = 0;
  if (sscanf(key, "huemap%d", &n) == 1 && n >= 1 && n <= 6) {
    std::string low(value);
    // Lower case lets the "CW" and "CCW" that PVgamResourceText writes be read back. The cast
    // matters because tolower is undefined for negative char values.
    for (char &c : low) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    int a, b, c, d;
    char d1[32], d2[32];
    if (sscanf(low.c_str(), "%d %d %31s %d %d %31s", &a, &b, d1, &c, &d, d2) != 6) return 0;
    s->hueRanges[n - 1] = {clampi(a, 0, 359), clampi(b, 0, 359), strcmp(d1, "ccw") == 0,
                           clampi(c, 0, 359), clampi(d, 0, 359), strcmp(d2, "ccw") == 0};
    return 1;
  }
  if (strcmp(key, "whtmap") == 0) {
    int h, sat, en;
    if (sscanf(value, "%d %d %d", &h, &sat, &en) != 3) return 0;
    s->white = {clampi(h, 0, 359), clampi(sat, 0, 100), en};
    return 1;
  }
  if (strcmp(key, "satval") == 0) {
    int v;
    if (sscanf(value, "%d", &v) != 1) return 0;
    s->satval = clampi(v, -100, 100);
    return 1;
  }
  for (int i = 0; i < 4; ++i) {
    if (strcmp(key, grafKeys[i]) != 0) continue;
    // Parsed into a copy, so a bad string can't leave a half-changed curve behind.
    CurveGraphState gs = s->graf[i];
    if (Str2Graf(&gs, value) != 0) return 0;  // 0 when it parsed
    s->graf[i] = gs;
    return 1;
  }
  return 0;
}

void read_gam_resources() {
  static const struct {
    const char *name;
    int *flag;
  } flags[] = {{"autoApply", &autoApply}, {"dragApply", &dragApply}, {"displayMods", &displayMods},
               {"autoReset", &autoReset}};
  for (const auto &f : flags)
    if (rd_flag(f.name)) *f.flag = def_int;
  savedAutoApply = autoApply;

  for (int p = 0; p < 5; ++p) {
    char preset[16];
    if (p == 0) snprintf(preset, sizeof preset, "default");
    else snprintf(preset, sizeof preset, "preset%d", p);
    // Starts from the preset's present values, which remain for each resource that is absent or
    // can't be parsed.
    ColorEditState s = gamPresets[p];
    struct Item {
      std::string key;
      const char *cls;
    };
    // Exactly filled: six hue maps, whtmap, satval and four curves. Another key needs a larger
    // array.
    Item items[12];
    int n = 0;
    for (int r = 1; r <= 6; ++r) items[n++] = {"huemap" + std::to_string(r), "Setting.Huemap"};
    items[n++] = {"whtmap", "Setting.Whtmap"};
    items[n++] = {"satval", "Setting.Satval"};
    for (const char *g : grafKeys) items[n++] = {g, "Setting.Graf"};
    for (int k = 0; k < n; ++k) {
      const Item &it = items[k];
      const std::string full = std::string(preset) + "." + it.key;
      if (!rd_str_cl(full.c_str(), it.cls, 0)) continue;
      if (DEBUG) fprintf(stderr, "parseResource 'pv.%s: %s'\n", full.c_str(), def_str);
      if (!PVparseGamResource(&s, it.key.c_str(), def_str))
        fprintf(stderr, "%s: unable to parse resource 'pv.%s: %s'\n", cmd ? cmd : "", full.c_str(), def_str);
    }
    gamPresets[p] = s;
  }
}

// The name is "pv.default" whichever state is passed in. Text longer than size - 1 characters is
// cut off, still ending in a null.
void PVgamResourceText(const ColorEditState *s, char *out, int size) {
  const char *pre = "pv.default";
  std::string text;
  char line[PV_GRAF_STRLEN + 128];
  for (int i = 0; i < 6; ++i) {
    const HueRange &r = s->hueRanges[i];
    snprintf(line, sizeof line, "%s.huemap%d: %3d %3d %3s %3d %3d %3s\n", pre, i + 1, r.src_st, r.src_en,
             r.src_ccw ? "CCW" : "CW", r.dst_st, r.dst_en, r.dst_ccw ? "CCW" : "CW");
    text += line;
  }
  snprintf(line, sizeof line, "%s.whtmap:  %d %d %d\n", pre, s->white.hue, s->white.sat, s->white.enabled);
  text += line;
  snprintf(line, sizeof line, "%s.satval:  %d\n", pre, s->satval);
  text += line;
  for (int i = 0; i < 4; ++i) {
    char curve[PV_GRAF_STRLEN];
    Graf2Str(&s->graf[i], curve);
    char key[64];
    snprintf(key, sizeof key, "%s.%s", pre, grafKeys[i]);
    snprintf(line, sizeof line, "%s: %s\n", key, curve);
    text += line;
  }
  snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

void cut_gam_resources() {
  ColorEditState s;
  save_gam_state(&s);
  char text[2048];
  PVgamResourceText(&s, text, sizeof text);
  NewCutBuffer(text);
}
