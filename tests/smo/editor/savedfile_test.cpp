// The test page reader that checks the files the editor saves: it reads
// what the independent test page writer writes, every value type and a
// menu's items included, and refuses files whose frame does not add up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/pagereader.h"
#include "tests/support/pagewriter.h"

namespace {

namespace pw = pagewriter;

// Gives the test objects one common box. The negative y shows that coordinates keep their sign
// through writer and reader. Name, area and items are left for the caller to fill in.
pw::Object object(const std::string &cls, std::uint32_t code, std::vector<pw::Value> props) {
  pw::Object o;
  o.cls = cls;
  o.code = code;
  o.x = 100, o.y = -200, o.width = 3000, o.height = 4000;
  o.props = std::move(props);
  return o;
}

pw::Container container() {
  // The components are 16 bits wide and read back as their high bytes in three decimal digits:
  // 0xFFFF gives 255, 0x8080 gives 128 and 0 gives 000.
  pw::Object bg = object("Select", 0, {pw::color(4008, 0xFFFF, 0x8080, 0)});
  pw::Object menu = object("Menu", 1, {pw::u16(4299, 2)});
  menu.name = "File";
  menu.items = {{"Open", {pw::text(4097, "Open"), pw::boolean(4041, true)}}, {"Quit", {pw::text(4097, "Quit")}}};
  // The table in the reading test mirrors these values, so a change here needs one there. The u32
  // of -5 must come back signed. The blob starts with a NUL, so its length is passed; a plain
  // literal would give an empty string.
  pw::Object all = object("Widget", 3,
                          {pw::boolean(4001, false), pw::boolean(4002, true), pw::u8(4003, 7), pw::u16(4004, 65535),
                           pw::u32(4005, static_cast<std::uint32_t>(-5)), pw::text(4006, "abc"),
                           pw::blob(4007, std::string("\0\1\2", 3)), pw::short_text(4009, 9, "pic.gif"),
                           pw::word(4010, 6027), pw::u32(4011, 42, 13), pw::quad(4012, 0xFFFF, 2, 3, 4)});
  all.area = 9;
  pw::Container c;
  // The middle segment has another type and bytes that are no page. The reader has to pass over
  // it, which is why the reading test expects two pages and finds Second at index 1.
  c.segments = {{6, "Intro", pw::page_bytes({"Intro", {bg, menu, all}})}, {7, "other", "xyz"},
                {6, "Second", pw::page_bytes({"Second", {bg}})}};
  return c;
}

TEST(TestPageReader, ReadsWhatTheTestWriterWrites) {
  std::vector<pagereader::Page> pages;
  std::string error;
  ASSERT_TRUE(pagereader::read(pw::container_bytes(container()), pages, error)) << error;
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].name, "Intro");
  EXPECT_EQ(pages[1].name, "Second");
  ASSERT_EQ(pages[0].objects.size(), 3u);
  const pagereader::Object &menu = pages[0].objects[1], &all = pages[0].objects[2];
  EXPECT_EQ(pages[0].objects[0].prop(4008)->text, "255,128,000");
  EXPECT_EQ(menu.cls, "Menu");
  EXPECT_EQ(menu.name, "File");
  EXPECT_EQ(menu.x, 100);
  EXPECT_EQ(menu.y, -200);
  ASSERT_EQ(menu.items.size(), 2u);
  EXPECT_EQ(menu.items[0].name, "Open");
  ASSERT_EQ(menu.items[0].props.size(), 2u);
  EXPECT_EQ(menu.items[0].props[1].text, "True");
  EXPECT_EQ(menu.items[1].props[0].text, "Quit");
  EXPECT_EQ(menu.prop(4299)->text, "2");
  EXPECT_EQ(all.code, 3u);
  EXPECT_EQ(all.area, 9u);
  const struct {
    unsigned tag;
    const char *text;
  } want[] = {{4001, "False"}, {4002, "True"},    {4003, "7"},  {4004, "65535"}, {4005, "-5"},
              {4006, "abc"},   {4009, "pic.gif"}, {4010, "6027"}, {4011, "42"}, {4012, "65535,   2,   3,   4"}};
  for (const auto &w : want) {
    ASSERT_NE(all.prop(w.tag), nullptr) << w.tag;
    EXPECT_EQ(all.prop(w.tag)->text, w.text) << w.tag;
  }
  EXPECT_EQ(all.prop(4007)->var, std::string("\0\1\2", 3));
}

TEST(TestPageReader, RefusesFilesWhoseFrameDoesNotAddUp) {
  const pw::Container c = container();
  const std::string good = pw::container_bytes(c);
  const std::size_t catalog = pw::catalog_offset(c), first_record = pw::data_offset(c, 0) + 4;
  // Written anew instead of patched, so the file differs from the good one by what the writer
  // makes of the type.
  pw::Container type0 = c;
  type0.file_type = 0;
  // Swapping one byte for one keeps the size and the offsets, and XOR with 1 is sure to change the
  // byte. The reader's message must contain `says`, so a file refused for another reason fails the
  // test.
  const struct {
    const char *what;
    std::string bytes;
    const char *says;
  } cases[] = {
      {"a catalog byte changed", std::string(good).replace(catalog + 16, 1, 1, static_cast<char>(good[catalog + 16] ^ 1)),
       "checksum"},
      {"a record one byte longer", std::string(good).replace(first_record, 1, 1, static_cast<char>(good[first_record] + 1)),
       "record length"},
      {"cut short", good.substr(0, good.size() - 1), "catalog"},
      {"file type 0", pw::container_bytes(type0), "file type 0"},
      {"not a container", "BRVX" + good.substr(4), "not a container"},
  };
  // Pages and error are fresh for each case, so a message left by an earlier one cannot satisfy
  // the search.
  for (const auto &k : cases) {
    std::vector<pagereader::Page> pages;
    std::string error;
    EXPECT_FALSE(pagereader::read(k.bytes, pages, error)) << k.what;
    EXPECT_NE(error.find(k.says), std::string::npos) << k.what << ": " << error;
  }
}

}  // namespace
