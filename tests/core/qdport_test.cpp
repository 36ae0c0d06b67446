// Porting older QD files: slot ids of files before 5.11, slot encodings of
// older versions and other platforms, and old icon layouts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/packet.h"
#include "core/qdport.h"
#include "core/report.h"
#include "core/restore.h"
#include "lib/colorcell.h"
#include "tests/support/qdwriter.h"

namespace {

// Stand-ins for the word tables, the font conversion and the slot store.
const std::map<std::string, int> verbs = {{"SHOW", 100}, {"ERASE", 101}};
const std::map<std::string, int> colors = {{"RED", 5}};
const std::map<std::string, int> events = {{"CLICK", 8000}};
const std::map<std::string, int> properties = {{"TEXT", 4000}, {"FGCOLOR", 4007}, {"FILE", 4068}, {"FONT", 4070}};

// Returns 0 for a word the table lacks. TokenizeOld below relies on that: "hello" is in none of
// the four tables, so it keeps its old word number and its text. The word must not be null,
// because the lookup builds a std::string from it.
int find(const std::map<std::string, int> &m, const char *w) {
  auto it = m.find(w);
  return it == m.end() ? 0 : it->second;
}
int fake_verb(const char *w) { return find(verbs, w); }
int fake_color(const char *w) { return find(colors, w); }
int fake_event(const char *w) { return find(events, w); }
int fake_property(const char *w) { return find(properties, w); }

// The texts handed to fake_store, in order of the calls. SetUp empties the list, and KeyNames
// reads it to see each step of a replacement.
std::vector<std::string> stores;
// Notes the text first and then stores it through put_dname, so a test sees both the sequence of
// stores and the final slot. The result of put_dname is passed on, but its error code stays in the
// local variable.
int fake_store(IcoPacket *icon, int slot, const char *text, int) {
  stores.push_back(text);
  int error = 0;
  return put_dname(ICOhandle(icon), slot, text, &error);
}
// Plays the three outcomes of a font conversion: no result for "none", an empty result for
// "empty", and otherwise the name behind "FAM:". The strings come from strdup, so whoever receives
// one has to release it with free.
char *fake_font(const char *internal) {
  if (std::strcmp(internal, "none") == 0) return nullptr;
  if (std::strcmp(internal, "empty") == 0) return strdup("");
  return strdup((std::string("FAM:") + internal).c_str());
}

// Replaces the services that the porting code calls through the global qdPortServices and frees
// the packets that a test registers in made_.
class Port : public testing::Test {
 protected:
  void SetUp() override {
    // The whole struct is saved before the first member changes, so TearDown also undoes what a
    // single test sets later, such as scale_color in ColoursOfOlderFiles.
    saved_ = qdPortServices;
    qdPortServices.verb_id = fake_verb;
    qdPortServices.color_id = fake_color;
    qdPortServices.event_id = fake_event;
    qdPortServices.property_id = fake_property;
    qdPortServices.store_text = fake_store;
    qdPortServices.font_to_tagged = fake_font;
    stores.clear();
  }
  void TearDown() override {
    qdPortServices = saved_;
    // Each handle in made_ is freed here, so a packet that has already been freed, such as one
    // replaced by ResizeIcon, must not be in the list.
    for (IcoHandle h : made_) ICOdlc_packet(h, ICOpacket(h));
  }
  // A packet of `type` whose slot `slot` holds `text` with `id`.
  IcoPacket *icon(int type, int slot, const char *text, std::uint16_t id = 0, std::uint16_t attr = 0) {
    // One more than the index, so that the tested slot exists and is the last: slot 2 gives a
    // packet with slots 0 to 2.
    IcoHandle h = ICOnew_packet(static_cast<unsigned>(slot + 1));
    made_.push_back(h);
    IcoPacket *p = ICOpacket(h);
    p->type = static_cast<std::uint16_t>(type);
    int error = 0;
    put_dname(h, slot, text, &error);
    // Set after the text, so that the id and attribute of the case are what the tested function
    // finds.
    p->slot[slot].id = id;
    p->slot[slot].attr = attr;
    return p;
  }
  std::vector<IcoHandle> made_;

 private:
  QdPortServices saved_;
};

// A slot without text has null data, which shows as "(none)" here. Since put_dname stores an empty
// text as null, an empty text reads the same way.
const char *text_of(const IcoPacket *p, int slot) { return p->slot[slot].data ? p->slot[slot].data : "(none)"; }

// A whole file through the loader, freed when it goes.
struct Flow {
  IcoHandle head = ICO_NONE;
  std::string out;
  // Each Flow writes the same path, so a later one overwrites the file of the one before. That
  // does no harm, as the file is read within the constructor. What the loader prints is kept in
  // out, which the tests show when a load fails.
  explicit Flow(const std::string &desc) {
    std::string path = testing::TempDir() + "port.qd";
    std::string bytes = qdw::write(qdw::parse(desc));
    FILE *f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    testing::internal::CaptureStdout();
    head = RSTrestore(path.c_str(), 3);
    out = testing::internal::GetCapturedStdout();
  }
  ~Flow() {
    // After a failed load head is no active handle, and there is nothing to free.
    if (ICOisact(head)) ICOdlc_all(head);
  }
  IcoPacket *p() const { return ICOpacket(head); }
  // Follows next n times, so at(0) is the first icon. The end of the chain is not checked: n must
  // be smaller than the number of icons linked by next.
  IcoPacket *at(int n) const {
    IcoHandle h = head;
    while (n-- > 0) h = ICOpacket(h)->next;
    return ICOpacket(h);
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// Slot ids of files older than 5.11

TEST_F(Port, TokenizeOldSlotIds) {
  // In each row, old is the id in the file, id the one expected, and kept the text that remains.
  // The word number is the low ten bits: 0x7c12 & 0x3ff is 0x12. In the results 0x8000 marks a
  // variable and 0x4000 free text, so "@V" in a free-text slot gives 0xC000. For the If icon
  // 0x4000 wins over 0x2000, which is why 0x6000 gives 294 like 0x4000; with none of the three
  // bits set the result is 293.
  struct Case { int type, slot; std::uint16_t old; const char *text; std::uint16_t id; const char *kept; } cases[] = {
      // A known word becomes its id and the text goes: verbs, colours,
      // events, properties, in that order.
      {1, 0, 0x12, "SHOW", 100, "(none)"},
      {1, 0, 0x12, "RED", 5, "(none)"},
      {1, 0, 0x12, "CLICK", 8000, "(none)"},
      {1, 0, 0x12, "TEXT", 4000, "(none)"},
      // Otherwise the old 10-bit word number, unless it was 0 or 0x3ff.
      {1, 0, 0x7c12, "hello", 0x12, "hello"},
      {1, 0, 0x0000, "hello", 0x3fff, "hello"},
      {1, 0, 0x03ff, "hello", 0x3fff, "hello"},
      {1, 0, 0x0000, nullptr, 0x3fff, "(none)"},
      // Variable references: "@" first or second, and no comma.
      {1, 0, 0x12, "@SCORE", 0x8000, "@SCORE"},
      {1, 0, 0x12, " @X", 0x8000, " @X"},
      {1, 0, 0x12, "@X,@Y", 0x12, "@X,@Y"},
      // Free-text slots keep their text as text.
      {1, 1, 0x12, "SHOW", 0x4000, "SHOW"},
      {1, 3, 0x12, "SHOW", 0x4000, "SHOW"},
      {1, 2, 0x12, "SHOW", 100, "(none)"},
      {4, 5, 0x12, "SHOW", 0x4000, "SHOW"},
      {4, 0, 0x12, "@V", 0xC000, "@V"},
      {12, 1, 0x12, "RED", 5, "(none)"},
      {12, 2, 0x12, "RED", 0x4000, "RED"},
      {12, 9, 0x12, "RED", 0x4000, "RED"},
      {94, 0, 0x12, "SHOW", 100, "(none)"},
      {94, 4, 0x12, "SHOW", 0x4000, "SHOW"},
      {95, 2, 0x12, "SHOW", 100, "(none)"},
      {95, 1, 0x12, "SHOW", 0x4000, "SHOW"},
      {95, 3, 0x12, "SHOW", 0x4000, "SHOW"},
      {120, 4, 0x12, "SHOW", 100, "(none)"},
      {120, 5, 0x12, "SHOW", 0x4000, "SHOW"},
      {125, 2, 0x12, "SHOW", 0x4000, "SHOW"},
      // The comparison of an old If icon was kept in bits of slot 1's id.
      {68, 1, 0x4000, "x", 294, "x"},
      {68, 1, 0x6000, "x", 294, "x"},
      {68, 1, 0x2000, "x", 295, "x"},
      {68, 1, 0x1000, "@A", 296, "@A"},
      {68, 1, 0x0012, "SHOW", 293, "SHOW"},
      {68, 0, 0x0012, "SHOW", 0x4000, "SHOW"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.slot) + " " + (c.text ? c.text : "null"));
    IcoPacket *p = icon(c.type, c.slot, c.text, c.old);
    // Starts at -1, so the check for 0 below proves that the function set it.
    int error = -1;
    EXPECT_EQ(TokenizeOld(ICOhandle(p), c.slot, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(p->slot[c.slot].id, c.id);
    EXPECT_STREQ(text_of(p, c.slot), c.kept);
  }
}

TEST_F(Port, OldFilesThroughTheLoader) {
  // Version 5.00 lies before both 5.11 and 6.01, so the slot ids are converted and the attribute
  // words remade in the same load.
  Flow f("file version=5.00 platform=WS\n"
         "icon type=68 name=\"If\" next=2\nslot text=\"@A\"\nslot id=0x2000 text=\"5\"\n"
         "icon type=1 name=\"Show\" next=3\nslot id=0x15 text=\"PICS\\\\A.GIF\"\nslot text=\"SHOW\"\n"
         "icon type=69 name=\"Var\"\nslot id=0x21 text=\"@X\"\nslot id=0x33 expr=\"01\"\n");
  ASSERT_TRUE(ICOisact(f.head)) << f.out;
  EXPECT_EQ(f.p()->slot[0].id, 0xC000);   // variable, free text
  EXPECT_EQ(f.p()->slot[1].id, 295);
  // Before 6.01 the attribute word is remade: source class and data type.
  EXPECT_EQ(f.p()->slot[0].attr, 0x0002);
  IcoPacket *show = f.at(1);
  EXPECT_EQ(show->slot[0].id, 0x15);
  // The low digit 2 is the class of the platform and the next one the data type, here 7 as
  // QDDataType gives for slot 0 of type 1. The same pattern gives 0x32 for slot 1 and 0x62 for the
  // expression below.
  EXPECT_EQ(show->slot[0].attr, 0x0002 | (7 << 4) | SLOT_A_CONVERT);
  EXPECT_STREQ(text_of(show, 0), "PICS\\A.GIF");   // class 2 keeps its file names
  // "SHOW" is a known verb, but slot 1 of this icon type is free text, so it gets no verb id.
  EXPECT_EQ(show->slot[1].id, 0x4000);
  EXPECT_EQ(show->slot[1].attr, 0x0002 | (3 << 4));
  IcoPacket *var = f.at(2);
  EXPECT_EQ(var->slot[1].id, 0x33);   // the expression slot keeps its id
  EXPECT_EQ(var->slot[1].attr, 0x0002 | (6 << 4));
  // The length word counts itself: two bytes of length and the one byte 01 make 3, stored low byte
  // first.
  EXPECT_EQ(std::string(var->slot[1].data, 3), std::string("\x03\x00\x01", 3));
}

// ---------------------------------------------------------------------------
// Slot encodings

TEST_F(Port, KeyNames) {
  // In the 6.00 rows attr is 0 and the data type follows from icon type and slot: 5 for 71/2 and
  // 15 for 14/1. In the 6.02 rows the type stored in attr decides, so type 20 is converted with 5
  // but not with 15. Names are replaced wherever they occur, even several times or with no
  // separator between them; bits is the expected state of SLOT_A_CONVERT.
  struct Case { int type, slot; int version; std::uint16_t attr; const char *text, *want; std::uint16_t bits; } cases[] = {
      {71, 2, 600, 0, "SHIFT-UP_ARROW", "SHIFT-UP", 0},
      {71, 2, 600, 0, "DELETE", "DEL", 0},
      {71, 2, 600, 0, "UP_ARROW,DOWN_ARROW,PREVIOUS,PREVIOUS", "UP,DOWN,PRIOR,PRIOR", 0},
      {71, 2, 600, 0, "INSERTBACKSPACELEFT_ARROWRIGHT_ARROW", "INSBSLEFTRIGHT", 0},
      {71, 2, 600, 0, "F1", "F1", 0},
      {14, 1, 600, 0, "DELETE", "DEL", SLOT_A_CONVERT},
      {20, 0, 602, 5 << 4, "DELETE", "DEL", 0},
      {14, 1, 602, 15 << 4, "DELETE", "DEL", SLOT_A_CONVERT},
      {20, 0, 602, 15 << 4, "DELETE", "DELETE", 0},   // marked key names: the input icon alone
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    IcoPacket *p = icon(c.type, c.slot, c.text, 0x3fff, c.attr);
    const QdReadContext ctx = {qdTranslateIconType, c.version, 2, 0, 1};
    int error = -1;
    qdPortField(ICOhandle(p), c.slot, &ctx, &error);
    EXPECT_EQ(error, 0);
    EXPECT_STREQ(text_of(p, c.slot), c.want);
    EXPECT_EQ(p->slot[c.slot].attr & SLOT_A_CONVERT, c.bits);
  }
  // Each replacement is stored on its own.
  stores.clear();
  IcoPacket *p = icon(71, 2, "DELETE+INSERT", 0x3fff);
  const QdReadContext ctx = {qdTranslateIconType, 600, 3, 0, 1};
  // A null error pointer is accepted.
  qdPortField(ICOhandle(p), 2, &ctx, nullptr);
  // The second store starts from the result of the first, so DELETE is already DEL when INSERT is
  // replaced.
  EXPECT_EQ(stores, (std::vector<std::string>{"DEL+INSERT", "DEL+INS"}));
}

TEST_F(Port, ColoursOfOlderFiles) {
  // The scaler may lengthen the text ("-1" reads as 65535, giving "255");
  // this one adds five characters.
  qdPortServices.scale_color = [](int direction, char *text, std::size_t size) {
    // Lengthens the text only for direction 0. The bound keeps one byte for the terminating NUL,
    // and the suffix arrives whole only if the caller's buffer has room beyond the text itself.
    if (direction == 0) std::strncat(text, "/8bit", size - std::strlen(text) - 1);
  };
  // Scaling needs a version before 6.01 and a class other than 1. A variable reference has no
  // components to scale, so "@COLOR" keeps its text and is marked with SLOT_A_VARCOLOR instead.
  struct Case { int version, pclass; const char *text, *want; std::uint16_t var; } cases[] = {
      {600, 2, "65535,32768,256", "65535,32768,256/8bit", 0},
      {510, 3, "1,-1,-1", "1,-1,-1/8bit", 0},
      {600, 2, "@COLOR", "@COLOR", SLOT_A_VARCOLOR},
      {600, 1, "65535,32768,256", "65535,32768,256", 0},   // class 1 stored 8-bit colours
      {601, 2, "65535,32768,256", "65535,32768,256", 0},
      {602, 3, "65535,32768,256", "65535,32768,256", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.version));
    // The attribute word already says data type 1, a colour, so the 6.02 row shows that the
    // version alone keeps the text from being scaled.
    IcoPacket *p = icon(12, 1, c.text, 0x3fff, 1 << 4);
    const QdReadContext ctx = {qdTranslateIconType, c.version, c.pclass, 0, 1};
    qdPortField(ICOhandle(p), 1, &ctx, nullptr);
    EXPECT_STREQ(text_of(p, 1), c.want);
    EXPECT_EQ(p->slot[1].attr & SLOT_A_VARCOLOR, c.var);
  }
  // With the colour library's own scaler: each component divided by 256.
  qdPortServices.scale_color = ScaleColorStr;
  Flow f("file version=5.00 platform=WS\nicon type=12\nslot\nslot text=\"65535,32768,256\"\n");
  ASSERT_TRUE(ICOisact(f.head)) << f.out;
  // Integer division drops the remainder: 65535 / 256 is 255, 32768 / 256 is 128 and 256 / 256 is
  // 1.
  EXPECT_STREQ(text_of(f.p(), 1), "255,128,1");
  EXPECT_EQ(f.p()->slot[1].attr, 0x0002 | (1 << 4));
}

TEST_F(Port, FontsFileNamesAndDefaults) {
  // A font text stays as it was when the conversion gives nothing or an empty string. File names
  // change for class 1 alone, to lower case with forward slashes, and only where the data type is
  // 3: the command in slot 0 of type 4 keeps its text and gets SLOT_A_CONVERT. The text "Default"
  // is filled in for an empty slot 2 of type 104, though not in a 6.01 file of class 3, which is
  // not ported.
  struct Case { int type, slot, version, pclass; std::uint16_t attr; const char *text, *want; std::uint16_t bits; } cases[] = {
      {96, 0, 600, 2, 0, "Adobe/Times/Bold/Roman/Normal/12", "FAM:Adobe/Times/Bold/Roman/Normal/12", 0},
      {107, 0, 600, 2, 0, "@FONT", "@FONT", SLOT_A_VARCOLOR},
      {96, 0, 600, 2, 0, "none", "none", 0},
      {96, 0, 600, 2, 0, "empty", "empty", 0},
      {1, 1, 600, 1, 0, "PICS\\Dir\\A.GIF", "pics/dir/a.gif", 0},
      {1, 1, 602, 1, 3 << 4, "PICS\\A.GIF", "pics/a.gif", 0},
      {1, 1, 601, 1, 3 << 4, "PICS\\A.GIF", "pics/a.gif", 0},
      {1, 1, 601, 2, 3 << 4, "PICS\\A.GIF", "PICS\\A.GIF", 0},   // 6.01 of class 2 or 3: no porting
      {1, 1, 600, 3, 0, "PICS\\A.GIF", "PICS\\A.GIF", 0},
      {4, 0, 600, 1, 0, "USE DATA\\X.DBF", "USE DATA\\X.DBF", SLOT_A_CONVERT},
      {1, 0, 602, 2, 7 << 4, "text", "text", SLOT_A_CONVERT},
      {104, 2, 602, 2, 0, nullptr, "Default", 0},
      {104, 2, 600, 3, 0, nullptr, "Default", 0},
      {104, 2, 601, 3, 0, nullptr, "(none)", 0},
      {105, 2, 602, 2, 0, nullptr, "(none)", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + (c.text ? c.text : "null"));
    IcoPacket *p = icon(c.type, c.slot, c.text, 0x3fff, c.attr);
    const QdReadContext ctx = {qdTranslateIconType, c.version, c.pclass, 0, 1};
    int error = -1;
    // The result is 1 even for the rows in which nothing is changed.
    EXPECT_EQ(qdPortField(ICOhandle(p), c.slot, &ctx, &error), 1);
    EXPECT_EQ(error, 0);
    EXPECT_STREQ(text_of(p, c.slot), c.want);
    EXPECT_EQ(p->slot[c.slot].attr & (SLOT_A_VARCOLOR | SLOT_A_CONVERT), c.bits);
  }
}

TEST_F(Port, TheExpressionSlotIsNoText) {
  // Whatever its attribute word claims, a compiled expression is not
  // touched by the rules for texts.
  for (int dtype : {1, 3, 4, 5, 15}) {
    SCOPED_TRACE(dtype);
    // The data type is written into the attribute word of the file, because version 6.02 goes by
    // the stored type. The text inside the expression is DELETE, which the key name rule for types
    // 5 and 15 would shorten to DEL.
    Flow f("file version=6.02 platform=IB\nicon type=69\nslot\nslot attr=" + std::to_string(dtype << 4) +
           " expr=\"06 0600 44454C455445\"\n");
    ASSERT_TRUE(ICOisact(f.head)) << f.out;
    // The length 11 is 2 bytes for the length word, 1 for the 06, 2 for the string length and 6
    // letters. The literal is split before DELETE because its D and E would otherwise be read as
    // digits of the hex escape, and the explicit count is needed because the bytes contain NULs.
    EXPECT_EQ(std::string(f.p()->slot[1].data, 11), std::string("\x0b\x00\x06\x06\x00" "DELETE", 11));
  }
}

TEST_F(Port, DataTypes) {
  // Type and slot alone settle the data type, except in slot 3 of type 33, where the property
  // named in slot 2 decides. An unknown or absent property gives 0, and so does a slot without a
  // type.
  struct Case { int type, slot; const char *property; int dtype; } cases[] = {
      {12, 1, nullptr, 1}, {120, 4, nullptr, 1}, {0, 0, nullptr, 2}, {105, 1, nullptr, 2},
      {1, 1, nullptr, 3},  {90, 0, nullptr, 3},  {96, 0, nullptr, 4}, {107, 0, nullptr, 4},
      {71, 2, nullptr, 5}, {69, 1, nullptr, 6},  {1, 0, nullptr, 7},  {14, 1, nullptr, 15},
      {1, 3, nullptr, 0},  {12, 0, nullptr, 0},  {200, 0, nullptr, 0},
      {33, 3, "TEXT", 2},  {33, 3, "FGCOLOR", 1}, {33, 3, "FILE", 3}, {33, 3, "FONT", 4},
      {33, 3, "UNKNOWN", 0}, {33, 3, nullptr, 0}, {33, 2, "TEXT", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.slot));
    // Four slots are enough for the property in slot 2. The row 120/4 asks about a slot that this
    // packet lacks and still gets its type, since that answer does not depend on the slot's
    // contents.
    IcoHandle h = ICOnew_packet(4);
    made_.push_back(h);
    ICOpacket(h)->type = static_cast<std::uint16_t>(c.type);
    put_dname(h, 2, c.property, nullptr);
    EXPECT_EQ(QDDataType(h, c.slot), c.dtype);
  }
  // The property slot missing altogether.
  IcoHandle h = ICOnew_packet(0);
  made_.push_back(h);
  ICOpacket(h)->type = 33;
  // The packet has no slots at all, so the number of slots has to be checked before slot 2 is read
  // for the property name.
  EXPECT_EQ(QDDataType(h, 3), 0);
}

TEST_F(Port, StoringSlotTexts) {
  IcoPacket *p = icon(0, 0, "hello world");
  const IcoHandle h = ICOhandle(p);
  int error = 0;
  // The new text may be part of the old one.
  EXPECT_EQ(put_dname(h, 0, p->slot[0].data + 6, &error), 1);
  EXPECT_STREQ(text_of(p, 0), "world");
  EXPECT_EQ(put_dname(h, 0, "", &error), 1);
  EXPECT_EQ(p->slot[0].data, nullptr);
  EXPECT_EQ(put_dname(h, 0, "again", &error), 1);
  // Makes the next allocation fail. The store must then return 0, report 22016 and leave "again"
  // in place, so the old text may go only once the new one exists. The call with 0 ends the
  // failure before anything else allocates.
  MEMfail_next(1);
  EXPECT_EQ(put_dname(h, 0, "lost", &error), 0);
  MEMfail_next(0);
  EXPECT_EQ(error, 22016);
  EXPECT_STREQ(text_of(p, 0), "again");
  // The packet has slot 0 only; an index past the end is refused with 0.
  EXPECT_EQ(put_dname(h, 5, "no such slot", &error), 0);

  struct Case { int pclass; const char *text, *want; } names[] = {
      {1, "C:\\Apps\\DEMO.QD", "c:/apps/demo.qd"}, {2, "C:\\Apps\\DEMO.QD", "C:\\Apps\\DEMO.QD"},
      {3, "A\\B", "A\\B"}, {1, "", ""},
  };
  for (const Case &c : names) {
    char buf[64];
    std::strcpy(buf, c.text);
    // The name is changed in place. Its length stays the same, as letters and separators are
    // replaced one for one.
    qdPortFilename(c.pclass, buf);
    EXPECT_STREQ(buf, c.want);
  }
  qdPortFilename(1, nullptr);
}

// ---------------------------------------------------------------------------
// Old icon layouts

TEST_F(Port, OldLayoutsAreReplacedAndTheFlowFollows) {
  // The numbers in next, prev, alt, child and origin are 1-based positions in this description.
  // Types 90, 107 and 120 have old layouts here and are replaced by new packets, so every link to
  // one of them has to be moved to its replacement.
  Flow f("file version=5.00 platform=WS\n"
         "icon type=90 name=\"EXEC\" next=2\nslot text=\"prog\"\nslot text=\"a\"\nslot text=\"b\"\n"
         "icon type=90 name=\"Run\" prev=1 next=3\nslot text=\"prog\"\nslot\nslot\n"
         "icon type=68 name=\"If\" prev=2 next=5 alt=4\nslot\nslot\n"
         "icon type=107 name=\"Font\" origin=3 prev=3\nslot text=\"@F\"\nslot text=\"gone\"\nslot text=\"also\"\n"
         "icon type=0 name=\"Loop\" prev=3 child=6\n"
         "icon type=120 name=\"Input\" prev=5 next=7\nslot\nslot\nslot\nslot\nslot\nslot text=\"six\"\n"
         "icon type=102 name=\"End\" prev=6 alt=6\n"
         "icon type=90 name=\"Four\"\nslot\nslot\nslot\nslot\n");
  ASSERT_TRUE(ICOisact(f.head)) << f.out;
  IcoPacket *exec = f.p();
  ASSERT_EQ(exec->nslots, 4);
  // The new fourth slot depends on the icon's name: "EXEC" gives 187, while "Run" gives 264.
  EXPECT_EQ(exec->slot[3].id, 187);
  EXPECT_EQ(exec->slot[3].data, nullptr);
  EXPECT_STREQ(text_of(exec, 2), "b");
  IcoPacket *run = ICOpacket(exec->next);
  ASSERT_EQ(run->nslots, 4);
  EXPECT_EQ(run->slot[3].id, 264);
  // Both icons were replaced, so this holds only if the links between two new packets are also
  // right.
  EXPECT_EQ(ICOpacket(run->prev), exec);
  IcoPacket *iff = ICOpacket(run->next);
  IcoPacket *font = ICOpacket(iff->alt);
  EXPECT_EQ(font->type, 96);
  // Type 107 becomes type 96 with a single slot. The first text moves over and the other two are
  // dropped.
  ASSERT_EQ(font->nslots, 1);
  EXPECT_STREQ(text_of(font, 0), "@F");
  EXPECT_STREQ(font->name, "Font");
  EXPECT_EQ(ICOpacket(font->origin), iff);
  IcoPacket *loop = ICOpacket(iff->next);
  IcoPacket *input = ICOpacket(loop->child);
  ASSERT_EQ(input->nslots, 7);
  EXPECT_STREQ(text_of(input, 5), "six");
  // The six old slots are copied and the seventh, which the file did not have, starts with id 0.
  EXPECT_EQ(input->slot[6].id, 0);
  EXPECT_EQ(ICOpacket(input->prev), loop);
  // The loop end jumps back to the new packet, not to the freed one.
  EXPECT_EQ(ICOpacket(ICOpacket(input->next)->alt), input);
}

TEST_F(Port, ResizeIconAlone) {
  // Links that are special values are not followed.
  IcoHandle h = ICOnew_packet(3);
  ICOpacket(h)->type = 90;
  ICOpacket(h)->origin = 2;   // the run-only mark
  ICOpacket(h)->prev = ICO_NONE2;
  IcoHandle n = ResizeIcon(h);
  ASSERT_NE(n, ICO_NONE);
  // Only the new handle is registered: ResizeIcon has freed the old packet, and TearDown must not
  // free it again.
  made_.push_back(n);
  EXPECT_EQ(ICOpacket(n)->origin, 2u);
  EXPECT_EQ(ICOpacket(n)->nslots, 4);
  EXPECT_EQ(ResizeIcon(n), ICO_NONE);   // already of the new layout

  // Without memory for the new packet the old icon stays.
  IcoHandle old = ICOnew_packet(6);
  // Registered before the call, since a failed resize leaves this packet with the test.
  made_.push_back(old);
  ICOpacket(old)->type = 120;
  testing::internal::CaptureStdout();
  MEMfail_next(1);
  // ICO_NONE means that nothing was replaced, whether the layout was already new or memory ran
  // out. CVerr_text and the slot count below tell that this was the failure.
  EXPECT_EQ(ResizeIcon(old), ICO_NONE);
  MEMfail_next(0);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(CVerr_text, "Can't Make Dup Packet");
  EXPECT_EQ(ICOpacket(old)->nslots, 6);
}
