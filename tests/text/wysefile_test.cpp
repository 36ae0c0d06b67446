// Rich-text files, variable references, the save-block wrappers and what
// the control takes from and gives to its owner object.
#include <unistd.h>

#include <fstream>
#include <map>
#include <string>

#include "tests/support/pagewriter.h"
#include "tests/support/rtfwriter.h"
#include "tests/support/testkit.h"
#include "tests/text/richkit.h"

using richkit::Control;

namespace {

// Builds the block the file tests share: one colour (red), one font and a single run of kind 2,
// the text colour, over the whole text. The run's value 0 is an index into the block's own
// colours. Run ends are 16 bits wide, so the text must stay below 65536 bytes.
rtfw::Block styled(const std::string &text) {
  rtfw::Block b;
  b.colors = {{65535, 0, 0}};
  b.fonts = {"FAM:Times;PNT:12"};
  b.text_color = 0;
  b.text = text;
  b.runs = {{0, static_cast<std::uint16_t>(text.size()), 0, 2}};
  return b;
}

// Puts an eight-byte header before the block: two 2-byte ones, then the 4-byte size. The size is
// passed separately from the block so that a case can claim more bytes than follow, or none.
std::string segment(const std::string &block, std::uint32_t claimed) {
  std::string s;
  rtfw::put(s, 1, 2);
  rtfw::put(s, 1, 2);
  rtfw::put(s, claimed, 4);
  return s + block;
}
std::string segment(const std::string &block) { return segment(block, static_cast<std::uint32_t>(block.size())); }

// `dir` must stay declared before `path`, because members are initialised in order and `path` is
// read from it.
struct TempDir {
  testkit::TempDir dir;  // under $TMPDIR, removed with the object
  std::string path = dir.path();
  std::string write(const std::string &name, const std::string &bytes) const {
    std::string p = path + "/" + name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before the path is handed to a loader.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
};

// The owner's property 44 names the wanted segment, compared without regard to case ("WANTED"
// finds "wanted"). As plain text, each "\n" becomes a paragraph mark, so CR LF gives two, and the
// text ends at the first zero byte.
TEST(WyseFiles, EachKindOfFileLoads) {
  TempDir dir;
  std::string one = rtfw::block(styled("from one"));
  // The decoys come first: a segment of another type, then a type-7 one with another name. Taking
  // the first segment, or the first of type 7, would fail the case by name.
  pagewriter::Container named;
  named.segments = {{6, "page", "not text"}, {7, "other", segment(rtfw::block(styled("other")))},
                    {7, "wanted", segment(one)}};
  pagewriter::Container unnamed;
  unnamed.segments = {{7, "untitled", segment(one)}};
  std::string container = pagewriter::container_bytes(unnamed);
  struct Case {
    const char *name;
    std::string file, bytes;
    const char *segment_name;   // of the owner; null: no owner
    int result;
    std::string text;
  } cases[] = {
      {"segment by name", "a.ftt", pagewriter::container_bytes(named), "WANTED", 1, "from one"},
      {"first type-7 segment when the name differs", "b.ftt", container, "missing", 1, "from one"},
      {"first type-7 segment without an owner", "c.ftt", container, nullptr, 1, "from one"},
      {"bare new block", "d.ftt", one, nullptr, 1, "from one"},
      {"bare old block", "e.ftt", rtfw::old_block(styled("old one"), true), nullptr, 1, "old one"},
      {"plain text in a rich-text name", "f.ftt", "plain\nlines", nullptr, 1, "plain\rlines"},
      {"capitals read as plain text", "g.FTT", container, nullptr, 1, container.substr(0, container.find('\0'))},
      {"plain text with CR LF", "h.txt", "a\r\nb\n", nullptr, 1, "a\r\rb\r"},
      {"empty file", "i.txt", "", nullptr, 1, ""},
      {"a block in a text name is text", "j.txt", one, nullptr, 1, one.substr(0, one.find('\0'))},
      {"no type-7 segment", "k.ftt", pagewriter::container_bytes({1, 0, 0, {{6, "page", "x"}}}), nullptr, 0, "keep"},
      {"size beyond the segment", "l.ftt", pagewriter::container_bytes({1, 0, 0, {{7, "x", segment(one, 0x7FFFFFF0)}}}),
       nullptr, 0, "keep"},
      {"short segment header", "m.ftt", pagewriter::container_bytes({1, 0, 0, {{7, "x", "\1\0\1"}}}), nullptr, 0,
       "keep"},
      {"zero size loads nothing", "n.ftt", pagewriter::container_bytes({1, 0, 0, {{7, "x", segment("", 0)}}}),
       nullptr, 1, "keep"},
  };
  for (const Case &k : cases) {
    Control c;
    richkit::FakeOwner owner(14);
    if (k.segment_name) {
      owner.set(44, k.segment_name);
      c->owner = &owner.obj;
    }
    // Known text beforehand shows whether a load touched the control: a refused file gives 0 and
    // leaves "keep", while a claimed size of zero gives 1 and leaves it as well.
    richkit::set_text(c, "keep");
    std::string path = dir.write(k.file, k.bytes);
    EXPECT_EQ(WysePasteFromAnyFile(c, path.c_str(), WYSE_UNPACK_REPLACE), k.result) << k.name;
    EXPECT_EQ(richkit::text(c), k.text) << k.name;
  }
  Control c;
  EXPECT_EQ(WysePasteFromAnyFile(c, (dir.path + "/missing.ftt").c_str(), 1), 0);
}

TEST(WyseFiles, RichFileKeepsItsStyle) {
  TempDir dir;
  pagewriter::Container f;
  f.segments = {{7, "untitled", segment(rtfw::block(styled("red")))}};
  Control c;
  ASSERT_EQ(WysePasteFromAnyFile(c, dir.write("s.ftt", pagewriter::container_bytes(f)).c_str(), 1), 1);
  // Only the range is compared, since the value after "=" is an index into the control's own
  // colour table and need not be the block's 0. The colour itself is looked up through that index
  // below.
  ASSERT_EQ(richkit::runs(c, 2).substr(0, 6), "2:0-3=");
  const WyseColorEntry &red = WyseColorRows(&c->colors)[WyseRuns(c)[0].value];
  EXPECT_EQ(red.color.red, 65535);
  EXPECT_EQ(red.color.green, 0);
}

// At file scope because the hook is a plain function pointer, so `translate` can't capture a map.
// Each test fills it before substituting.
std::map<std::string, std::string> variables;
char *translate(const char *reference) {
  auto it = variables.find(reference);
  // An unknown name gives an empty string, not null, and the result is a separate heap copy, so
  // the map's own strings are never handed out.
  return strdup(it == variables.end() ? "" : it->second.c_str());
}

// A space, comma, full stop, closing bracket or paragraph mark ends a name and stays in the text.
// A backslash ends it too but is dropped: "@A\B" gives "xB", and "@\" leaves a bare "@". The "!"
// does not survive after an unknown name.
TEST(WyseVariables, ReferencesAreReplacedOnce) {
  variables = {{"@SUM", "12"}, {"@A", "x"}, {"@NAME", "Ann"}, {"@LONG", "a longer value"}};
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"Total @SUM.", "Total 12."},
      {"mail@\\home", "mail@home"},
      {"@A\\B", "xB"},
      {"@", "@"},
      {"end @", "end @"},
      {"@NAME @SUM", "Ann 12"},
      {"@LONG, @A)", "a longer value, x)"},
      {"@UNKNOWN!", ""},
      {"(@NAME\r@SUM)", "(Ann\r12)"},
      {"no references", "no references"},
  };
  for (const Case &k : cases) {
    Control c;
    WyseTranslateVariable = translate;
    richkit::set_text(c, k.in);
    // The check looks for an "@" and nothing more, so a lone or escaped one counts although
    // nothing will be replaced.
    EXPECT_EQ(WyseHasVar(c), std::strchr(k.in, '@') != nullptr) << k.in;
    ASSERT_EQ(WyseDoVarSubstitution(c), 1) << k.in;
    EXPECT_EQ(richkit::text(c), k.out) << k.in;
    EXPECT_EQ(c->painting_suppressed, 0);
  }
  WyseTranslateVariable = nullptr;
}

TEST(WyseVariables, ValueTakesTheAttributesOfTheAt) {
  variables = {{"@SUM", "12"}};
  Control c;
  WyseTranslateVariable = translate;
  richkit::set_text(c, "ab @SUM. cd");
  InsertAttribute(c, 3, 4, 2, 5);   // the "@" alone is red
  // This run also covers the "S", yet the result is the same as for the colour: "12" takes up 3 to
  // 5 and has both attributes throughout, while the "." at 5 has neither.
  InsertAttribute(c, 3, 5, 1, 0);
  ASSERT_EQ(WyseDoVarSubstitution(c), 1);
  EXPECT_EQ(richkit::text(c), "ab 12. cd");
  EXPECT_EQ(richkit::runs(c, 2), "2:3-5=5");
  EXPECT_EQ(richkit::runs(c, 1), "1:3-5=0");
  // An empty value leaves the base alone.
  Control d;
  WyseTranslateVariable = translate;
  richkit::set_text(d, "x @NONE y");
  InsertAttribute(d, 2, 3, 2, 5);
  ASSERT_EQ(WyseDoVarSubstitution(d), 1);
  EXPECT_EQ(richkit::text(d), "x  y");
  // The colour run covered just the "@", so it goes when the reference is removed; -1 means the
  // list for that attribute is empty.
  EXPECT_EQ(d->attr[2], -1);
  WyseTranslateVariable = nullptr;
}

// Substitution is part of loading: the test never asks for it, and plain text, a container and a
// bare block must all arrive with the value in place.
TEST(WyseVariables, LoadedFilesAreSubstituted) {
  variables = {{"@NAME", "Ann"}};
  TempDir dir;
  pagewriter::Container f;
  f.segments = {{7, "untitled", segment(rtfw::block(styled("Hi @NAME")))}};
  struct Case {
    std::string name, bytes;
  } cases[] = {{"t.txt", "Hi @NAME"}, {"r.ftt", pagewriter::container_bytes(f)}, {"b.ftt", rtfw::block(styled("Hi @NAME"))}};
  for (const Case &k : cases) {
    Control c;
    WyseTranslateVariable = translate;
    ASSERT_EQ(WysePasteFromAnyFile(c, dir.write(k.name, k.bytes).c_str(), WYSE_UNPACK_REPLACE), 1) << k.name;
    EXPECT_EQ(richkit::text(c), "Hi Ann") << k.name;
  }
  WyseTranslateVariable = nullptr;
}

// RestoreText takes plain bytes as well as a saved block and replaces everything, while InsertText
// puts the block in at the caret, here between "<" and ">". The caller frees what SaveText
// returns.
TEST(WyseSaveMessages, SaveRestoreInsert) {
  Control c;
  ASSERT_EQ(RestoreText(c, "plain", 5), 1);
  unsigned size = 0;
  unsigned char *block = SaveText(c, nullptr, &size);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(GetSaveBlkSize(c, 1), size);
  Control d;
  richkit::set_text(d, "<>");
  d->caret = 1;
  ASSERT_EQ(InsertText(d, block, size), 1);
  EXPECT_EQ(richkit::text(d), "<plain>");
  ASSERT_EQ(RestoreText(d, block, size), 1);
  EXPECT_EQ(richkit::text(d), "plain");
  std::free(block);
}

TEST(WyseOwner, BackgroundAndTransparencyTravelWithTheBlock) {
  richkit::FakeOwner live(14);
  live.set(14, "blue");
  live.obj.transparent = 1;
  Control c;
  c->owner = &live.obj;
  richkit::set_text(c, "see through");
  unsigned char *block = nullptr;
  unsigned n = 0;
  ASSERT_EQ(WyseBundleSaveBlk(c, 1, &block, &n), 1);
  // Bytes 22 and 23 hold the background's colour index, low byte first, with 0xFFFF for none.
  // Colour rows start at byte 28 and take 8 bytes each, so index 1 would be at 36, with its blue
  // at 40 and its mark at 42.
  unsigned short bg = static_cast<unsigned short>(block[22] | block[23] << 8);
  // Has to stop the test, since 0xFFFF as an index would put `row` far beyond the block.
  ASSERT_NE(bg, 0xFFFF);
  const unsigned char *row = block + 28 + 8 * bg;
  EXPECT_EQ(row[4] | row[5] << 8, 65535);   // blue
  EXPECT_EQ(row[6], 0x80);                  // with the transparent mark

  richkit::FakeOwner other(14);
  Control d;
  d->owner = &other.obj;
  ASSERT_EQ(WyseUnBundleSaveBlk(d, block, n, WYSE_UNPACK_REPLACE), 1);
  EXPECT_STREQ(other.get(71), "True");
  EXPECT_EQ(other.obj.transparent, 1);

  // A static owner's background is its property 7; no transparency is set.
  richkit::FakeOwner still(16);
  Control e;
  e->owner = &still.obj;
  ASSERT_EQ(WyseUnBundleSaveBlk(e, block, n, WYSE_UNPACK_REPLACE), 1);
  EXPECT_STREQ(still.get(71), "CVNOTSET");
  EXPECT_EQ(still.obj.transparent, 0);
  std::free(block);
  // The owner is still transparent, but the mark travels in the background's colour row, so
  // without a background the index is 0xFFFF and names no row to carry it.
  live.set(14, "CVNOTSET");
  ASSERT_EQ(WyseBundleSaveBlk(c, 1, &block, &n), 1);
  EXPECT_EQ(block[22] | block[23] << 8, 0xFFFF);
  std::free(block);
}

}  // namespace
