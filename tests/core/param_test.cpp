// Reading and storing icon parameters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/packet.h"
#include "core/param.h"
#include "core/var.h"

namespace {

struct Icon {
  IcoHandle h;
  explicit Icon(std::uint16_t type, unsigned slots = 3) : h(ICOnew_packet(slots)) { p()->type = type; }
  ~Icon() { ICOdlc_packet(h, p()); }
  IcoPacket *p() const { return ICOpacket(h); }
  void set(int slot, std::uint16_t id, std::uint16_t attr, const char *text) {
    p()->slot[slot].id = id;
    p()->slot[slot].attr = attr;
    if (text) {
      char *copy = static_cast<char *>(std::malloc(std::strlen(text) + 1));
      std::strcpy(copy, text);
      p()->slot[slot].data = copy;
    }
  }
};

constexpr std::uint16_t FREE = 0x3fff;
constexpr std::uint16_t VARREF = 0x8000 | 0x3fff;
constexpr std::uint16_t CONVERT = 0x100;
constexpr std::uint16_t FILENAME = 3 << 4;
constexpr std::uint16_t COLOUR = 1 << 4;

}  // namespace

TEST(Param, LiteralAndVariableSlots) {
  Icon ic(69);
  ic.set(0, FREE, 0, "plain text");
  ic.set(1, VARREF, 0, "@PARAMTESTVAR");
  ic.set(2, FREE, 0, nullptr);
  EXPECT_STREQ(_RUNget_data(ic.p(), 0), "plain text");
  EXPECT_STREQ(_RUNget_data(ic.p(), 2), "");

  // Reading a variable reference creates the variable, empty.
  EXPECT_EQ(VARlocate_variable(VAR_TABLE, "@PARAMTESTVAR"), VAR_NONE);
  EXPECT_STREQ(_RUNget_data(ic.p(), 1), "");
  VarHandle v = VARlocate_variable(VAR_TABLE, "@PARAMTESTVAR");
  ASSERT_NE(v, VAR_NONE);
  VARput_vvalue(v, "from the variable");
  EXPECT_STREQ(_RUNget_data(ic.p(), 1), "from the variable");

  // An id read through a variable that holds no verb is free text.
  EXPECT_EQ(_RUNget_id(ic.p(), 1), 0x3fff);
  EXPECT_EQ(_RUNget_id(ic.p(), 0), 0x3fff);
}

TEST(Param, ConvertedValues) {
  struct Case {
    std::uint16_t type;
    int slot;
    std::uint16_t attr;
    const char *in;
    const char *out;
  } cases[] = {
      // A file name of a database icon's slot 0 from a class-1 platform.
      {4, 0, CONVERT | FILENAME | 1, "C:\\DATA\\Scores.DBF", "c:/data/scores.dbf"},
      // The same from a class-2 platform stays as it is.
      {4, 0, CONVERT | FILENAME | 2, "C:\\DATA\\Scores.DBF", "C:\\DATA\\Scores.DBF"},
      // Other icons keep file names unchanged.
      {1, 0, CONVERT | FILENAME | 1, "C:\\PIC.GIF", "C:\\PIC.GIF"},
      // Class-3 colours are scaled down from 16 bits.
      {104, 0, CONVERT | COLOUR | 3, "65535,32768,0", "255,128,0"},
      // Without the convert bit nothing happens.
      {4, 0, FILENAME | 1, "C:\\X", "C:\\X"},
  };
  for (const Case &c : cases) {
    Icon ic(c.type);
    ic.set(c.slot, FREE, c.attr, c.in);
    EXPECT_STREQ(_RUNget_data(ic.p(), c.slot), c.out) << c.in;
  }
}

// Each value is converted once, however it is read: scaling a colour down
// twice would give another colour.
TEST(Param, ConvertedOnce) {
  Icon ic(104);
  ic.set(0, FREE, CONVERT | COLOUR | 3, "65535,32768,0");
  ic.set(1, VARREF, CONVERT | COLOUR | 3, "@PARAMCOLOUR");
  _RUNget_data(ic.p(), 1);   // makes the variable
  VARput_vvalue(VARlocate_variable(VAR_TABLE, "@PARAMCOLOUR"), "32768,65535,256");
  char buf[64];
  for (int slot : {0, 1}) {
    const char *want = slot == 0 ? "255,128,0" : "128,255,1";
    EXPECT_STREQ(_RUNget_data(ic.p(), slot), want);
    EXPECT_STREQ(RUNget_icondata(ic.p(), slot, buf, sizeof buf), want);
    EXPECT_STREQ(RUNslot_text(ic.p(), slot), want);
  }
}

// A converted value that grows ("-1" reads as 65535, giving "255") stays
// inside the caller's buffer: one that only fits the stored text gets the
// converted text cut to it, as every value is.
TEST(Param, ConversionStaysInTheCallersBuffer) {
  Icon ic(104);
  ic.set(0, FREE, CONVERT | COLOUR | 3, "0,-1,-1");
  struct {
    char buf[8];
    char guard[8];
  } b;
  std::memset(&b, '#', sizeof b);
  RUNget_icondata(ic.p(), 0, b.buf, sizeof b.buf);
  EXPECT_STREQ(b.buf, "0,255,2");
  EXPECT_EQ(std::string(b.guard, sizeof b.guard), "########");
  char room[16];
  EXPECT_STREQ(RUNget_icondata(ic.p(), 0, room, sizeof room), "0,255,255");
}

TEST(Param, ConvertedCopyIsCutTo255) {
  Icon ic(1);
  std::string longname(400, 'x');
  ic.set(0, FREE, CONVERT | FILENAME | 1, longname.c_str());
  EXPECT_EQ(std::strlen(_RUNget_data(ic.p(), 0)), 255u);
  char buf[16];
  RUNget_icondata(ic.p(), 0, buf, sizeof buf);
  EXPECT_STREQ(buf, "xxxxxxxxxxxxxxx");
}

TEST(Param, MapIdChoosesTheFormatByExtension) {
  struct Case {
    std::uint16_t type;
    int id;
    std::uint16_t attr;
    const char *file;
    int expect;
  } cases[] = {
      {1, 107, CONVERT | 1, "pictures/photo", 107},      // no extension
      {1, 107, CONVERT | 1, "photo.nosuchword", 352},    // not a known word
      {1, 107, CONVERT | 2, "photo.nosuchword", 107},    // class 2 keeps the id
      {1, 107, 1, "photo.nosuchword", 107},              // no convert bit
      {1, 108, CONVERT | 1, "photo.nosuchword", 108},    // another id
      {97, 107, CONVERT | 1, "photo.nosuchword", 107},   // not a display icon
  };
  for (const Case &c : cases) {
    Icon ic(c.type);
    ic.set(0, static_cast<std::uint16_t>(c.id), c.attr, nullptr);
    ic.set(1, FREE, 0, c.file);
    EXPECT_EQ(RUNMapID(ic.p(), 0, c.id), c.expect) << c.file;
  }
}

TEST(Param, StoringTexts) {
  Icon ic(97);
  // '@' first or second and no comma: a variable reference.
  CONcput_data(ic.p(), 0, "@SCORE");
  EXPECT_EQ(ic.p()->slot[0].id, VARREF);
  EXPECT_STREQ(ic.p()->slot[0].data, "@SCORE");
  CONcput_data(ic.p(), 1, " @X");
  EXPECT_EQ(ic.p()->slot[1].id & 0x8000, 0x8000);
  CONcput_data(ic.p(), 2, "@X,@Y");
  EXPECT_EQ(ic.p()->slot[2].id, FREE);
  EXPECT_STREQ(ic.p()->slot[2].data, "@X,@Y");
  // A changed value becomes class 2; an unchanged one keeps its class.
  EXPECT_EQ(ic.p()->slot[2].attr & 0xf, 2);
  ic.p()->slot[2].attr = static_cast<std::uint16_t>((ic.p()->slot[2].attr & ~0xf) | 1);
  CONcput_data(ic.p(), 2, "@X,@Y");
  EXPECT_EQ(ic.p()->slot[2].attr & 0xf, 1);
  // An empty text frees the data.
  CONcput_data(ic.p(), 2, "");
  EXPECT_EQ(ic.p()->slot[2].data, nullptr);
}
