// The rich-text control's messages that work on text, runs and selection.
#include <string>

#include "tests/text/richkit.h"
#include "text/inputmask.h"

using richkit::Control;

namespace {

long send(WyseEdit *ed, unsigned msg, unsigned w = 0, long l = 0) { return WysEditProc(ed, msg, w, l); }
long range(unsigned start, unsigned end) { return static_cast<long>(end << 16 | start); }

TEST(WyseMessages, DeleteSelectAndCaret) {
  Control c;
  EXPECT_EQ(send(c, 1074), 0);   // empty text
  richkit::set_text(c, "hello world");
  c->caret = 11;
  EXPECT_EQ(send(c, 1074), 11);   // caret at the end, nothing selected
  send(c, 1073, 0, range(6, 40));
  EXPECT_EQ(c->sel_start, 6);
  EXPECT_EQ(c->sel_end, 11);   // cut to the length
  EXPECT_EQ(c->caret, 11);
  EXPECT_EQ(send(c, 1085), range(6, 11));
  EXPECT_EQ(send(c, 1102), 5);
  EXPECT_EQ(send(c, 1074), 6);
  EXPECT_EQ(richkit::text(c), "hello ");
  send(c, 1073, 0, range(3, 3));
  EXPECT_EQ(c->sel_start, 0xFFFF);
  EXPECT_EQ(send(c, 1102), 6);
  send(c, 1093, 0, 99);
  EXPECT_EQ(send(c, 1105), 6);
  send(c, 1093, 0, 0);
  EXPECT_EQ(send(c, 1074), 5);
  EXPECT_EQ(richkit::text(c), "ello ");
}

TEST(WyseMessages, DeletingEverythingKeepsItsStyleForTyping) {
  Control c;
  richkit::set_text(c, "abc");
  InsertAttribute(c, 0, 3, 2, 7);
  send(c, 1073, 0, range(0, 3));
  EXPECT_EQ(send(c, 1074), 0);
  send(c, 258, 'x');
  EXPECT_EQ(richkit::text(c), "x");
  EXPECT_EQ(richkit::runs(c, 2), "2:0-1=7");
}

TEST(WyseMessages, SettingAttributes) {
  Control c;
  richkit::set_text(c, "one\rtwo\rthree");
  c->caret = 5;
  send(c, 1026, 0, 9);   // no selection: no run, a new base
  EXPECT_EQ(richkit::runs(c, 2), "");
  EXPECT_EQ(c->attr[2], 9);
  send(c, 1028, 0, 3);   // hot text without a selection: nothing
  EXPECT_EQ(richkit::runs(c, 4), "");
  send(c, 1031, 0, 1);   // alignment goes to the caret's paragraph
  EXPECT_EQ(richkit::runs(c, 7), "7:4-8=1");
  send(c, 1073, 0, range(2, 6));
  send(c, 1032, 0, 20);   // spacing over the paragraphs the selection touches
  EXPECT_EQ(richkit::runs(c, 8), "8:0-8=20");
  send(c, 1027, 0, 4);
  EXPECT_EQ(richkit::runs(c, 3), "3:2-6=4");
  EXPECT_NE(send(c, 1083), 0);
  EXPECT_EQ(send(c, 1113, 5, 3), range(2, 6));
  EXPECT_EQ(send(c, 1122, 0xFFFF, 7), range(4, 8));
  EXPECT_EQ(send(c, 1122, 4, 7), 0);
  InsertAttribute(c, 9, 12, 4, 6);
  EXPECT_EQ(send(c, 1086, 10), 6);
  EXPECT_EQ(send(c, 1086, 2), 0);
}

TEST(WyseMessages, AttributesAtTheReferencePosition) {
  Control c;
  richkit::set_text(c, "abcd");
  InsertAttribute(c, 0, 2, 2, 5);
  int v[WYSE_KINDS];
  c->caret = 2;
  send(c, 1081, 0, reinterpret_cast<long>(v));
  EXPECT_EQ(v[2], c->attr[2]);
  send(c, 1081, 1, reinterpret_cast<long>(v));   // one character back
  EXPECT_EQ(v[2], 5);
  c->caret = 4;   // at the end: the last character
  InsertAttribute(c, 3, 4, 2, 8);
  send(c, 1081, 0, reinterpret_cast<long>(v));
  EXPECT_EQ(v[2], 8);
}

TEST(WyseMessages, TypingInsertsOrOverwrites) {
  Control c;
  richkit::set_text(c, "ab\rcd");
  c->caret = 1;
  send(c, 258, 'X');
  EXPECT_EQ(richkit::text(c), "aXb\rcd");
  EXPECT_EQ(send(c, 1097, 0xFFFF), 1);
  EXPECT_EQ(send(c, 1097, 0), 0);
  send(c, 258, 'Y');   // overwrites the b
  send(c, 258, 'Z');   // a carriage return is never overwritten
  EXPECT_EQ(richkit::text(c), "aXYZ\rcd");
  send(c, 258, 8);   // BackSpace and Escape are not characters
  send(c, 258, 27);
  EXPECT_EQ(richkit::text(c), "aXYZ\rcd");
  send(c, 1072, 1);   // read-only
  send(c, 258, 'Q');
  EXPECT_EQ(richkit::text(c), "aXYZ\rcd");
  send(c, 1072, 0);
  send(c, 1101, '!');
  EXPECT_EQ(richkit::text(c), "aXYZ\rcd!");
  EXPECT_EQ(c->caret, 8);
}

TEST(WyseMessages, TheTextStopsAtThePositionLimit) {
  Control c;
  std::string full(WYSE_MAX_TEXT, 'x');
  ASSERT_EQ(WyseUnBundleTxtBlk(c, full.c_str(), full.size(), 0), 1);
  c->caret = 10;
  send(c, 258, 'y');
  send(c, 1101, 'z');
  EXPECT_EQ(c->text.used, WYSE_MAX_TEXT);
  EXPECT_EQ(richkit::beeps, 2);
  EXPECT_EQ(std::string(WyseText(c)).find_first_not_of('x'), std::string::npos);
  send(c, 1097, 0);   // overwriting keeps the length and is allowed
  send(c, 258, 'o');
  EXPECT_EQ(WyseText(c)[10], 'o');
}

TEST(WyseMessages, ReplacingTheSelection) {
  struct Case {
    unsigned start, end;
    const char *with, *text;
  } cases[] = {{2, 5, "XYZ", "abXYZfg"}, {2, 5, "X", "abXfg"}, {2, 5, "WXYZ!", "abWXYZ!fg"}, {3, 3, "no", "abcdefg"}};
  for (const Case &k : cases) {
    Control c;
    richkit::set_text(c, "abcdefg");
    send(c, 1073, 0, range(k.start, k.end));
    send(c, 1095, 0, reinterpret_cast<long>(k.with));
    EXPECT_EQ(richkit::text(c), k.text) << k.with;
    EXPECT_EQ(c->sel_start, 0xFFFF);
  }
}

TEST(WyseMessages, SearchAndPlainText) {
  Control c;
  richkit::set_text(c, "ab\rcd\rab");
  EXPECT_EQ(send(c, 1094, 0, reinterpret_cast<long>("ab")), 0);
  EXPECT_EQ(send(c, 1094, 1, reinterpret_cast<long>("ab")), 6);
  EXPECT_EQ(send(c, 1094, 7, reinterpret_cast<long>("ab")), 0xFFFFFFFFL);   // longer than the rest
  EXPECT_EQ(send(c, 1094, 99, reinterpret_cast<long>("cd")), 3);            // start beyond: from 0
  EXPECT_EQ(send(c, 1121, 0, reinterpret_cast<long>("ab")), 0xFFFFFFFFL);
  char buf[32];
  EXPECT_EQ(send(c, 13, sizeof buf, reinterpret_cast<long>(buf)), static_cast<long>(sizeof buf));
  EXPECT_STREQ(buf, "ab\r\ncd\r\nab");
  // The length is the buffer the copy needs.
  EXPECT_EQ(send(c, 14), static_cast<long>(std::strlen(buf) + 1));
  char small[5];
  EXPECT_EQ(_AscPut(c, sizeof small, small, 0), 4u);
  EXPECT_STREQ(small, "ab\r\n");
  char four[4];
  EXPECT_EQ(_AscPut(c, sizeof four, four, 0), 3u);
  EXPECT_STREQ(four, "ab\r");   // no room for the line feed
  send(c, 1073, 0, range(3, 5));
  EXPECT_EQ(send(c, 1103), 3);
  send(c, 1104, sizeof buf, reinterpret_cast<long>(buf));
  EXPECT_STREQ(buf, "cd");
}

TEST(WyseMessages, StoredContentMessages) {
  Control c;
  send(c, 1109, 0x1234);
  send(c, 1088, 5, reinterpret_cast<long>("hello"));
  EXPECT_EQ(richkit::text(c), "hello");
  auto *block = reinterpret_cast<unsigned char *>(send(c, 1084));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block[16] | block[17] << 8, 0x1234);   // the spare word travels in the header
  EXPECT_EQ(static_cast<unsigned>(send(c, 1077)), 29u + 8 + 22 + 5 * 9 + 5);
  Control d;
  richkit::set_text(d, "[]");
  d->caret = 1;
  send(d, 1075, 0, reinterpret_cast<long>(block));   // a block carries no size: its header tells
  EXPECT_EQ(richkit::text(d), "[hello]");
  send(d, 1073, 0, range(0, 1));
  send(d, 1075, 0, reinterpret_cast<long>("<"));
  EXPECT_EQ(richkit::text(d), "<hello]");
  std::free(block);
  EXPECT_EQ(send(d, 1098, 0xFFFF), 0x1001);
  EXPECT_EQ(send(d, 1079), 0);
  EXPECT_EQ(send(d, 1108), 0);
  EXPECT_EQ(send(d, 1030, 0, 5), 0);   // no message sets kind 6
  EXPECT_EQ(send(nullptr, 13), 0);
  EXPECT_EQ(send(nullptr, 1074), 1);
}

}  // namespace

namespace {

TEST(WyseClipboard, CutCopyPasteBetweenControlsCarryStyle) {
  WyseClearClipboard();
  Control a;
  richkit::set_text(a, "red and plain");
  XColor red{};
  red.red = 65535;
  unsigned short row = WyseLoadColor(nullptr, &a->colors, red, 1, 0);
  InsertAttribute(a, 0, 3, 2, row);
  InsertAttribute(a, 0, 3, 1, WyseLoadFont(nullptr, &a->fonts, "FAM:Times;PNT:12"));

  Control b;
  richkit::set_text(b, "<>");
  b->caret = 1;
  WysEditProc(b, 770, 0, 0);   // empty clipboard: only the bell
  EXPECT_EQ(richkit::text(b), "<>");
  EXPECT_EQ(richkit::beeps, 1);
  EXPECT_NE(b->flags & WYSE_F_MODIFIED, 0);

  WysEditProc(a, 1073, 0, 4L << 16 | 0);
  WysEditProc(a, 768, 0, 0);   // cut "red "
  EXPECT_EQ(richkit::text(a), "and plain");
  b->caret = 1;
  WysEditProc(b, 770, 0, 0);
  WysEditProc(b, 1093, 0, 5);
  WysEditProc(b, 770, 0, 0);   // the clipboard stays for a second paste
  EXPECT_EQ(richkit::text(b), "<red red >");
  int v[WYSE_KINDS];
  GetTextAttribute(b, 6, v, nullptr);
  EXPECT_EQ(WyseColorRows(&b->colors)[v[2]].color.red, 65535);
  EXPECT_STREQ(WyseFontRows(&b->fonts)[v[1]].spec, "FAM:Times;PNT:12");
  EXPECT_EQ(b->sel_start, 5);   // what came in is the selection
  EXPECT_EQ(b->sel_end, 9);

  WysEditProc(a, 1073, 0, 9L << 16 | 4);
  WysEditProc(a, 769, 0, 0);   // copy keeps the text
  EXPECT_EQ(richkit::text(a), "and plain");
  WysEditProc(a, 771, 0, 0);   // clear deletes without the clipboard
  EXPECT_EQ(richkit::text(a), "and ");
  WysEditProc(a, 770, 0, 0);
  EXPECT_EQ(richkit::text(a), "and plain");
  WyseBeepEnabled = 0;
  WyseClearClipboard();
  WysEditProc(a, 770, 0, 0);
  EXPECT_EQ(richkit::beeps, 1);   // silenced
  WyseBeepEnabled = 1;
}

}  // namespace
