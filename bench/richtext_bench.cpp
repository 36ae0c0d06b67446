// Benchmark of the rich-text control. Prints one line a part.
//   typing: 1,000 characters typed at the end of a 20-paragraph rich text
//           (three fonts, colours, backgrounds) in a live control, the key
//           events going through the control's own key handler (layout and
//           fast redraw per key), beside the same typing into a Motif
//           XmText holding the same text in the same run; every keystroke
//           is timed until the server has drawn it. Bar: ours within 3x of
//           the XmText per keystroke.
//   layout: a 60,000-character text (300 paragraphs, a font, colour and
//           background change every 40 characters, alternating alignments
//           and spacings) loaded, laid out and painted, then paged through
//           to its end, each page laid out and painted.
//   block:  packing and unpacking the save block of that text on a control
//           with stand-in fonts and colour cells, so only the control's own
//           work is timed; and unpacking a quarter of it, to show that the
//           unpacking grows with the runs, not their square (bar: the whole
//           within 6 times the quarter).
// The first two parts need an X display (DISPLAY; run under
// tests/support/with-xvfb.sh) and are skipped without one.
//   richtext_bench [runs]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "text/richtext.h"
#include "text/wyseinput.h"

#include <X11/Intrinsic.h>
#include <X11/keysym.h>
#include <Xm/BulletinB.h>
#include <Xm/DrawingA.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <Xm/Xm.h>

namespace {

using clock_type = std::chrono::steady_clock;

XFontStruct stand_in{};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double percentile95(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() * 95 / 100];
}
double mean(const std::vector<double> &v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / static_cast<double>(v.size());
}

double ms_since(clock_type::time_point t) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

const char *const FONT_SPECS[] = {"FAM:Helvetica;PNT:12", "FAM:Times;PNT:14", "FAM:Courier;PNT:10"};

// The 60,000-character text with its runs (or its first paragraphs).
void fill_large(WyseEdit *ed, int paragraphs = 300) {
  std::string text;
  for (int p = 0; p < paragraphs; ++p) {
    std::string para;
    while (para.size() < 199) para += std::string(7, static_cast<char>('a' + (p + para.size()) % 26)) + ' ';
    para.resize(199);
    text += para + '\r';
  }
  WyseUnBundleTxtBlk(ed, text.c_str(), text.size(), WYSE_UNPACK_REPLACE);
  XColor c{};
  for (unsigned at = 0, i = 0; at + 40 <= text.size(); at += 40, ++i) {
    InsertAttribute(ed, at, at + 40, 1, WyseLoadFont(ed->display, &ed->fonts, FONT_SPECS[i % 3]));
    c.red = static_cast<unsigned short>(i * 997);
    c.green = static_cast<unsigned short>(i * 331);
    InsertAttribute(ed, at, at + 40, 2, WyseLoadColor(ed->display, &ed->colors, c, 1, 0));
    c.blue = 0xFFFF;
    InsertAttribute(ed, at + 10, at + 20, 3, WyseLoadColor(ed->display, &ed->colors, c, 1, 0));
  }
  for (unsigned p = 0; p < static_cast<unsigned>(paragraphs); ++p) {
    InsertAttribute(ed, p * 200, p * 200 + 200, 7, static_cast<int>(p % 3));
    InsertAttribute(ed, p * 200, p * 200 + 200, 8, static_cast<int>(10 + 5 * (p % 3)));
  }
}

// Twenty paragraphs of about 150 characters.
std::string twenty_paragraphs() {
  const std::string words = "a rich text field holds several fonts and colours in one paragraph of its page ";
  std::string text;
  for (int p = 0; p < 20; ++p) {
    std::string para;
    while (para.size() < 150) para += words;
    para.resize(150);
    text += para;
    if (p < 19) text += '\r';
  }
  return text;
}

// Packing and unpacking the block of the text's first paragraphs: the
// median times of `runs` rounds, and the block's facts.
struct BlockTimes {
  double pack = 0, unpack = 0;
  unsigned characters = 0, bytes = 0;
  int run_count = 0;
};

bool time_block(int paragraphs, int runs, BlockTimes *out) {
  WyseEdit *ed = WyseNewEdit(nullptr);
  fill_large(ed, paragraphs);
  std::vector<double> pack, unpack;
  for (int r = 0; r < runs; ++r) {
    unsigned char *block = nullptr;
    auto t = clock_type::now();
    if (!WyseBundleSaveBlk(ed, WYSE_PACK_ALL, &block, &out->bytes)) return false;
    pack.push_back(ms_since(t));
    WyseEdit *back = WyseNewEdit(nullptr);
    t = clock_type::now();
    if (!WyseUnBundleSaveBlk(back, block, out->bytes, WYSE_UNPACK_REPLACE)) return false;
    unpack.push_back(ms_since(t));
    WyseFreeEdit(back);
    std::free(block);
  }
  out->pack = median(pack);
  out->unpack = median(unpack);
  out->characters = ed->text.used;
  out->run_count = WyseRunCount(ed);
  WyseFreeEdit(ed);
  return true;
}

int bench_block(int runs) {
  wyse_host.load_font = [](Display *, const char *) { return &stand_in; };
  wyse_host.perm_color = [](Display *, XColor *c) {
    c->pixel = c->red;
    return 1;
  };
  wyse_host.message = [](int id) { std::fprintf(stderr, "message %d\n", id); };
  // The heap keeps what it is given back, so that every round works on
  // memory touched before: fresh pages cost this machine more than the
  // control's own work, and more so the larger the block.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  BlockTimes whole, quarter;
  if (!time_block(300, runs, &whole) || !time_block(75, runs, &quarter)) return 1;
  std::printf("block: save block of %u characters, %d runs, %u bytes: pack %.3f ms, unpack %.3f ms (median of %d)\n",
              whole.characters, whole.run_count, whole.bytes, whole.pack, whole.unpack, runs);
  // Work that grows with the square of the runs would take 16 times as long
  // for four times the runs.
  const double growth = whole.unpack / std::max(quarter.unpack, 1e-6);
  std::printf("block: unpacking %d runs takes %.1f times as long as %d (bar: at most 6 times for 4 times the runs) "
              "%s\n",
              whole.run_count, growth, quarter.run_count, growth <= 6 ? "PASS" : "FAIL");
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  WyseResetHost();
  return 0;
}

// ---- The X parts

Display *dpy = nullptr;
XtAppContext app_context{};
Widget top_shell{}, board{};

XFontStruct *x_font(Display *d, const char *spec) {
  static const char *const names[][2] = {{"FAM:Helvetica;PNT:12", "6x13"},
                                         {"FAM:Times;PNT:14", "9x15"},
                                         {"FAM:Courier;PNT:10", "10x20"},
                                         {WYSE_DEFAULT_FONT, "6x13"}};
  for (const auto &n : names)
    if (!std::strcmp(spec, n[0])) return XLoadQueryFont(d, n[1]);
  return nullptr;
}
int x_color(Display *d, XColor *c) { return XAllocColor(d, DefaultColormap(d, DefaultScreen(d)), c); }

void pump() {
  XSync(dpy, False);
  while (XtAppPending(app_context)) XtAppProcessEvent(app_context, XtIMAll);
}

// A live control with a window of its own at (x, y), w x h, its key handler
// installed and active.
struct LiveControl {
  Widget scrolled{}, area{}, vbar{};
  WyseEdit *ed{};
  LiveControl(int x, int y, int w, int h) {
    ed = WyseNewEdit(dpy);
    const Pixel white = WhitePixel(dpy, DefaultScreen(dpy)), black = BlackPixel(dpy, DefaultScreen(dpy));
    scrolled = XtVaCreateManagedWidget("rich", xmScrolledWindowWidgetClass, board, XmNx, x, XmNy, y,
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
    ed->focus_state = 0;
    WyseDrawInit(ed);
    WyseKeyInit(ed);
    if (!XtIsRealized(top_shell)) XtRealizeWidget(top_shell);
    pump();
    WyseSetViewRect(ed);
  }
  ~LiveControl() {
    WyseDisableCaret(ed);
    WyseKeyDisable(ed);
    WyseDrawDisable(ed);
    XtVaSetValues(area, XmNuserData, nullptr, nullptr);
    XtDestroyWidget(scrolled);
    pump();
    WyseFreeEdit(ed);
  }
};

// One key press as the server would deliver it to the widget's window.
void press(Widget w, KeyCode code, Time *time) {
  XEvent ev{};
  ev.xkey.type = KeyPress;
  ev.xkey.display = dpy;
  ev.xkey.window = XtWindow(w);
  ev.xkey.root = DefaultRootWindow(dpy);
  ev.xkey.subwindow = None;
  ev.xkey.time = ++*time;
  ev.xkey.x = ev.xkey.y = 5;
  ev.xkey.same_screen = True;
  ev.xkey.keycode = code;
  XtDispatchEvent(&ev);
}

// Types `keys` into w one key at a time, each timed until the server has
// done its drawing.
std::vector<double> type_into(Widget w, const std::string &keys) {
  std::vector<double> times;
  Time time = CurrentTime + 1;
  for (char c : keys) {
    const KeyCode code = XKeysymToKeycode(dpy, c == ' ' ? XK_space : static_cast<KeySym>(c));
    auto t = clock_type::now();
    press(w, code, &time);
    pump();
    times.push_back(ms_since(t));
  }
  return times;
}

int bench_typing() {
  const std::string base = twenty_paragraphs();
  std::string keys;
  const std::string words = "the quick brown fox jumps over the lazy dog ";
  while (keys.size() < 1000) keys += words;
  keys.resize(1000);

  // Ours: the text with three fonts, two colours and a background.
  LiveControl rich(0, 0, 600, 700);
  WyseEdit *ed = rich.ed;
  WysEditProc(ed, 1088, static_cast<unsigned>(base.size()), reinterpret_cast<long>(base.c_str()));
  XColor red{}, yellow{};
  red.red = 0xFFFF;
  yellow.red = yellow.green = 0xFFFF;
  const unsigned red_row = WyseLoadColor(dpy, &ed->colors, red, 1, 0);
  const unsigned yellow_row = WyseLoadColor(dpy, &ed->colors, yellow, 1, 0);
  const unsigned fonts[3] = {WyseLoadFont(dpy, &ed->fonts, FONT_SPECS[0]), WyseLoadFont(dpy, &ed->fonts, FONT_SPECS[1]),
                             WyseLoadFont(dpy, &ed->fonts, FONT_SPECS[2])};
  for (unsigned at = 0, i = 0; at + 30 <= base.size(); at += 30, ++i) {
    InsertAttribute(ed, at, at + 30, 1, static_cast<int>(fonts[i % 3]));
    if (i % 2) InsertAttribute(ed, at, at + 30, 2, static_cast<int>(red_row));
    if (i % 5 == 0) InsertAttribute(ed, at + 5, at + 15, 3, static_cast<int>(yellow_row));
  }
  ed->flags |= WYSE_F_STALE;
  SetDirty(rich.area, ed);
  XmProcessTraversal(rich.area, XmTRAVERSE_CURRENT);
  pump();
  ed->caret = static_cast<unsigned short>(ed->text.used);
  UpdateCursor(rich.area, ed, ed->text.used);
  pump();
  const unsigned before = ed->text.used;
  const std::vector<double> ours = type_into(rich.area, keys);
  if (ed->text.used != before + keys.size() ||
      std::string(WyseText(ed) + before, keys.size()) != keys) {
    std::fprintf(stderr, "typing: the rich text did not take the keys (%u of %zu)\n", ed->text.used - before,
                 keys.size());
    return 1;
  }

  // Motif's text with the same text, the same size and a font of the same
  // height.
  XmFontList list = XmFontListCreate(XLoadQueryFont(dpy, "6x13"), const_cast<char *>(XmSTRING_DEFAULT_CHARSET));
  Arg args[8];
  Cardinal n = 0;
  XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); ++n;
  XtSetArg(args[n], XmNwordWrap, True); ++n;
  XtSetArg(args[n], XmNscrollHorizontal, False); ++n;
  XtSetArg(args[n], XmNwidth, 600); ++n;
  XtSetArg(args[n], XmNheight, 700); ++n;
  XtSetArg(args[n], XmNfontList, list); ++n;
  Widget text = XmCreateScrolledText(board, const_cast<char *>("motif"), args, n);
  XtVaSetValues(XtParent(text), XmNx, 620, XmNy, 0, nullptr);
  std::string plain = base;
  std::replace(plain.begin(), plain.end(), '\r', '\n');
  XmTextSetString(text, const_cast<char *>(plain.c_str()));
  XtManageChild(text);
  pump();
  XmProcessTraversal(text, XmTRAVERSE_CURRENT);
  XmTextSetInsertionPosition(text, XmTextGetLastPosition(text));
  pump();
  const XmTextPosition motif_before = XmTextGetLastPosition(text);
  const std::vector<double> motif = type_into(text, keys);
  if (XmTextGetLastPosition(text) != motif_before + static_cast<XmTextPosition>(keys.size())) {
    std::fprintf(stderr, "typing: the XmText did not take the keys\n");
    return 1;
  }
  const double ratio = mean(ours) / mean(motif);
  std::printf("typing: 1000 keys at the end of 20 paragraphs, per key: rich text mean %.3f ms (median %.3f, 95%% %.3f),"
              " XmText mean %.3f ms (median %.3f, 95%% %.3f); ratio %.2f (bar: within 3x) %s\n",
              mean(ours), median(ours), percentile95(ours), mean(motif), median(motif), percentile95(motif), ratio,
              ratio <= 3.0 ? "PASS" : "FAIL");
  XtDestroyWidget(XtParent(text));
  XmFontListFree(list);
  pump();
  return 0;
}

int bench_layout(int runs) {
  std::vector<double> first, paging;
  unsigned pages = 0, length = 0;
  for (int r = 0; r < runs; ++r) {
    LiveControl rich(0, 0, 600, 700);
    WyseEdit *ed = rich.ed;
    fill_large(ed);
    length = ed->text.used;
    pump();
    auto t = clock_type::now();
    ed->top_line = 0;
    SetDirty(rich.area, ed);
    XSync(dpy, False);
    first.push_back(ms_since(t));
    // Page by page to the end: each page laid out and painted.
    pages = 1;
    t = clock_type::now();
    while (ScrollDown(rich.area, ed, std::max<unsigned>(1, ed->lines))) {
      XSync(dpy, False);
      ++pages;
    }
    XSync(dpy, False);
    paging.push_back(ms_since(t));
    if (ed->end_laid_out != ed->text.used) {
      std::fprintf(stderr, "layout: paging stopped at %u of %u\n", ed->end_laid_out, ed->text.used);
      return 1;
    }
  }
  std::printf("layout: %u characters: first view laid out and painted %.3f ms; all %u pages laid out and painted"
              " %.3f ms (%.3f ms a page) (median of %d)\n",
              length, median(first), pages, median(paging), median(paging) / pages, runs);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  if (runs < 1) runs = 1;
  if (std::getenv("DISPLAY")) {
    int xargc = 1;
    static char name[] = "richtext_bench";
    static char *xargv[] = {name, nullptr};
    top_shell = XtVaAppInitialize(&app_context, "RichTextBench", nullptr, 0, &xargc, xargv, nullptr, XmNwidth,
                                  1240, XmNheight, 720, nullptr);
    dpy = XtDisplay(top_shell);
    board = XtVaCreateManagedWidget("board", xmBulletinBoardWidgetClass, top_shell, XmNmarginWidth, 0,
                                    XmNmarginHeight, 0, XmNwidth, 1240, XmNheight, 720, XmNresizePolicy,
                                    XmRESIZE_NONE, nullptr);
    wyse_host.load_font = x_font;
    wyse_host.perm_color = x_color;
    wyse_host.message = [](int id) { std::fprintf(stderr, "message %d\n", id); };
    if (bench_typing()) return 1;
    if (bench_layout(std::max(1, runs / 4))) return 1;
    WyseResetHost();
  } else {
    std::printf("typing, layout: skipped (no DISPLAY)\n");
  }
  return bench_block(runs);
}
