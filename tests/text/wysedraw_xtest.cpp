// Redrawing a rich text after edits and messages: what the partial redraw
// leaves on screen equals a full repaint and the plain Xlib drawing of the
// new text, and lines whose content did not change are not repainted.
#include "tests/text/wysewinkit.h"

#include "smo/smoobj.h"

using wysewin::Control;
using wysewin::Reference;
using wysewin::differ;
using wysewin::display;

namespace {

XFontStruct *small() {
  static XFontStruct *f = XLoadQueryFont(display, "6x13");
  return f;
}
int line_height() { return small()->max_bounds.ascent + small()->max_bounds.descent; }

void draw_lines(Reference &r, const std::vector<std::string> &lines) {
  const int h = line_height();
  for (std::size_t i = 0; i < lines.size(); ++i)
    r.text(small(), BlackPixel(display, 0), WhitePixel(display, 0), 0,
           static_cast<int>(i) * h + h - small()->descent, lines[i], false);
}

long send(WyseEdit *ed, unsigned msg, unsigned w = 0, long l = 0) { return WysEditProc(ed, msg, w, l); }
long range(unsigned start, unsigned end) { return static_cast<long>(end << 16 | start); }

void set_plain(Control &c, const char *text) {
  send(c.ed, 1088, static_cast<unsigned>(std::strlen(text)), reinterpret_cast<long>(text));
}

// What the screen shows now must be what a full repaint shows.
void expect_full_repaint_equal(Control &c, const char *what) {
  std::vector<unsigned long> now = c.shot();
  SetDirty(c.area, c.ed);
  EXPECT_EQ(differ(now, c.shot()), 0) << what;
}

TEST(WyseRedraw, EditsShowTheNewText) {
  // 20 characters fit a line of 126 pixels (wrap 124): "aaaa bbbb cccc
  // ddddd" is 20, so one more moves "ddddd" to the next line.
  Control c(126, 80);
  set_plain(c, "aaaa bbbb cccc ddddd\rsecond");
  Reference r0(c);
  draw_lines(r0, {"aaaa bbbb cccc ddddd", "second"});
  EXPECT_EQ(differ(c.shot(), r0.shot()), 0);
  struct Step {
    unsigned caret;
    std::string type;
    std::vector<std::string> lines;
  } steps[] = {
      {4, "x", {"aaaax bbbb cccc ", "ddddd", "second"}},
      {0, "Z", {"Zaaaax bbbb cccc ", "ddddd", "second"}},
      {7, "\r", {"Zaaaax ", "bbbb cccc ddddd", "second"}},
      {30, "!", {"Zaaaax ", "bbbb cccc ddddd", "second!"}},
      {12, "y", {"Zaaaax ", "bbbby cccc ddddd", "second!"}},
  };
  for (const Step &s : steps) {
    send(c.ed, 1093, 0, s.caret);
    for (char ch : s.type) send(c.ed, 258, static_cast<unsigned char>(ch));
    Reference r(c);
    draw_lines(r, s.lines);
    EXPECT_EQ(differ(c.shot(), r.shot()), 0) << s.type << " at " << s.caret;
    expect_full_repaint_equal(c, s.type.c_str());
  }
  // Deleting the paragraph mark joins the lines again.
  send(c.ed, 1093, 0, 7);
  send(c.ed, 1074);
  Reference r(c);
  draw_lines(r, {"Zaaaax bbbby cccc ", "ddddd", "second!"});
  EXPECT_EQ(differ(c.shot(), r.shot()), 0);
}

TEST(WyseRedraw, TypingRepaintsOnlyTheLinesThatChanged) {
  Control c(200, 80);
  set_plain(c, "one\rtwo\rthree");
  const int h = line_height();
  // A mark in the empty part of the last line, which typing on the first
  // line does not change.
  XSetForeground(display, DefaultGC(display, 0), BlackPixel(display, 0));
  XFillRectangle(display, c.window(), DefaultGC(display, 0), 150, 2 * h + 2, 4, 4);
  send(c.ed, 1093, 0, 3);
  send(c.ed, 258, 's');
  Reference r(c);
  draw_lines(r, {"ones", "two", "three"});
  XSetForeground(display, r.gc, BlackPixel(display, 0));
  XFillRectangle(display, r.pm, r.gc, 150, 2 * h + 2, 4, 4);
  EXPECT_EQ(differ(c.shot(), r.shot()), 0);
  // A full repaint takes the mark away.
  SetDirty(c.area, c.ed);
  Reference clean(c);
  draw_lines(clean, {"ones", "two", "three"});
  EXPECT_EQ(differ(c.shot(), clean.shot()), 0);
}

// A character typed on a line whose neighbours stay as they were repaints
// only the rest of its own line, from the caret on: a mark on the line's
// start survives; the new text, also across a change of font after the
// caret, is what a full repaint shows.
TEST(WyseRedraw, TypingWithinALineRepaintsFromTheCaretOn) {
  Control c(200, 80);
  set_plain(c, "one\rtwo\rthree");
  const int h = line_height();
  XSetForeground(display, DefaultGC(display, 0), BlackPixel(display, 0));
  XFillRectangle(display, c.window(), DefaultGC(display, 0), 1, h + 2, 4, 4);
  send(c.ed, 1093, 0, 7);
  send(c.ed, 258, 's');
  Reference r(c);
  draw_lines(r, {"one", "twos", "three"});
  XSetForeground(display, r.gc, BlackPixel(display, 0));
  XFillRectangle(display, r.pm, r.gc, 1, h + 2, 4, 4);
  EXPECT_EQ(differ(c.shot(), r.shot()), 0);

  // Stretches of another font after the caret move right with the text.
  set_plain(c, "abcdefgh\rnext");
  const int font = WyseLoadFont(display, &c.ed->fonts, "FAM:Big");
  ASSERT_GE(font, 0);
  InsertAttribute(c.ed, 4, 6, 1, font);
  SetDirty(c.area, c.ed);
  for (unsigned at : {2u, 1u, 8u}) {
    send(c.ed, 1093, 0, at);
    send(c.ed, 258, 'z');
    expect_full_repaint_equal(c, ("z at " + std::to_string(at)).c_str());
  }
}

TEST(WyseRedraw, MessagesRepaintAtOnce) {
  Control c(200, 80);
  set_plain(c, "left\rmiddle");
  XFontStruct *f = small();
  const int h = line_height(), wrap = 198;
  // Alignment of the caret's paragraph, then a replaced selection, then a
  // new wrap width: each shows at once.
  send(c.ed, 1093, 0, 7);
  send(c.ed, 1031, 0, 2);
  {
    Reference r(c);
    draw_lines(r, {"left"});
    r.text(f, BlackPixel(display, 0), WhitePixel(display, 0), wrap - 6 * 6, 2 * h - f->descent, "middle", false);
    EXPECT_EQ(differ(c.shot(), r.shot()), 0);
  }
  send(c.ed, 1073, 0, range(0, 4));
  send(c.ed, 1095, 0, reinterpret_cast<long>("RIGHT"));
  {
    Reference r(c);
    draw_lines(r, {"RIGHT"});
    r.text(f, BlackPixel(display, 0), WhitePixel(display, 0), wrap - 6 * 6, 2 * h - f->descent, "middle", false);
    EXPECT_EQ(differ(c.shot(), r.shot()), 0);
  }
  send(c.ed, 1076, 20);   // words cut every two or three characters
  EXPECT_GT(c.ed->lines, 3);
  expect_full_repaint_equal(c, "narrow");
}

TEST(WyseRedraw, ADropPastesUnderThePoint) {
  Control from(200, 40), to(200, 40, 0, 100);
  set_plain(from, "hello world");
  send(from.ed, 1073, 0, range(0, 5));
  send(from.ed, 769);
  set_plain(to, "abc def");
  const int h = line_height();
  // Left half of "d": the caret goes before it.
  EXPECT_EQ(send(to.ed, 1099, 0, (4 * 6 + 1) | static_cast<long>(h / 2) << 16), 1);
  EXPECT_EQ(richkit::text(to.ed), "abc hellodef");
  EXPECT_EQ(richkit::text(from.ed), "hello world");
  Reference r(to);
  draw_lines(r, {"abc hellodef"});
  EXPECT_EQ(differ(to.shot(), r.shot()), 0);
  WyseClearClipboard();
}

TEST(WyseRedraw, ViewRectangleFollowsTheWindowOrTheObject) {
  Control c(150, 60);
  WyseSetViewRect(c.ed);
  EXPECT_EQ(c.ed->view_left, 0);
  EXPECT_EQ(c.ed->view_right, 150);
  EXPECT_EQ(c.ed->view_bottom, 60);
  EXPECT_EQ(c.ed->wrap_width, 148);

  // A static rich text draws on its page at the object's place.
  richkit::Control s;
  richkit::FakeOwner owner(16);
  owner.obj.x = 30;
  owner.obj.y = 40;
  owner.obj.width = 1;
  owner.obj.height = 20;
  s->owner = &owner.obj;
  WyseSetViewRect(s);
  EXPECT_EQ(s->view_left, 30);
  EXPECT_EQ(s->view_top, 40);
  EXPECT_EQ(s->view_right, 31);
  EXPECT_EQ(s->view_bottom, 60);
  EXPECT_EQ(s->wrap_width, 29);   // measured from the window's origin
  s->owner = nullptr;
}

TEST(WyseRedraw, TransparentOwnerPaintsOnlyAfterItsCapture) {
  Control c(200, 40);
  richkit::FakeOwner owner(14);
  owner.obj.transparent = 1;
  owner.obj.win_index = -1;
  owner.obj.flags = SMO_F_REFRESHING;   // the refresh itself is not under test
  c.ed->owner = &owner.obj;
  const char *text = "see through";
  WyseUnBundleTxtBlk(c.ed, text, std::strlen(text), WYSE_UNPACK_REPLACE);
  TextFormatter(c.ed, 0, -1);
  Reference blank(c);
  XClearArea(display, c.window(), 0, 0, 0, 0, True);
  wysewin::app().pump();
  EXPECT_EQ(differ(c.shot(), blank.shot()), 0);   // the refresh was asked for, nothing painted
  owner.obj.flags |= SMO_F_CAPTURED;
  XClearArea(display, c.window(), 0, 0, 0, 0, True);
  wysewin::app().pump();
  EXPECT_FALSE(owner.obj.flags & SMO_F_CAPTURED);
  Reference r(c);
  draw_lines(r, {"see through"});
  EXPECT_EQ(differ(c.shot(), r.shot()), 0);
  c.ed->owner = nullptr;
}

}  // namespace
