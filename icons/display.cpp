// The display icon.
#include "icons/display.h"

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/escape.h"
#include "core/globals.h"
#include "core/param.h"
#include "core/report.h"
#include "core/search.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/areas.h"
#include "icons/cvofile.h"
#include "icons/runwin.h"
#include "icons/areas.h"
#include "icons/vartrans.h"
#include "lib/colorcell.h"
#include "lib/cvfile.h"
#include "lib/display.h"
#include "lib/pathfile.h"
#include "lib/words.h"
#include "smo/objlist.h"
#include "smo/page.h"
#include "smo/smo.h"
#include "text/smarttext.h"
#include "zoetra/effect.h"
#include "zoetra/scaler.h"
#include "zoetra/zoetra.h"

namespace {

// Mode words of slot 3 with which the icon shows nothing.
constexpr int NO_SHOW_VERBS[] = {148, 176, 180, 218};

// Report codes: the file is missing; the picture cannot be shown.
constexpr int ERR_NO_FILE = 22009, ERR_NO_PICTURE = 22011;

// The page scaling resolution is kept within what the scaler's 32-bit
// arithmetic and 16-bit results allow.
constexpr int SCALER_MIN = 200, SCALER_MAX = 2000;

RunWindow *current_window() {
  RunWindow *rw = RUNcurrent_window();
  return (rw && rw->display && rw->gc) ? rw : nullptr;
}

IcoHandle stop_run() {
  meta_v |= META_STOP;
  return ICO_NONE;
}

bool file_exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool is_word_slot(const IcoSlot &s) { return !(s.id & SLOT_ID_VAR) && s.id <= SLOT_ID_MAXWORD; }

// A copy of a text with its variable references replaced by their values.
std::string translated(const char *text) {
  std::string out = text ? text : "";
  if (char *t = VARTranslateBuf(out.c_str(), 0)) {
    out = t;
    std::free(t);
  }
  return out;
}

void lower(std::string &s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

void cut_trailing_blanks(std::string &text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
}

bool plain_mode(const char *mode, const char *word) { return strcasecmp(mode, word) == 0; }

int path_kind(int kind) {
  switch (kind) {
    case DISPLAY_ANIMATION: return PK_ANIMATE;
    case DISPLAY_TEXT_PAGE: return PK_TEXT;
    default: return PK_GRAPHIC;
  }
}

}  // namespace

void RUNparse_effects(const char *text, char *effect, char *direction, char *speed) {
  char *out[3] = {effect, direction, speed};
  for (char *o : out) std::snprintf(o, EFFECT_WORD_SIZE, "NONE");
  if (!text) return;
  const char *p = text;
  for (char *o : out) {
    const char *comma = std::strchr(p, ',');
    std::size_t n = comma ? static_cast<std::size_t>(comma - p) : std::strlen(p);
    int len = static_cast<int>(std::min<std::size_t>(n, EFFECT_WORD_SIZE - 1));
    if (len > 0) std::snprintf(o, EFFECT_WORD_SIZE, "%.*s", len, p);
    if (!comma) break;
    p = comma + 1;
  }
}

void display_pixmap(const char *mode, PixRec *picture, int x, int y) {
  RunWindow *rw = current_window();
  if (!picture) return;
  if (rw && picture->pixmap) {
    Display *d = rw->display;
    unsigned w = static_cast<unsigned>(picture->width), h = static_cast<unsigned>(picture->height);
    if (!*mode || plain_mode(mode, "REPLACE")) {
      if (rw->pixmap) XCopyArea(d, picture->pixmap, rw->pixmap, rw->gc, 0, 0, w, h, x, y);
      XCopyArea(d, picture->pixmap, rw->window, rw->gc, 0, 0, w, h, x, y);
    } else if (plain_mode(mode, "DIRECT")) {
      XCopyArea(d, picture->pixmap, rw->window, rw->gc, 0, 0, w, h, x, y);
    } else {
      char effect[EFFECT_WORD_SIZE], direction[EFFECT_WORD_SIZE], speed[EFFECT_WORD_SIZE];
      RUNparse_effects(mode, effect, direction, speed);
      EffectSpec spec{};
      translate_effects(effect, direction, nullptr, speed, &spec);
      spec.source = picture->pixmap;
      spec.src_x = spec.src_y = 0;
      spec.target = rw->window;
      spec.target2 = rw->pixmap;
      spec.dst_x = static_cast<std::int16_t>(x);
      spec.dst_y = static_cast<std::int16_t>(y);
      spec.width = static_cast<std::uint16_t>(w);
      spec.height = static_cast<std::uint16_t>(h);
      spec.fill = 0;
      XSynchronize(d, True);
      do_effect(d, rw->gc, &USER_ESCAPE, &spec);
      XSynchronize(d, False);
    }
  }
  if (rw) CVFreePixRec(rw->display, picture);
}

int display_drawn_objects(const char *path, const char *mode, int x, int y) {
  RunWindow *rw = current_window();
  if (!rw) return 0;
  if (plain_mode(mode, "cv-meta overlay") || std::strstr(mode, "overlay")) {
    CVOdisplay_object_file(rw->display, rw->window, rw->pixmap, rw->gc, path, 0, x, y);
    return 1;
  }
  if (!*mode || plain_mode(mode, "DIRECT") || plain_mode(mode, "REPLACE")) {
    CVOdisplay_object_file(rw->display, rw->window, rw->pixmap, rw->gc, path, 1, x, y);
    return 1;
  }
  PixRec *picture = CVOto_bitmap(rw->display, rw->gc, path, 1);
  if (!picture) return 0;
  display_pixmap(mode, picture, x, y);
  return 1;
}

int is_page_file(const char *path) {
  if (!path) return 0;
  // A page file opens for reading as a container file without a password,
  // or is a page file of the 5.0 format.
  CvFile *file = nullptr;
  if (!cvNewFileObject(&file)) return 0;
  const int opens = cvFileOpen(file, path, CV_MODE_READ | CV_MODE_PROTECT, nullptr, nullptr);
  cvDeleteFileObject(file);
  return opens || SMOFileIs50(path) ? 1 : 0;
}

void set_static_areas() {
  RunWindow *rw = current_window();
  if (!rw) return;
  char *text = nullptr;
  int n = SMOdoDaStaticAreaStuff(rw->objects, rw->object_count, &text);
  if (n) {
    VARset_sys_var(SV_TEXT_AREAS, text ? text : "");
    VARset_sys_var(SV_NUM_AREAS, std::to_string(n).c_str());
  }
  std::free(text);
}

int display_text_page(const char *path, const char *page, int x, int y) {
  RunWindow *rw = current_window();
  if (!rw) return 0;
  Display *d = rw->display;
  if (is_page_file(path)) {
    CVswapObjs(CURRENT_WINDOW);
    int w, h;
    const char *scale = rw->window_object ? SMOprop_value_text(rw->window_object, SMO_WINDOW_SCALE_PROP) : nullptr;
    if (scale && strcasecmp(scale, "True") == 0) {
      w = rw->width;
      h = rw->height;
    } else {
      char value[32];
      VARTranslateVariable(value, sv[SV_DISPLAY_WIDTH].name, sizeof value);
      w = std::atoi(value);
      VARTranslateVariable(value, sv[SV_DISPLAY_HEIGHT].name, sizeof value);
      h = std::atoi(value);
    }
    SetScalerRes(std::clamp(w, SCALER_MIN, SCALER_MAX), std::clamp(h, SCALER_MIN, SCALER_MAX));
    if (SMOReadFileRun(rw->drawing_area, d, path, page, x, y, CURRENT_WINDOW)) {
      CVsetObjs(CURRENT_WINDOW);
      set_static_areas();
      SMORefreshPageRun(rw->drawing_area);
      CVsetObjs(CURRENT_WINDOW);
    } else {
      // A read that failed part way has still grown and shrunk the list,
      // and may have moved it: the window must not keep the old array.
      CVsetObjsData(CURRENT_WINDOW);
    }
    return 1;
  }

  int right = 0, bottom = 0;
  int result = RUNsmart_text_display(d, rw->pixmap, rw->gc, path, x, y, page, &right, &bottom);
  if (result != SMT_SHOWN) {
    // A read the user escaped ends the run without a word.
    if (USER_ESCAPE) return 0;
    // The page reader only returns why; the user is told which file (and
    // which page of it) ended the run.
    std::string text = "\nFile : " + std::string(path);
    if (result != SMT_NO_FILE) text += "\nPage : " + std::string(page ? page : "");
    CVbeep(ERR_NO_FILE, text.c_str());
    return 0;
  }
  XFlush(d);
  CVprocessEventsPending();
  // The width and height count from the window's origin, not from x, y: the
  // copy reaches further than the page, which the window clips.
  XCopyArea(d, rw->pixmap, rw->window, rw->gc, x, y, static_cast<unsigned>(std::max(x + right, 0)),
            static_cast<unsigned>(std::max(y + bottom, 0)), x, y);
  std::unique_ptr<char, decltype(&std::free)> areas(RUNsmart_text_getcoords(), &std::free);
  if (areas && *areas) {
    VARset_sys_var(SV_TEXT_AREAS, areas.get());
    // Every area is taken, as pages of objects report theirs.
    int numbers = RUNparse_areas(areas.get(), sel_areas, SEL_AREA_MAX);
    VARset_sys_var(SV_NUM_AREAS, std::to_string(numbers / 4).c_str());
  } else {
    VARset_sys_var(SV_NUM_AREAS, "0");
  }
  return 1;
}

IcoHandle RUNdisplay_proc(CvHandle, IcoPacket *icon) {
  RunWindow *rw = current_window();
  if (!rw || icon->nslots < 1) return icon->next;
  Display *d = rw->display;
  auto has = [&](int slot) { return slot < icon->nslots; };

  // Position: a point, or a verb of the rectangle words. sel_areas[0] is the
  // scratch rectangle.
  RunRect &pos = sel_areas[0];
  pos = RunRect{};
  if (has(2)) {
    if (is_word_slot(icon->slot[2]))
      RUNparse_icondata(icon, 2, &pos, 2);
    else
      RUNparse_mouse(translated(_RUNget_data(icon, 2)).c_str(), &pos, 2);
  }
  int x = pos.x, y = pos.y;

  int kind = RUNMapID(icon, 0, _RUNget_id(icon, 0));
  if (kind == DISPLAY_NOTHING) return icon->next;

  std::string path;
  if (has(1)) {
    std::string name = _RUNget_data(icon, 1);
    if (!name.empty()) {
      path = CVMadd_path(path_kind(kind), name.c_str());
      if (!file_exists(path.c_str())) {
        std::string text = "\nFile : " + path;
        CVbeep(ERR_NO_FILE, text.c_str());
        return stop_run();
      }
    }
  }

  std::string mode;
  if (has(3)) {
    const IcoSlot &s = icon->slot[3];
    if (is_word_slot(s)) {
      int id = RUNMapID(icon, 3, s.id);
      if (std::find(std::begin(NO_SHOW_VERBS), std::end(NO_SHOW_VERBS), id) != std::end(NO_SHOW_VERBS))
        return icon->next;
      char word[64] = "";
      LIB_IDToString(id, word);
      mode = word;
    } else {
      const char *own = _RUNget_data(icon, 3);
      int id = LIB_GetVerbID(own);
      if (std::find(std::begin(NO_SHOW_VERBS), std::end(NO_SHOW_VERBS), id) != std::end(NO_SHOW_VERBS))
        return icon->next;
      mode = translated(own);
    }
  }
  if (mode.size() > DISPLAY_MODE_MAX) mode.resize(DISPLAY_MODE_MAX);
  lower(mode);

  // Colour options may stand anywhere in the mode text; what remains is the
  // mode. Applied in the order written, so the last one counts.
  bool color_option = false;
  for (;;) {
    std::size_t on = mode.find("-static_colors"), off = mode.find("-nostatic_colors");
    if (on == std::string::npos && off == std::string::npos) break;
    bool switch_on = off == std::string::npos || (on != std::string::npos && on < off);
    CLIBset_lock_mode(d, switch_on ? 1 : 0);
    color_option = true;
    if (switch_on)
      mode.erase(on, std::strlen("-static_colors"));
    else
      mode.erase(off, std::strlen("-nostatic_colors"));
  }
  cut_trailing_blanks(mode);

  if (path.empty() && !color_option) {
    CVbeep(0, "Display Icon: No File Or Color-Effect To Display");
    return stop_run();
  }

  // With a colour option alone the icon only switches the colour mode.
  bool shown = true;
  if (!path.empty()) {
    switch (kind) {
      case DISPLAY_ANIMATION: {
        CliNodeInfo *info = CLIGetNodeInfo(d);
        XSynchronize(d, True);
        zoetra_play(info && info->shell ? info->shell : top_level, d, path.c_str(), rw->window, rw->pixmap,
                    rw->attributes.width, rw->attributes.height);
        XSynchronize(d, False);
        break;
      }
      case DISPLAY_TEXT_PAGE: shown = display_text_page(path.c_str(), mode.c_str(), x, y) != 0; break;
      case DISPLAY_DRAWN_OBJECTS: shown = display_drawn_objects(path.c_str(), mode.c_str(), x, y) != 0; break;
      default: {
        PixRec *picture = CVPvFileToPixmap(d, rw->gc, path.c_str(), 0);
        // A picture whose pixmap could not be made is not shown either.
        if (picture && !picture->pixmap) picture = nullptr;
        shown = picture != nullptr;
        if (picture) {
          display_pixmap(mode.c_str(), picture, x, y);
        } else if (!USER_ESCAPE) {
          // The picture readers only print why; the user is told which file
          // ended the run.
          std::string text = "\nFile : " + path;
          CVbeep(ERR_NO_PICTURE, text.c_str());
        }
        break;
      }
    }
  }

  // Whatever the showing did to the window's cursor, its own comes back.
  rw = current_window();
  if (rw) XUndefineCursor(rw->display, rw->window);
  if (!shown) {
    XFlush(d);
    return stop_run();
  }
  CVprocessEventsPending();
  if (USER_ESCAPE) return stop_run();
  if (kind != DISPLAY_TEXT_PAGE) TRNUpdateAll(CURRENT_WINDOW);
  return icon->next;
}
