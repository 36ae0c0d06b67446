// A rich-text control with a window of its own, for tests on a private X
// server: a page (bulletin board) holding a scrolled window with a drawing
// area and a vertical scroll bar, the control's record as the area's user
// data, the drawing handlers installed. Fonts are fixed X fonts named by
// short descriptions; colours are real cells of the default colormap.
#pragma once
// GoogleTest before the X headers: X defines None as a macro.
#include "tests/text/richkit.h"

#include <X11/Intrinsic.h>
#include <Xm/BulletinB.h>
#include <Xm/DrawingA.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <map>
#include <string>
#include <vector>

#include "lib/xutil.h"
#include "tests/support/rtfwriter.h"

namespace wysewin {

inline Display *display = nullptr;

inline const std::map<std::string, std::string> &font_names() {
  static const std::map<std::string, std::string> names = {
      {"FAM:Small", "6x13"}, {"FAM:Big", "10x20"}, {"FAM:Mid", "9x15"}, {"FAM:Helvetica;PNT:24", "6x13"}};
  return names;
}
inline XFontStruct *load_font(Display *d, const char *spec) {
  auto it = font_names().find(spec);
  return it == font_names().end() ? nullptr : XLoadQueryFont(d, it->second.c_str());
}
inline int alloc(Display *d, XColor *c) { return XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), c); }
inline unsigned long pixel_of(unsigned short r, unsigned short g, unsigned short b) {
  XColor c{};
  c.red = r;
  c.green = g;
  c.blue = b;
  alloc(display, &c);
  return c.pixel;
}

inline std::vector<unsigned long> pixels(Drawable from, int x, int y, int w, int h) {
  XImage *im = XGetImage(display, from, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
  std::vector<unsigned long> v;
  for (int j = 0; j < h; ++j)
    for (int i = 0; i < w; ++i) v.push_back(XGetPixel(im, i, j));
  XDestroyImage(im);
  return v;
}

// The application, created once per test program.
struct App {
  XtAppContext app{};
  Widget top{};
  Widget page{};   // the one page every control lies on
  App() {
    int argc = 1;
    static char name[] = "wysewin";
    static char *argv[] = {name, nullptr};
    top = XtVaAppInitialize(&app, "WyseWin", nullptr, 0, &argc, argv, nullptr, XmNwidth, 600, XmNheight, 400,
                            nullptr);
    display = XtDisplay(top);
    CVset_main_context(app);
    CVset_main_shell(top);
    page = XtVaCreateManagedWidget("page", xmBulletinBoardWidgetClass, top, XmNmarginWidth, 0, XmNmarginHeight, 0,
                                   XmNwidth, 600, XmNheight, 400, XmNresizePolicy, XmRESIZE_NONE, nullptr);
  }
  void pump() {
    XSync(display, False);
    while (XtAppPending(app)) XtAppProcessEvent(app, XtIMAll);
  }
};
inline App &app() {
  static App a;
  return a;
}

// One control on its own page at (x, y) of the page, w x h pixels.
struct Control {
  Widget page{}, scrolled{}, area{}, vbar{};
  WyseEdit *ed{};
  int W, H;
  Control(int w, int h, int x = 0, int y = 0) : W(w), H(h) {
    App &a = app();
    richkit::install();
    wyse_host.load_font = load_font;
    wyse_host.perm_color = alloc;
    ed = WyseNewEdit(display);
    page = a.page;
    const Pixel white = WhitePixel(display, DefaultScreen(display)), black = BlackPixel(display, DefaultScreen(display));
    scrolled = XtVaCreateManagedWidget("sw", xmScrolledWindowWidgetClass, page, XmNx, x, XmNy, y,
                                       XmNscrollingPolicy, XmAPPLICATION_DEFINED, XmNvisualPolicy, XmVARIABLE,
                                       XmNshadowThickness, 0, XmNspacing, 0, nullptr);
    area = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, scrolled, XmNwidth, w, XmNheight, h,
                                   XmNbackground, white, XmNforeground, black, XmNmarginWidth, 0, XmNmarginHeight,
                                   0, XmNuserData, ed, XmNtraversalOn, True, nullptr);
    vbar = XtVaCreateWidget("vbar", xmScrollBarWidgetClass, scrolled, XmNorientation, XmVERTICAL, nullptr);
    XmScrolledWindowSetAreas(scrolled, nullptr, vbar, area);
    ed->own_window = 1;
    ed->scrolled = scrolled;
    ed->draw_area = area;
    ed->vscroll = vbar;
    WyseDrawInit(ed);
    if (!XtIsRealized(a.top)) XtRealizeWidget(a.top);
    a.pump();
    WyseSetViewRect(ed);
  }
  ~Control() {
    WyseDisableCaret(ed);
    WyseDrawDisable(ed);
    XtVaSetValues(area, XmNuserData, nullptr, nullptr);
    XtDestroyWidget(scrolled);
    app().pump();
    WyseFreeEdit(ed);
    WyseResetHost();
  }
  Window window() const { return XtWindow(area); }
  std::vector<unsigned long> shot() {
    XSync(display, False);
    return pixels(window(), 0, 0, W, H);
  }
  // Loads a block replacing the content, and repaints.
  void load(const rtfw::Block &b) {
    const std::string block = rtfw::block(b);
    ASSERT_EQ(WysEditProc(ed, 1088, static_cast<unsigned>(block.size()), reinterpret_cast<long>(block.data())), 1);
  }
};

// Reference drawing with plain Xlib on a pixmap of the control's size.
struct Reference {
  Pixmap pm;
  GC gc;
  int W, H;
  Reference(const Control &c) : W(c.W), H(c.H) {
    pm = XCreatePixmap(display, c.window(), static_cast<unsigned>(W), static_cast<unsigned>(H),
                       static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))));
    gc = XCreateGC(display, pm, 0, nullptr);
    XSetForeground(display, gc, WhitePixel(display, DefaultScreen(display)));
    XFillRectangle(display, pm, gc, 0, 0, static_cast<unsigned>(W), static_cast<unsigned>(H));
  }
  ~Reference() {
    XFreeGC(display, gc);
    XFreePixmap(display, pm);
  }
  void text(XFontStruct *f, unsigned long fg, unsigned long bg, int x, int base, const std::string &s, bool image) {
    XSetFont(display, gc, f->fid);
    XSetForeground(display, gc, fg);
    XSetBackground(display, gc, bg);
    if (image)
      XDrawImageString(display, pm, gc, x, base, s.c_str(), static_cast<int>(s.size()));
    else
      XDrawString(display, pm, gc, x, base, s.c_str(), static_cast<int>(s.size()));
  }
  void invert(int x, int y, int w, int h) {
    XSetFunction(display, gc, GXinvert);
    XFillRectangle(display, pm, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSetFunction(display, gc, GXcopy);
  }
  std::vector<unsigned long> shot() {
    XSync(display, False);
    return pixels(pm, 0, 0, W, H);
  }
};

inline int differ(const std::vector<unsigned long> &a, const std::vector<unsigned long> &b) {
  int n = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n + static_cast<int>(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
}

}  // namespace wysewin
