// Graphic objects. The picture comes from a picture embedded in the page
// (which wins) or from a picture file read through the picture bridge, and
// is laid out by the display mode: padded to the window (Clip), scaled to it
// (Scale), the window taking the picture's size (Actual Size) or tiled.
#include "smo/graphic.h"

#include <X11/IntrinsicP.h>
#include <Xm/DrawingA.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "icons/ifvar.h"
#include "lib/colorcell.h"
#include "lib/cvstr.h"
#include "lib/display.h"
#include "lib/i18n.h"
#include "lib/words.h"
#include "lib/xutil.h"
#include "smo/defclass.h"
#include "smo/dragmask.h"
#include "smo/editentry.h"
#include "smo/pagedisp.h"
#include "smo/pixscale.h"
#include "smo/sgi.h"
#include "smo/smo.h"
#include "smo/propif.h"
#include "smo/smocolor.h"
#include "smo/smocore.h"
#include "smo/smoevents.h"
#include "smo/smofile.h"
#include "smo/smotags.h"
#include "smo/smotrans.h"
#include "smo/smouid.h"
#include "smo/smovalid.h"
#include "smo/toolkit.h"

namespace {

std::vector<SmoGraphicSlot> g_rows;

// Property positions of the two classes.
struct Positions {
  int transparent, mode, data, kind, file, name;
};
constexpr Positions kLive{57, 31, 34, 35, 48, 61};
constexpr Positions kStatic{0, 1, 2, 3, 4, -1};

const Positions &pos(const SmoObject *obj) { return obj->cls->id == SMO_CLASS_GRAPHIC ? kLive : kStatic; }

bool is_static(const SmoObject *obj) { return obj->cls->id == SMO_CLASS_STATICGRAPHIC; }

const char *text_at(const SmoObject *obj, int at) {
  return at >= 0 && at < obj->cls->prop_count ? obj->values[at]->text : nullptr;
}

// The object label of the class's messages.
const char *graphic_label() {
  static char label[64] = "";
  if (!label[0]) {
    if (!SMOhierarchy || !LabelSymtoText(SMOhierarchy, "sym_k_GraphicObj", label, sizeof label) || !label[0])
      std::snprintf(label, sizeof label, "Graphic object");
  }
  return label;
}

CliNodeInfo *node_of(SmoObject *obj) { return obj->node ? obj->node : CLIGetNodeInfo(SMOobjDisplay(obj)); }

void free_pixmap(Display *d, Pixmap *p) {
  if (*p && *p != SMO_NO_PIXMAP) XFreePixmap(d, *p);
  *p = SMO_NO_PIXMAP;
}

// A file name that names a file: not empty and not starting "CVN" (the
// unset value "CVNOTSET" among them), in any case.
bool names_file(const char *name) { return name && *name && strncasecmp(name, "CVN", 3) != 0; }

bool has_embedded(const SmoObject *obj) {
  const SmoPropValue *v = gPictureData(obj);
  const int kind = gPictureKind(obj);
  return v && v->data && (kind == SMO_KIND_XIMAGE || kind == SMO_KIND_SGI);
}

bool has_picture(const SmoObject *obj) { return has_embedded(obj) || names_file(text_at(obj, pos(obj).file)); }

bool usable(Window w) { return w != 0 && w != SMO_NO_WINDOW_YET; }

void show_again(SmoObject *obj) {
  if (has_picture(obj)) gShowPicture(obj->window, obj, text_at(obj, pos(obj).file), 0, 0);
}

// Releases the list of the cells an embedded picture took for one showing
// (private cells, asked for without a shared cell first, so that the lock
// collects them). While the lock is on (the editor) it holds the cells until
// the page is cleared, and the release only forgets the list. Otherwise the
// list is all that holds them, and a cell freed under the shown picture could
// be given another colour by another client: they go with the object part's
// cells, given back when the run ends.
void release_picture_cells(CliNodeInfo *info, CliPixelList *taken) {
  if (info->lock_mode) {
    CLIBdeallocateColors(info->display, taken);
    return;
  }
  for (int k = 0; k < taken->count && k < static_cast<int>(taken->pixels.size()); ++k)
    CLIBlist_add(&info->sets[SMO_COLOR_SET], taken->pixels[static_cast<std::size_t>(k)]);
  taken->count = 0;
}

// An image-service picture drawn as the X form would be: its RGB pixels put
// into a pixmap of the display through cells taken as the X form's are.
Pixmap sgi_pixmap(SmoObject *obj, const SgiImage *image) {
  CliNodeInfo *info = node_of(obj);
  Display *d = info->display;
  SMOlockPictureCells(d);
  XImage *img = XCreateImage(d, info->visual.info.visual, static_cast<unsigned>(info->visual.depth), ZPixmap, 0,
                             nullptr, static_cast<unsigned>(image->width), static_cast<unsigned>(image->height), 32, 0);
  if (!img) return 0;
  img->data = static_cast<char *>(
      std::calloc(static_cast<std::size_t>(img->bytes_per_line) * static_cast<std::size_t>(image->height), 1));
  if (!img->data) {
    XDestroyImage(img);
    return 0;
  }
  std::vector<std::pair<std::uint32_t, unsigned long>> seen;
  CliPixelList taken;
  for (int y = 0; y < image->height; ++y)
    for (int x = 0; x < image->width; ++x) {
      const std::uint8_t *p = &image->rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                                           static_cast<std::size_t>(x)) * 3];
      const std::uint32_t key = (static_cast<std::uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
      unsigned long pixel = 0;
      bool found = false;
      for (const auto &s : seen)
        if (s.first == key) {
          pixel = s.second;
          found = true;
          break;
        }
      if (!found) {
        XColor c{};
        c.red = static_cast<unsigned short>(p[0] * 257);
        c.green = static_cast<unsigned short>(p[1] * 257);
        c.blue = static_cast<unsigned short>(p[2] * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        CLIBgetColorCell(d, &c, &taken, 0);
        pixel = c.pixel;
        if (seen.size() < 4096) seen.push_back({key, pixel});
      }
      XPutPixel(img, x, y, pixel);
    }
  release_picture_cells(info, &taken);
  Pixmap out = XCreatePixmap(d, info->root, static_cast<unsigned>(image->width), static_cast<unsigned>(image->height),
                             static_cast<unsigned>(info->visual.depth));
  XPutImage(d, out, info->image_gc, img, 0, 0, 0, 0, static_cast<unsigned>(image->width),
            static_cast<unsigned>(image->height));
  XDestroyImage(img);
  return out;
}

}  // namespace

// ---- Graphic table -----------------------------------------------------------

int gGetNew() {
  g_rows.push_back(SmoGraphicSlot{});
  return static_cast<int>(g_rows.size()) - 1;
}

int gGetId(const SmoObject *obj) {
  for (std::size_t i = 0; i < g_rows.size(); ++i)
    if (g_rows[i].obj == obj) return static_cast<int>(i);
  return -1;
}

void gDelete(int row) {
  if (row < 0 || row >= static_cast<int>(g_rows.size())) return;
  g_rows.erase(g_rows.begin() + row);
}

int gCount() { return static_cast<int>(g_rows.size()); }

SmoGraphicSlot *gRow(int row) {
  return row >= 0 && row < static_cast<int>(g_rows.size()) ? &g_rows[static_cast<std::size_t>(row)] : nullptr;
}

// ---- Pictures ------------------------------------------------------------------

int getDtype(const SmoObject *obj) {
  const char *t = text_at(obj, pos(obj).mode);
  if (!t || !*t) return 0;
  return LIB_ObjPropValStringToID(t);
}

PixRec *gStoredToPixmap(SmoObject *obj, SmoImageRec *rec) {
  static PixRec out;
  const int kind = gPictureKind(obj);
  if (kind != SMO_KIND_XIMAGE || !rec || !rec->image) return nullptr;
  CliNodeInfo *info = node_of(obj);
  Display *d = info->display;
  GC gc = info->image_gc;
  XSetFunction(d, gc, GXcopy);
  XSetClipMask(d, gc, None);
  XImage *img = rec->image;
  if (info->visual.depth <= 8 && rec->palette) {
    // In the editor the lock collects the cells a page's pictures take,
    // and clearing the page gives them back; an embedded picture can be
    // the first picture the editor shows.
    SMOlockPictureCells(d);
    int count = 0;
    CLIBloadup_ctable(d, &count);
    unsigned long remap[256];
    bool changed[256] = {};
    bool any = false;
    // Private cells (no shared cell first): the lock collects those and
    // gives them back with the page, where a shared cell would stay taken
    // until the program ends.
    CliPixelList taken;
    // The image holds the pixels the palette records, and the record
    // takes the new pixel: a picture shown again (its page back in the
    // editor) goes from the pixels of its last showing, not from the
    // palette's positions, which the pixels of that showing may hit.
    for (int i = 0; i < 256; ++i) {
      XColor &c = rec->palette[i];
      if (c.pixel >= 256) continue;
      const unsigned long was = c.pixel;
      XColor want = c;
      want.flags = DoRed | DoGreen | DoBlue;
      CLIBgetColorCell(d, &want, &taken, 0);
      c.pixel = want.pixel;
      if (want.pixel != was) {
        remap[was] = want.pixel;
        changed[was] = any = true;
      }
    }
    if (any)
      for (int y = 0; y < img->height; ++y)
        for (int x = 0; x < img->width; ++x) {
          const unsigned long v = XGetPixel(img, x, y);
          if (v < 256 && changed[v]) XPutPixel(img, x, y, remap[v]);
        }
    release_picture_cells(info, &taken);
  }
  out.pixmap = XCreatePixmap(d, info->root, static_cast<unsigned>(img->width), static_cast<unsigned>(img->height),
                             static_cast<unsigned>(info->visual.depth));
  XPutImage(d, out.pixmap, gc, img, 0, 0, 0, 0, static_cast<unsigned>(img->width),
            static_cast<unsigned>(img->height));
  out.width = img->width;
  out.height = img->height;
  return &out;
}

void GPRSetTransparent(SmoObject *obj, int width, int height, int creating) {
  const Positions &p = pos(obj);
  if (!obj->transparent || !SMOisSet(obj, p.transparent)) return;
  CliNodeInfo *info = node_of(obj);
  Display *d = info->display;
  free_pixmap(d, &obj->mask);
  XColor c{};
  SMOcvtSTRtoRGB(d, text_at(obj, p.transparent), 0, &c);
  const unsigned long pixel = SMOgetColorIndex(d, &c);
  const Pixmap mask = DragGenMaskPix(obj, obj->pixmap, width, height, pixel);
  obj->mask = mask ? mask : SMO_NO_PIXMAP;
  if (!creating) TrnUnmapObjs(obj, 0);
  if (SMO_RUNTIME && is_static(obj) && obj->mask != SMO_NO_PIXMAP) {
    // Only the pixels that are not the transparent colour reach the page.
    obj->transparent = 0;
    GC gc = info->image_gc;
    XSetFunction(d, gc, GXcopy);
    XSetClipMask(d, gc, obj->mask);
    XSetClipOrigin(d, gc, obj->x, obj->y);
    const Pixmap back = CVGetBackPix(obj->win_index);
    if (back)
      XCopyArea(d, obj->pixmap, back, gc, 0, 0, static_cast<unsigned>(obj->width), static_cast<unsigned>(obj->height),
                obj->x, obj->y);
    CVApplyBackPix(obj->win_index);
    XSetClipMask(d, gc, None);
    XSetClipOrigin(d, gc, 0, 0);
    obj->transparent = 1;
  }
  if (!creating) TrnRemapObjs();
}

int gShowPicture(Window window, SmoObject *obj, const char *file, int capture, int creating) {
  const bool live = !(SMO_RUNTIME && is_static(obj));
  CliNodeInfo *info = node_of(obj);
  Display *d = info->display;
  const int kind = gPictureKind(obj);
  SmoPropValue *data = gPictureData(obj);
  const bool embedded = data && data->data && (kind == SMO_KIND_XIMAGE || kind == SMO_KIND_SGI);
  if (!embedded && !names_file(file)) {
    free_pixmap(d, &obj->pixmap);
    if (live && usable(window)) {
      XSetWindowBackground(d, window, 0);
      XClearWindow(d, window);
    }
    return 1;
  }
  Pixmap picture = 0;
  int pw = 0, ph = 0;
  if (embedded) {
    // A block still in stored form (its conversion failed) shows nothing.
    if (data->size) SMOimageFromBlock(data, kind, info);
    if (data->size) return 0;
    if (kind == SMO_KIND_XIMAGE) {
      PixRec *r = gStoredToPixmap(obj, static_cast<SmoImageRec *>(data->data));
      if (!r) return 0;
      picture = r->pixmap;
      pw = r->width;
      ph = r->height;
    } else {
      const auto *image = static_cast<const SgiImage *>(data->data);
      picture = sgi_pixmap(obj, image);
      pw = image->width;
      ph = image->height;
    }
  } else {
    const char *resolved = SMOadd_path(5, file);
    const std::string path = resolved ? resolved : "";
    if (path.empty() || _MACCESS(path.c_str()) != 0) {
      SMOmessage(5, graphic_label(), path.c_str());
      return 0;
    }
    // The cells the picture took stay taken while the pixmap shows them: a
    // released cell could be given another colour under the picture. In
    // the editor the lock collects them, so that clearing the page gives
    // them back.
    SMOlockPictureCells(d);
    PixRec *r = CVPvFileToPixmap(d, info->image_gc, path.c_str(), 1);
    if (!r || !r->pixmap) return 0;
    picture = r->pixmap;
    pw = r->width;
    ph = r->height;
    if (capture) {
      const int at = pos(obj).kind;
      SMOchangeVal(obj, at, "Ximage", 1);
      makeImageIdata(obj, data, r);
    }
  }
  if (!picture) return 0;
  free_pixmap(d, &obj->pixmap);
  obj->pixmap = picture;
  GC gc = info->image_gc;
  XSetFunction(d, gc, GXcopy);
  XSetClipMask(d, gc, None);
  const unsigned depth = static_cast<unsigned>(info->visual.depth);
  auto window_size = [&](int *w, int *h) {
    XWindowAttributes wa;
    if (usable(window) && XGetWindowAttributes(d, window, &wa)) {
      *w = wa.width;
      *h = wa.height;
    } else {
      *w = obj->width;
      *h = obj->height;
    }
  };
  const int mode = getDtype(obj);
  switch (mode) {
    case PV_CLIP:
      if (live) {
        int w, h;
        window_size(&w, &h);
        Pixmap padded = XCreatePixmap(d, info->root, static_cast<unsigned>(w), static_cast<unsigned>(h), depth);
        if (!padded) {
          SMOmessage(8, graphic_label());
          return 1;
        }
        XSetForeground(d, gc, getBackground(obj));
        XFillRectangle(d, padded, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XCopyArea(d, obj->pixmap, padded, gc, 0, 0, static_cast<unsigned>(pw), static_cast<unsigned>(ph), 0, 0);
        free_pixmap(d, &obj->pixmap);
        obj->pixmap = padded;
        GPRSetTransparent(obj, w, h, creating);
      } else {
        obj->width = pw;
        obj->height = ph;
        GPRSetTransparent(obj, pw, ph, creating);
      }
      break;
    case PV_SCALE: {
      int w, h;
      if (live) window_size(&w, &h);
      else w = obj->width, h = obj->height;
      SMOscalePixmap(obj, gc, &obj->pixmap, pw, ph, w, h);
      pw = w;
      ph = h;
      GPRSetTransparent(obj, w, h, creating);
      break;
    }
    case PV_ACTUAL_SIZE:
      if (live) {
        if (usable(window)) XResizeWindow(d, window, static_cast<unsigned>(pw), static_cast<unsigned>(ph));
        if (obj->widgets[0]) XtVaSetValues(obj->widgets[0], XmNwidth, pw, XmNheight, ph, nullptr);
        obj->width = pw;
        obj->height = ph;
      }
      GPRSetTransparent(obj, pw, ph, creating);
      break;
    case PV_TILE: {
      const int w = obj->width, h = obj->height;
      Pixmap tiled = w > 0 && h > 0
                         ? XCreatePixmap(d, info->root, static_cast<unsigned>(w), static_cast<unsigned>(h), depth)
                         : 0;
      if (!tiled) {
        SMOmessage(8, graphic_label());
        return 1;
      }
      XSetFunction(d, gc, GXcopy);
      XSetTile(d, gc, obj->pixmap);
      XSetTSOrigin(d, gc, 0, 0);
      XSetFillStyle(d, gc, FillTiled);
      XFillRectangle(d, tiled, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
      XSetFillStyle(d, gc, FillSolid);
      // A tiled picture is drawn opaque.
      obj->transparent = 0;
      free_pixmap(d, &obj->pixmap);
      obj->pixmap = tiled;
      pw = w;
      ph = h;
      break;
    }
    default:
      break;
  }
  XFlush(d);
  if (!live && !obj->transparent) {
    const Pixmap back = CVGetBackPix(obj->win_index);
    if (back)
      XCopyArea(d, obj->pixmap, back, gc, 0, 0, static_cast<unsigned>(pw), static_cast<unsigned>(ph), obj->x, obj->y);
    CVApplyBackPix(obj->win_index);
  }
  if (obj->transparent || !live) return 1;
  if (obj->pixmap != SMO_NO_PIXMAP && usable(window)) {
    XSetWindowBackgroundPixmap(d, window, obj->pixmap);
    XClearWindow(d, window);
    XFlush(d);
    free_pixmap(d, &obj->pixmap);
  }
  return 1;
}

// ---- Class operations -----------------------------------------------------

void gExposeCallback(Widget, XtPointer client, XtPointer) {
  auto *obj = static_cast<SmoObject *>(client);
  if (obj && obj->transparent) SMOTrnUpdate(obj);
}

Window SMOGraphicCreate(Widget parent, SmoObject *obj) {
  const Positions &p = pos(obj);
  obj->transparent = SMOisSet(obj, p.transparent) ? 1 : 0;
  if (obj->transparent) SmoTrnCountChange(obj, 0);
  Window window = 0;
  Widget w = nullptr;
  if (!is_static(obj) || !SMO_RUNTIME) {
    const char *name = is_static(obj) ? "" : text_at(obj, p.name);
    if (!SMOisGiven(name)) name = "";
    Arg args[2];
    Cardinal n = 0;
    XtSetArg(args[n], XmNmarginWidth, 0); ++n;
    XtSetArg(args[n], XmNmarginHeight, 0); ++n;
    if (!SMODefaultCreate(name, xmDrawingAreaWidgetClass, parent, args, n, obj)) {
      if (obj->transparent) SmoTrnCountChange(obj, 1);
      return 0;
    }
    w = obj->widgets[0];
    XtAddCallback(w, XmNexposeCallback, gExposeCallback, obj);
    XtRealizeWidget(w);
    window = XtWindow(w);
    obj->window = window;
  } else {
    window = parent ? XtWindow(parent) : 0;
  }
  const int row = gGetNew();
  SmoGraphicSlot *slot = gRow(row);
  slot->obj = obj;
  slot->window = window;
  slot->widget = w;
  SmoPropValue *data = gPictureData(obj);
  if (data && data->size && data->data) convIdataFromFileFormat(obj);
  gShowPicture(window, obj, text_at(obj, p.file), 0, 1);
  if (SMO_RUNTIME) {
    if (w) SMOSetObjCursor(obj);
    if (!is_static(obj)) SMOdetectDoubleClick(obj);
  }
  if (SMO_RUNTIME && is_static(obj)) return 0;
  return window;
}

int SMOGraphicOBJMenu(SmoObject *obj, int choice, void *data) { return SMOdefaultOBJMenu(obj, choice, data); }

namespace {

void geometry_changed(SmoObject *obj) {
  const int mode = getDtype(obj);
  Display *d = SMOobjDisplay(obj);
  const bool padded = mode == PV_CLIP || mode == PV_SCALE;
  if (padded && usable(obj->window) && !is_static(obj)) {
    XSetWindowBackground(d, obj->window, getBackground(obj));
    XFlush(d);
  }
  if (obj->widgets[0])
    XtConfigureWidget(obj->widgets[0], static_cast<Position>(obj->x), static_cast<Position>(obj->y),
                      static_cast<Dimension>(obj->width > 0 ? obj->width : 1),
                      static_cast<Dimension>(obj->height > 0 ? obj->height : 1), 0);
  if (padded) show_again(obj);
}

// A picture file named in the editor is linked or embedded as the person
// answers, and shown at once: the page must look now as it will when it is
// read again. A file that cannot be shown is refused (its message said why).
int chosen_shown = 0;
void show_chosen(SmoObject *obj, int link) {
  chosen_shown = gShowPicture(obj->window, obj, text_at(obj, pos(obj).file), link ? 0 : 1, 0);
}
void keep_unchosen(SmoObject *) { chosen_shown = 0; }
int file_chosen(SmoObject *obj) {
  chosen_shown = 0;
  SMOsetLinkOrEmbed(obj, show_chosen, keep_unchosen);
  return chosen_shown;
}

int property_changed(SmoObject *obj, int index) {
  if (index < 0 || index >= obj->cls->prop_count) return 1;
  const int tag = SMOinfo(obj, index)->tag;
  const char *text = obj->values[index]->text;
  switch (tag) {
    case TAG_TRANSPARENT_COLOR: {
      const bool now = SMOisSet(obj, index);
      if (now != (obj->transparent != 0)) SmoTrnCountChange(obj, now ? 0 : 1);
      obj->transparent = now ? 1 : 0;
      if (!now) free_pixmap(SMOobjDisplay(obj), &obj->mask);
      show_again(obj);
      return 1;
    }
    case TAG_CURSOR:
      SMOSetObjCursor(obj);
      return 1;
    case TAG_DISPLAY_SIZE:
      geometry_changed(obj);
      if (getDtype(obj) != PV_CLIP && getDtype(obj) != PV_SCALE) show_again(obj);
      return 1;
    case TAG_FILE:
      if (SMO_RUNTIME || !names_file(text)) return gShowPicture(obj->window, obj, text, 0, 0);
      return file_chosen(obj);
    case TAG_HEIGHT:
    case TAG_WIDTH:
      if (getDtype(obj) == PV_ACTUAL_SIZE || !text || std::strcmp(text, "CVNOTSET") == 0) return 1;
      (tag == TAG_HEIGHT ? obj->height : obj->width) = std::atoi(text);
      geometry_changed(obj);
      return 1;
    case TAG_X:
    case TAG_Y:
      if (!text) return 1;
      (tag == TAG_X ? obj->x : obj->y) = std::atoi(text);
      if (obj->widgets[0]) XtMoveWidget(obj->widgets[0], static_cast<Position>(obj->x), static_cast<Position>(obj->y));
      return 1;
    case TAG_VISIBLE:
      // The common visibility rule: a transparent graphic made visible
      // stays unmapped until the engine's flush has captured what lies
      // under it, so it never shows its bare window first.
      SMOdefaultPropChange(obj, tag, index);
      return 1;
    default:
      if (SMOinfo(obj, index)->kind == 1 && obj->widgets[0]) SMOsetXmNProp(obj, index, tag);
      if (tag == TAG_BACKGROUND) show_again(obj);
      return 1;
  }
}

}  // namespace

int SMOGraphicOBJValue(SmoObject *obj, int code, int index, SmoObject *) {
  Display *d = SMOobjDisplay(obj);
  switch (code) {
    case 0: {
      const int mode = getDtype(obj);
      return mode == PV_CLIP || mode == PV_SCALE || mode == PV_TILE;
    }
    case 1: {
      if (obj->transparent) SmoTrnCountChange(obj, 1);
      if (d) {
        free_pixmap(d, &obj->pixmap);
        free_pixmap(d, &obj->mask);
      }
      const int row = gGetId(obj);
      if (!is_static(obj) || !SMO_RUNTIME) {
        if (row >= 0) gRow(row)->destroying = 1;
        // A later Create finds a fresh in-memory picture.
        convIdataToFileFormat(obj);
        convIdataFromFileFormat(obj);
        if (obj->widgets[0]) UtDestroyWidget(obj->widgets[0]);
        if (row >= 0) {
          gRow(row)->window = 0;
          gRow(row)->widget = nullptr;
        }
        obj->widgets[0] = nullptr;
      }
      if (row >= 0) gDelete(row);
      return 1;
    }
    case 2:
      return property_changed(obj, index);
    case 5:
      geometry_changed(obj);
      return 1;
    case 7:
      obliterateImageIdata(obj);
      return 1;
    default:
      return 1;
  }
}

void SMOGraphicRegister(SmoClass *cls) {
  cls->OBJMenu = SMOGraphicOBJMenu;
  cls->OBJValue = SMOGraphicOBJValue;
  cls->Create = SMOGraphicCreate;
  cls->StateChange = SMOGprStateChange;
  cls->PropGet = nullptr;
  cls->GetState = nullptr;
}
