// QD file reader: the buffered reader, the check word, the header, the icon
// section, and how malformed files are refused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/packet.h"
#include "core/report.h"
#include "core/restore.h"
#include "lib/msgfile.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"

namespace {

// ---------------------------------------------------------------------------
// An in-memory source for the buffered reader.

struct MemSource {
  std::string bytes;
  std::size_t pos = 0;
  int chunk = 1 << 30;      // largest answer to one read
  int calls = 0;
  int fail_alloc_at = -1;   // from this read call on, the next allocation fails
  int closes = 0;
};
MemSource src;

int mem_read(void *buffer, int n) {
  ++src.calls;
  if (src.calls == src.fail_alloc_at) MEMfail_next(1);
  if (src.pos >= src.bytes.size()) return -1;
  std::size_t k = std::min<std::size_t>({static_cast<std::size_t>(n), static_cast<std::size_t>(src.chunk),
                                         src.bytes.size() - src.pos});
  std::memcpy(buffer, src.bytes.data() + src.pos, k);
  src.pos += k;
  return static_cast<int>(k);
}
void mem_close() { ++src.closes; }

void start(const std::string &bytes, int chunk = 1 << 30) {
  cvTermIn();   // a test that stopped half-way may have left its reader
  src = MemSource{};
  src.bytes = bytes;
  src.chunk = chunk;
  ASSERT_EQ(cvInitIn(mem_read, mem_close), 1);
}

// A loaded flow, freed when it goes.
struct Flow {
  IcoHandle head = ICO_NONE;
  std::string out;      // what the load printed (reports included)
  std::string report;   // text of the last report
  Flow() = default;
  Flow(Flow &&o) noexcept : head(o.head), out(std::move(o.out)), report(std::move(o.report)) { o.head = ICO_NONE; }
  Flow(const Flow &) = delete;
  ~Flow() {
    if (ICOisact(head)) ICOdlc_all(head);
  }
  bool ok() const { return ICOisact(head); }
  IcoPacket *p() const { return ICOpacket(head); }
};

Flow load_bytes(const std::string &bytes, int chunk = 1 << 30, int fail_alloc_at = -1) {
  Flow f;
  start(bytes, chunk);
  src.fail_alloc_at = fail_alloc_at;
  testing::internal::CaptureStdout();
  CVbeep(0, "");   // clears the text of the last report
  f.head = RSTrestore_reader("mem.qd");
  f.out = testing::internal::GetCapturedStdout();
  f.report = CVerr_text;
  MEMfail_next(0);
  return f;
}

Flow load(const std::string &desc, int chunk = 1 << 30) { return load_bytes(qdw::write(qdw::parse(desc)), chunk); }

// Label of the message that an internal code shows, as the report prints it.
std::string label_of(int code) {
  const char *l = msg_label(static_cast<unsigned>(CVbeep_message_number(code)));
  return l ? l : "?";
}

// The icon section alone, read with the loader's context for the file.
struct Section {
  IcoHandle head = ICO_NONE;
  int error = -1;
  int result = -1;
  ~Section() {
    if (ICOisact(head)) ICOdlc_all(head);
  }
};

void read_section(const std::string &desc, Section &s, int extra_word = 0, int keep_names = 1) {
  qdw::File f = qdw::parse(desc);
  std::string bytes = qdw::write(f);
  start(bytes);
  QdHeader h;
  int version = 0;
  testing::internal::CaptureStdout();
  ASSERT_EQ(cvReadQDHeader(&h, &version), 1);
  const QdReadContext ctx = {qdTranslateIconType, version, f.platform == "WS" ? 2 : f.platform == "IB" ? 1 : 3,
                             extra_word, keep_names};
  s.result = cvReadQDdata(&ctx, &s.head, &s.error);
  testing::internal::GetCapturedStdout();
  cvTermIn();
}

std::string name_of(IcoHandle h) {
  if (!ICOisact(h)) return h == ICO_NONE ? "none" : "end";
  return ICOpacket(h)->name ? ICOpacket(h)->name : "";
}

// One line per icon in walk order, with everything the reader stores.
std::string dump(IcoHandle head) {
  static std::string text;
  text.clear();
  ICOtraverse_links(head, [](IcoHandle, IcoPacket *p) {
    text += std::to_string(p->type) + "/" + std::to_string(p->flags) + "/" + std::to_string(p->rflags) + " " +
            (p->name ? p->name : "-") + " next=" + name_of(p->next) + " prev=" + name_of(p->prev) +
            " alt=" + name_of(p->alt) + " child=" + name_of(p->child) + " tree=" + std::to_string(p->treepos);
    for (unsigned i = 0; i < p->nslots; ++i)
      text += " [" + std::to_string(p->slot[i].id) + "," + std::to_string(p->slot[i].attr) + "," +
              (p->slot[i].data ? p->slot[i].data : "-") + "]";
    text += "\n";
    return 1;
  });
  return text;
}

// An independent bitwise CRC-16/ARC.
std::uint16_t crc_arc(const std::string &bytes) {
  std::uint16_t c = 0;
  for (unsigned char b : bytes) {
    c ^= b;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001) : static_cast<std::uint16_t>(c >> 1);
  }
  return c;
}

// The check word of a 55-byte header image as the format defines it: each
// text up to its first NUL, wherever that is.
std::uint16_t header_crc_of(const std::string &h) {
  auto text = [&](std::size_t off) {
    std::string t = h.substr(off);
    return t.substr(0, t.find('\0'));
  };
  return crc_arc(text(0) + text(10) + h.substr(16, 4) + text(20) + text(23) + h.substr(26, 9) + h.substr(51, 2));
}

void put16(std::string &b, std::size_t off, unsigned v) {
  b[off] = static_cast<char>(v & 0xff);
  b[off + 1] = static_cast<char>(v >> 8);
}

const char *const kSmall =
    "file version=6.02 platform=WS\n"
    "icon type=69 name=\"Start\" next=2 treepos=0x00010002\n"
    "slot id=0x3fff text=\"@SCORE\"\n"
    "slot expr=\"04 000000000000f03f\"\n"
    "icon type=0 name=\"Group\" prev=1 child=3\n"
    "icon type=1 name=\"Show\" prev=2 next=end\n"
    "slot id=12 attr=0x30 text=\"pics/a.gif\"\n"
    "slot text=\"\"\n";

class Messages : public testing::Environment {
 public:
  void SetUp() override {
    load_msg_file((testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb").c_str());
  }
};
const testing::Environment *const messages = testing::AddGlobalTestEnvironment(new Messages);

}  // namespace

// ---------------------------------------------------------------------------
// Check word

TEST(QdCrc, IsCrc16Arc) {
  cvInitCRC();
  cvStringToCRC("123456789");
  EXPECT_EQ(cvCRC16, 0xBB3D);   // the published check value of CRC-16/ARC

  struct Case { std::uint32_t value; int width; std::string bytes; } cases[] = {
      {0x12345678, 4, std::string("\x78\x56\x34\x12", 4)},
      {0x1234, 2, "\x34\x12"},
      {0xAB, 1, "\xAB"},
      {0x12345678, 3, ""},   // other widths add nothing
      {0x12345678, 0, ""},
  };
  for (const Case &c : cases) {
    cvInitCRC();
    cvNumToCRC(c.value, c.width);
    EXPECT_EQ(cvCRC16, crc_arc(c.bytes)) << c.width;
  }
  cvInitCRC();
  cvStringToCRC("ab\0cd");   // a text ends at its NUL
  EXPECT_EQ(cvCRC16, crc_arc("ab"));
}

// ---------------------------------------------------------------------------
// Buffered reader

TEST(QdReader, SameValuesWhateverTheReadOperationAnswers) {
  // Enough texts to cross several refills, some of them inside a text.
  std::string bytes;
  std::vector<std::string> texts;
  for (int i = 0; i < 900; ++i) {
    texts.push_back(std::string(static_cast<std::size_t>(i % 97), static_cast<char>('a' + i % 26)));
    bytes += std::string("\x34\x12", 2) + texts.back() + std::string("\0\xee", 2) + std::string("\x01\x02\x03\x04", 4);
  }
  for (int chunk : {1, 3, 4096, 12287, QD_INBUF_SIZE, 1 << 30}) {
    SCOPED_TRACE(chunk);
    start(bytes, chunk);
    for (const std::string &t : texts) {
      ASSERT_EQ(cvReadUINT16(), 0x1234);
      int len = -1;
      const char *got = cvReadStringToNUL(&len);
      ASSERT_EQ(std::string(got), t);   // the byte after the NUL is skipped
      ASSERT_EQ(len, static_cast<int>(t.size()));
      ASSERT_EQ(cvReadUINT32(), 0x04030201u);
    }
    EXPECT_FALSE(cvFileInError());
    EXPECT_EQ(cvReadBYTE(), 0);   // nothing more: the reader goes into error
    EXPECT_TRUE(cvFileInError());
    cvTermIn();
    EXPECT_EQ(src.closes, 1);
  }
}

TEST(QdReader, ReadsLongerThanTheBufferFail) {
  struct Case { const char *what; std::string bytes; bool text; int n; bool ok; } cases[] = {
      {"text that just fits", std::string(12286, 'x') + std::string("\0\0", 2), true, 0, true},
      {"text one longer", std::string(12287, 'x') + std::string("\0\0", 2), true, 0, false},
      {"text without NUL", std::string(20000, 'x'), true, 0, false},
      {"fixed read of the buffer", std::string(12288, 'y'), false, 12288, true},
      {"fixed read past it", std::string(13000, 'y'), false, 12289, false},
      {"negative length", "abc", false, -1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    start(std::string(5, 'z') + c.bytes, 7);
    ASSERT_EQ(std::string(cvReadString(5), 5), "zzzzz");
    int len = -1;
    const char *got = c.text ? cvReadStringToNUL(&len) : cvReadString(c.n);
    EXPECT_EQ(!cvFileInError(), c.ok);
    if (c.ok && c.text) {
      EXPECT_EQ(len, 12286);
    }
    if (c.ok && !c.text) {
      EXPECT_EQ(got[c.n - 1], 'y');
    }
    if (!c.ok) {
      // Once in error every read answers an empty value.
      EXPECT_EQ(got[0], '\0');
      EXPECT_EQ(cvReadUINT32(), 0u);
      EXPECT_EQ(std::string(cvReadStringToNUL(&len)), "");
      EXPECT_EQ(len, 0);
      const char *zero = cvReadString(QD_INBUF_SIZE);
      EXPECT_EQ(std::string(zero, QD_INBUF_SIZE), std::string(QD_INBUF_SIZE, '\0'));
    }
    cvTermIn();
  }
}

TEST(QdReader, StartNeedsBothOperationsAndOnlyOneReaderRuns) {
  cvTermIn();
  src = MemSource{};
  EXPECT_EQ(cvInitIn(nullptr, mem_close), 0);
  EXPECT_EQ(src.closes, 1);
  EXPECT_EQ(cvInitIn(mem_read, nullptr), 0);
  EXPECT_TRUE(cvFileInError());   // no reader
  EXPECT_EQ(cvReadUINT16(), 0);
  ASSERT_EQ(cvInitIn(mem_read, mem_close), 1);
  EXPECT_EQ(cvInitIn(mem_read, mem_close), 0);
  EXPECT_EQ(src.closes, 2);
  cvTermIn();
  EXPECT_EQ(src.closes, 3);
}

// ---------------------------------------------------------------------------
// Header

TEST(QdHeader, VersionsAndTheCheckWord) {
  struct Case { const char *file; bool loads; } cases[] = {
      {"file version=6.02", true},
      {"file version=6.02 badcrc", false},
      {"file version=7.10 badcrc", false},
      {"file version=6.01", true},
      {"file version=6.01 badcrc", true},   // no check word before 6.02
      {"file version=5.00 platform=SG", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Flow f = load(std::string(c.file) + "\nicon type=0 name=\"A\"\n");
    EXPECT_EQ(f.ok(), c.loads);
    if (c.loads) {
      EXPECT_EQ(name_of(f.head), "A");
    } else {
      EXPECT_EQ(f.report, "Error -> At RESTORE QUENDAL, bad format for Quendal file:\n  mem.qd");
      EXPECT_EQ(f.out.find("failed id check"), std::string::npos);
    }
  }
}

TEST(QdHeader, TheCheckWordCoversTextsUpToTheirNulAndTheNumbers) {
  const std::string good = qdw::write(qdw::parse("file version=6.02\nicon type=0 name=\"A\"\n"));
  struct Case { std::size_t offset; char byte; bool loads; } cases[] = {
      {15, 'Z', true},    // after the version's NUL
      {40, '\x7f', true}, // the 16 bytes at 35 are not covered
      {50, '\x01', true},
      {13, '3', false},   // "6.03": a covered character
      {16, '\x01', false}, {26, '\x01', false}, {27, '\x01', false}, {29, '\x01', false},
      {33, '\x01', false}, {51, '\x01', false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.offset);
    std::string b = good;
    b[c.offset] = c.byte;
    EXPECT_EQ(load_bytes(b).ok(), c.loads);
  }
  // A header changed anywhere is accepted again once its check word is made
  // as the format defines it.
  std::string b = good;
  b[16] = 7;
  b[29] = 9;
  put16(b, 53, header_crc_of(b.substr(0, 55)));
  EXPECT_TRUE(load_bytes(b).ok());
}

TEST(QdHeader, Identifications) {
  for (const char *id : {"CORVANO", "BREVANT", "QUILVAR"}) {
    SCOPED_TRACE(id);
    EXPECT_TRUE(load(std::string("file ident=") + id + "\nicon type=0\n").ok());
  }
  Flow f = load("file ident=XYZABCD\nicon type=0\n");
  EXPECT_FALSE(f.ok());
  EXPECT_NE(f.out.find("\nfailed id check ...\n"), std::string::npos);
  EXPECT_EQ(f.report, "Error -> At RESTORE QUENDAL, bad format for Quendal file:\n  mem.qd");

  // The identification written out as "<X81>QUILVAR<X81>" runs on into the
  // version field; such files are accepted too.
  std::string b = qdw::write(qdw::parse("file version=6.02\nicon type=0 name=\"A\"\n"));
  b.replace(0, 18, std::string("<X81>QUILVAR<X81>\0", 18));
  put16(b, 53, header_crc_of(b.substr(0, 55)));
  Flow q = load_bytes(b);
  EXPECT_TRUE(q.ok()) << q.out;
  EXPECT_EQ(qdPlatformClass, 2);
}

TEST(QdHeader, AccessAndRunOnly) {
  Flow denied = load("file access=1\nicon type=0\n");
  EXPECT_FALSE(denied.ok());
  EXPECT_EQ(denied.report, "Error -> At RESTORE QUENDAL, Insufficient Access Rights\n  mem.qd");
  EXPECT_TRUE(bAccessDenied);

  Flow ro = load("file runonly=1\nicon type=0 name=\"A\" next=2\nicon type=0 name=\"B\"\n");
  ASSERT_TRUE(ro.ok());
  EXPECT_TRUE(bRunOnly);
  EXPECT_EQ(ro.p()->origin, 2u);   // marks the whole application as run-only
  EXPECT_EQ(ICOpacket(ro.p()->next)->origin, ICO_NONE);

  Flow plain = load("file\nicon type=0\n");
  EXPECT_FALSE(bRunOnly);
  EXPECT_EQ(plain.p()->origin, ICO_NONE);
}

TEST(QdHeader, PlatformClassAndFlags) {
  struct Case { const char *file; int pclass, lb, trans, rev; bool dec; } cases[] = {
      {"file version=6.02 platform=WS", 2, 0, 0, 0, false},
      {"file version=5.00 platform=WS", 2, 0, 1, 0, false},
      {"file version=6.02 platform=LB", 2, 1, 0, 0, false},
      {"file version=5.99 platform=IB", 1, 0, 0, 0, false},
      {"file version=6.02 platform=DR", 3, 0, 0, 0, false},
      {"file version=6.02 platform=86", 3, 0, 0, 0, false},
      {"file version=6.02 platform=SG", 3, 0, 0, 1, false},
      {"file version=3.00 platform=MC", 3, 0, 1, 1, false},
      {"file version=6.02 platform=DE", 3, 0, 0, 0, true},
      {"file version=6.02 platform=DV", 3, 0, 0, 0, true},
      {"file version=2.00 ident=QUILVAR platform=XX", 2, 1, 1, 1, false},
      {"file version=2.01 ident=QUILVAR platform=XX", 3, 0, 1, 1, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file);
    Flow f = load(std::string(c.file) + "\nicon type=0\n");
    EXPECT_TRUE(f.ok());   // a DEC file is still loaded
    EXPECT_EQ(qdPlatformClass, c.pclass);
    EXPECT_EQ(bLBFile, c.lb);
    EXPECT_EQ(bTransDflt, c.trans);
    EXPECT_EQ(bRevReals, c.rev);
    EXPECT_EQ(f.out.find("Can't read DEC style floating point") != std::string::npos, c.dec);
  }
}

TEST(QdHeader, MarkAndCheckWordRoutines) {
  const std::string bytes = qdw::write(qdw::parse("file version=6.02\nicon type=0\n"));
  QdHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  EXPECT_EQ(qdHeaderVersion(&h), 602);
  EXPECT_EQ(qdChkHeaderCRC(&h), 1);
  EXPECT_EQ(qdIsHeaderRuntime(&h), 0);
  qdSetHeaderRuntime(&h);
  EXPECT_EQ(qdIsHeaderRuntime(&h), 1);
  std::string image(reinterpret_cast<const char *>(&h), sizeof h);
  // Fields of the packed record are read by value (+), never bound.
  EXPECT_EQ(+h.runonly, 0xFEFE);
  EXPECT_EQ(+h.crc, header_crc_of(image));
  h.word27 = 99;
  EXPECT_EQ(qdChkHeaderCRC(&h), 0);
  qdSetHeaderCRC(&h);
  EXPECT_EQ(qdChkHeaderCRC(&h), 1);

  // Before 6.02 there is neither mark nor check word.
  std::memcpy(h.version, "6.01", 4);
  h.crc = 1;
  qdSetHeaderRuntime(&h);
  EXPECT_EQ(+h.crc, 1);
  EXPECT_EQ(qdIsHeaderRuntime(&h), 0);
  EXPECT_EQ(qdChkHeaderCRC(&h), 1);
}

TEST(QdHeader, ReadHeaderOfAFile) {
  testkit::TempDir dir;
  testkit::write_file(dir.file("a.qd"), qdw::write(qdw::parse("file version=6.01 platform=IB\nicon type=0\n")));
  QdHeader h;
  int version = 0;
  EXPECT_EQ(RSTread_header(dir.file("a.qd").c_str(), &h, &version), 1);
  EXPECT_EQ(version, 601);
  EXPECT_EQ(std::string(h.platform), "IB");
  EXPECT_EQ(RSTread_header(dir.file("missing.qd").c_str(), &h, &version), 0);
}

TEST(QdHeader, HostFormat) {
  int order = 0, second = 0, third = 0;
  CPUFormat(&order, &second, &third);
  EXPECT_EQ(order, CPU_LSB_FIRST);   // x86-64 stores the least significant byte first
  EXPECT_NE(order, CPU_MSB_FIRST);
  EXPECT_EQ(second, 1);
  EXPECT_EQ(third, 2);
}

// ---------------------------------------------------------------------------
// Icon section

TEST(QdSection, LinksArePositionsFromOne) {
  Flow f = load(kSmall);
  ASSERT_TRUE(f.ok()) << f.out;
  EXPECT_EQ(dump(f.head),
            "69/2/0 Start next=Group prev=none alt=none child=none tree=65538 [16383,0,@SCORE] "
            "[16383,0,\x0b]\n"   // the expression's length word: 11
            "0/2/0 Group next=none prev=Start alt=none child=Show tree=0\n"
            "1/2/0 Show next=end prev=Group alt=none child=none tree=0 [12,48,pics/a.gif] [16383,0,-]\n");
  // The expression is kept as its MathCode block: length word, code, and a
  // NUL after it.
  const char *m = f.p()->slot[1].data;
  EXPECT_EQ(std::string(m, 12), std::string("\x0b\x00\x04\x00\x00\x00\x00\x00\x00\xf0\x3f\x00", 12));
  EXPECT_EQ(runMath.buffer, nullptr);   // the work buffer lives only during a load
}

TEST(QdSection, SameFlowWhateverTheReadSize) {
  std::string desc = kSmall;
  for (int i = 0; i < 400; ++i)   // enough to need several refills
    desc += "icon type=0 name=\"pad" + std::to_string(i) + "\"\nslot text=\"" + std::string(40, 'p') + "\"\n";
  Flow whole = load(desc);
  ASSERT_TRUE(whole.ok());
  for (int chunk : {1, 5, 1000}) {
    SCOPED_TRACE(chunk);
    Flow f = load(desc, chunk);
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(dump(f.head), dump(whole.head));
  }
}

TEST(QdSection, MalformedSectionsAreRefused) {
  const std::string wrap = "file\n";
  struct Case { const char *what; std::string icons; int error; } cases[] = {
      {"link 0", "icon type=0 next=0\n", 22017},
      {"link past the last icon", "icon type=0 next=2\n", 22017},
      {"link 0xfffd", "icon type=0 alt=0xfffd\n", 22017},
      {"prev past the last icon", "icon type=0 prev=3\nicon type=0\n", 22017},
      {"icon that is its own next", "icon type=0 next=1\n", 22017},
      {"next chain in a circle", "icon type=0 next=2\nicon type=0 next=1\n", 22017},
      {"group that contains itself", "icon type=0 child=1\n", 22017},
      {"icon in two chains", "icon type=0 next=2 child=2\nicon type=0\n", 22017},
      {"alternative back to the If icon", "icon type=68 alt=1\n", 22017},
      {"slot text of 6000", "icon type=0\nslot text=\"" + std::string(6000, 't') + "\"\n", 22017},
      {"expression length 1", "icon type=69\nslot\nslot expr=\"\" length=1\n", 22017},
      {"expression length 0x8000", "icon type=69\nslot\nslot expr=\"\" length=0x8000\n", 22017},
      {"expression longer than a block", "icon type=69\nslot\nslot expr=\"" + std::string(2 * 5934, '1') + "\"\n", 22017},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Section s;
    read_section(wrap + c.icons, s);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.error, c.error);
    EXPECT_EQ(s.head, ICO_NONE);
    // Through the loader the same file is reported with that code.
    Flow f = load(wrap + c.icons);
    EXPECT_FALSE(f.ok());
    EXPECT_NE(f.out.find(label_of(c.error)), std::string::npos) << f.out;
    EXPECT_EQ(f.report, "mem.qd");
  }
}

TEST(QdSection, LimitsThatStillLoad) {
  struct Case { const char *what; std::string file; } cases[] = {
      {"slot text of 5999", "file\nicon type=0\nslot text=\"" + std::string(5999, 't') + "\"\n"},
      {"name longer than a slot text", "file\nicon type=0 name=\"" + std::string(9000, 'n') + "\"\n"},
      {"expression block of 5935", "file\nicon type=69\nslot\nslot expr=\"" + std::string(2 * 5933, '1') + "\"\n"},
      {"class-3 block of 5935", "file platform=SG\nicon type=69\nslot\nslot expr=\"" + std::string(2 * 5933, '1') + "\"\n"},
      {"links 0xfffe and 0xffff", "file\nicon type=0 prev=end next=none alt=end child=none origin=end\n"},
      {"empty slots", "file\nicon type=0\nslot\nslot\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(load(c.file).ok());
  }
  Flow f = load("file\nicon type=0 prev=end next=none alt=end child=none origin=end\n");
  EXPECT_EQ(f.p()->prev, ICO_NONE2);
  EXPECT_EQ(f.p()->next, ICO_NONE);
  EXPECT_EQ(f.p()->alt, ICO_NONE2);
  EXPECT_EQ(f.p()->origin, ICO_NONE2);
}

TEST(QdSection, IconCount) {
  std::string many = "file\n";
  for (int i = 1; i <= QD_MAX_ICONS; ++i)
    many += "icon type=0 next=" + (i < QD_MAX_ICONS ? std::to_string(i + 1) : std::string("none")) + "\n";
  Flow f = load(many);
  ASSERT_TRUE(f.ok());
  int n = 0;
  for (IcoHandle h = f.head; ICOisact(h); h = ICOpacket(h)->next) ++n;
  EXPECT_EQ(n, QD_MAX_ICONS);

  // One more, or none, is refused before anything is made.
  std::string bytes = qdw::write(qdw::parse("file\nicon type=0\n"));
  for (auto [count, error] : {std::pair{QD_MAX_ICONS + 1, 22016}, std::pair{0xffff, 22016}, std::pair{0, 22017}}) {
    SCOPED_TRACE(count);
    std::string b = bytes;
    put16(b, 55, static_cast<unsigned>(count));
    Flow g = load_bytes(b);
    EXPECT_FALSE(g.ok());
    EXPECT_NE(g.out.find(label_of(error)), std::string::npos) << g.out;
  }
}

TEST(QdSection, UnreachableIconsAreDropped) {
  // Icon 2 is in no chain of the flow; links that name it lead nowhere.
  Flow f = load("file\nicon type=0 name=\"A\" alt=2 next=3\nicon type=0 name=\"Lost\" prev=1\nslot text=\"x\"\n"
                "icon type=0 name=\"C\" prev=2 origin=2\n");
  ASSERT_TRUE(f.ok());
  EXPECT_EQ(f.p()->alt, ICO_NONE);
  IcoPacket *c = ICOpacket(f.p()->next);
  EXPECT_EQ(name_of(f.p()->next), "C");
  EXPECT_EQ(c->prev, ICO_NONE);
  EXPECT_EQ(c->origin, ICO_NONE);
}

TEST(QdSection, IfAlternativesAndLoopJumps) {
  // An If chain with an alternative, and a loop end jumping back into its
  // body: the jump is not a chain of the flow, so it may name any icon.
  Flow f = load("file\n"
                "icon type=68 name=\"If\" next=3 alt=2\n"
                "icon type=68 name=\"Else\" origin=1\n"
                "icon type=0 name=\"Loop\" flags=0x12 prev=1 child=4\n"
                "icon type=0 name=\"Body\" prev=3 next=5\n"
                "icon type=102 name=\"End\" prev=4 alt=4\n");
  ASSERT_TRUE(f.ok()) << f.out;
  EXPECT_EQ(name_of(f.p()->alt), "Else");
  EXPECT_EQ(name_of(ICOpacket(f.p()->alt)->origin), "If");
  const IcoHandle body = ICOpacket(f.p()->next)->child;
  EXPECT_EQ(name_of(body), "Body");
  EXPECT_EQ(ICOpacket(ICOpacket(body)->next)->alt, body);
}

TEST(QdSection, Expressions) {
  // Classes 1 and 2 store the block as it is kept; class 3 stores a length
  // that also counts a second word, so the kept block is 2 bytes shorter.
  struct Case { const char *platform; const char *code; std::string block; } cases[] = {
      {"WS", "01", std::string("\x03\x00\x01\x00", 4)},
      {"IB", "1b 02 01", std::string("\x05\x00\x1b\x02\x01\x00", 6)},
      {"SG", "01", std::string("\x03\x00\x01\x00", 4)},
      {"SG", "06 0200 6869", std::string("\x07\x00\x06\x02\x00hi\x00", 8)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.platform) + " " + c.code);
    Flow f = load(std::string("file version=6.02 platform=") + c.platform + "\nicon type=69\nslot\nslot expr=\"" +
                  c.code + "\"\n");
    ASSERT_TRUE(f.ok()) << f.out;
    ASSERT_NE(f.p()->slot[1].data, nullptr);
    EXPECT_EQ(std::string(f.p()->slot[1].data, c.block.size()), c.block);
  }
  // Length 0: no expression, and no second word even in class 3.
  for (const char *platform : {"WS", "SG"}) {
    Flow f = load(std::string("file platform=") + platform + "\nicon type=69 next=2\nslot\nslot expr=\"\"\n"
                  "icon type=0 name=\"After\"\n");
    ASSERT_TRUE(f.ok()) << platform;
    EXPECT_EQ(f.p()->slot[1].data, nullptr);
    EXPECT_EQ(name_of(f.p()->next), "After");
  }
  // A second word that is not 0 hints at a byte-order problem; loading goes on.
  Flow f = load("file platform=SG\nicon type=69\nslot\nslot expr=\"01\" second=0x0300\n");
  EXPECT_TRUE(f.ok());
  EXPECT_NE(f.out.find("second length word is 768"), std::string::npos) << f.out;
  // Slot 1 of any other icon type is a text.
  Flow t = load("file\nicon type=70\nslot\nslot text=\"plain\"\n");
  EXPECT_EQ(std::string(t.p()->slot[1].data), "plain");
}

TEST(QdSection, IconTypesOfOlderFilesAreTranslated) {
  struct Case { const char *file; int stored, type; bool off; } cases[] = {
      // Class 2 and 3 files before 4.01 used the old numbering.
      {"file version=4.00 platform=WS", 40, 33, false},
      {"file version=4.00 platform=WS", 112, 112, false},   // 31, 55, 96, 112 never moved
      {"file version=4.00 platform=WS", 31, 31, false},
      {"file version=4.00 platform=WS", 117, 128, false},
      {"file version=3.50 platform=SG", 35, 94, false},
      {"file version=4.00 platform=WS", 8, 8, true},
      // Later files, and class 1 files, keep the current numbering.
      {"file version=4.01 platform=WS", 40, 40, true},
      {"file version=4.00 platform=IB", 40, 40, true},
      {"file version=6.02 platform=WS", 33, 33, false},
      {"file version=6.02 platform=WS", 134, 134, false},
      {"file version=6.02 platform=WS", 135, 135, true},
      {"file version=6.02 platform=WS", 5000, 5000, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.file) + " type " + std::to_string(c.stored));
    Flow f = load(std::string(c.file) + "\nicon type=" + std::to_string(c.stored) + "\n");
    ASSERT_TRUE(f.ok());
    EXPECT_EQ(f.p()->type, c.type);
    EXPECT_EQ((f.p()->flags & ICO_F_OFF) != 0, c.off);
    EXPECT_EQ((f.p()->rflags & ICO_RF_OFF) != 0, c.off);
  }
  // An icon the author switched off is not marked as switched off by the reader.
  Flow f = load("file version=6.02\nicon type=8 off\n");
  EXPECT_TRUE(f.p()->flags & ICO_F_OFF);
  EXPECT_FALSE(f.p()->rflags & ICO_RF_OFF);
}

TEST(QdSection, TranslationTables) {
  struct Case { int current, old; } cases[] = {
      {0, 0}, {7, 7}, {8, -1}, {12, 12}, {31, -1}, {33, 40}, {34, 38}, {35, 37}, {36, 36}, {37, 39},
      {38, -1}, {65, 65}, {74, 74}, {75, -1}, {94, 35}, {95, 41}, {96, -1}, {111, 111}, {112, -1},
      {119, 112}, {123, 116}, {124, 31}, {125, 33}, {126, 34}, {127, -1}, {128, 117}, {134, 123},
      {135, -1}, {-1, -1}, {70000, -1},
  };
  for (const Case &c : cases) EXPECT_EQ(MapIconidSTDToWS(c.current), c.old) << c.current;
  // The inverse gives the first type with that old number.
  for (int old = -2; old < 140; ++old) {
    int expect = -1;
    for (int t = 0; t < QD_ICONID_COUNT && expect < 0; ++t)
      if (MapIconidSTDToWS(t) == old) expect = t;
    EXPECT_EQ(MapIconidWSToSTD(old), old < 0 ? -1 : expect) << old;
  }
}

TEST(QdSection, ExtraWordAndDroppedNames) {
  Section s;
  read_section("file extraword\nicon type=0 name=\"A\" next=2\nslot text=\"x\"\nicon type=0 name=\"B\"\n", s, 1, 0);
  ASSERT_EQ(s.result, 1);
  EXPECT_EQ(ICOpacket(s.head)->name, nullptr);
  EXPECT_EQ(std::string(ICOpacket(s.head)->slot[0].data), "x");
  EXPECT_TRUE(ICOisact(ICOpacket(s.head)->next));
}

// ---------------------------------------------------------------------------
// Short and damaged files

TEST(QdDamage, EveryTruncationIsRefused) {
  const char *files[] = {
      kSmall,
      "file version=5.00 platform=SG\n"
      "icon type=69 name=\"V\" next=2\nslot text=\"@X\"\nslot expr=\"06 0300 616263\"\n"
      "icon type=90 name=\"EXEC\" prev=1\nslot text=\"prog\"\nslot\nslot text=\"a b\"\n",
      "file version=6.01 platform=IB\nicon type=0\n",
  };
  for (const char *desc : files) {
    const std::string bytes = qdw::write(qdw::parse(desc));
    ASSERT_TRUE(load_bytes(bytes).ok()) << desc;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      SCOPED_TRACE(k);
      Flow f = load_bytes(bytes.substr(0, k), 3);
      ASSERT_FALSE(f.ok());
      const int header = std::string(desc).find("6.02") != std::string::npos ? 55 : 51;
      if (static_cast<int>(k) < header)
        EXPECT_EQ(f.report, "Error -> At RESTORE QUENDAL, bad format for Quendal file:\n  mem.qd");
      else
        EXPECT_NE(f.out.find(label_of(22017)), std::string::npos) << f.out;
    }
  }
}

TEST(QdDamage, MemoryRunningOutAnywhereInALoad) {
  // Short reads give many read calls; from call k on, the next request for
  // memory fails. The load either survives it (a name may be dropped) or is
  // refused as out of memory; nothing it made is left behind.
  std::string desc = "file version=5.00 platform=WS\n";
  for (int i = 1; i <= 30; ++i)
    desc += "icon type=" + std::string(i % 3 ? "90" : "69") + " name=\"I" + std::to_string(i) + "\"" +
            (i < 30 ? " next=" + std::to_string(i + 1) : "") + "\nslot text=\"@V\"\nslot expr=\"01\"\nslot text=\"x\"\n";
  const std::string bytes = qdw::write(qdw::parse(desc));
  int refused = 0;
  for (int k = 1; k <= static_cast<int>(bytes.size() / 16) + 2; ++k) {
    SCOPED_TRACE(k);
    Flow f = load_bytes(bytes, 16, k);
    if (!f.ok()) {
      ++refused;
      EXPECT_NE(f.out.find(label_of(22016)), std::string::npos) << f.out;
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(QdDamage, FilesFromDiskAndTheirReports) {
  testkit::TempDir dir;
  const std::string path = dir.file("app.qd");
  testkit::write_file(path, qdw::write(qdw::parse(kSmall)));
  testing::internal::CaptureStdout();
  IcoHandle head = RSTrestore(path.c_str(), 3);
  testing::internal::GetCapturedStdout();
  ASSERT_TRUE(ICOisact(head));
  EXPECT_EQ(name_of(head), "Start");
  ICOdlc_all(head);

  testing::internal::CaptureStdout();
  head = RSTrestore(dir.file("missing.qd").c_str(), 3);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(head, ICO_NONE);
  EXPECT_NE(out.find(label_of(22009)), std::string::npos) << out;
  EXPECT_EQ(std::string(CVerr_text), dir.file("missing.qd"));

  // Not an application: the first report already names the file (a user
  // may have given several), and the bad header is reported. A short file
  // ends inside the header; a text has no header at all; a header of
  // another program has no identification of ours.
  struct NotQd {
    const char *what;
    std::string bytes;
    std::string first;   // the first report
  } texts[] = {
      {"a short file", "\x81" "CORVANO", "Unexpected EOF\n  " + path + "\n"},
      {"a text", "Dear reader,\nthis is a letter and no application, long enough for a whole header.\n",
       "bad format for Quendal file:\n  " + path},
      {"another identification", qdw::write(qdw::parse("file ident=NOTMINE\nicon type=6\n")),
       "\nfailed id check ...\n" + path + ": not a QD file"},
  };
  for (const NotQd &t : texts) {
    SCOPED_TRACE(t.what);
    testkit::write_file(path, t.bytes);
    testing::internal::CaptureStdout();
    head = RSTrestore(path.c_str(), 3);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(head, ICO_NONE);
    const std::size_t first = out.find(t.first), bad = out.find("bad format for Quendal file:\n  " + path);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_NE(bad, std::string::npos) << out;
    EXPECT_LE(first, bad) << out;
  }

  // A directory, a FIFO, a device: the file cannot be opened, at once.
  for (const auto &[what, special] : testkit::special_files(dir)) {
    SCOPED_TRACE(what);
    testkit::RunResult r = testkit::run_in_child([&, path = special] { return RSTrestore(path.c_str(), 3) == ICO_NONE ? 0 : 1; });
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find(label_of(22009)), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(special), std::string::npos) << r.out;
  }
}

// The fuzzer's finds are replayed, with their documented outcomes, by
// tests/fuzz/finds_test.cpp.

// How fast such a file loads is bench/restore_bench's to measure.
TEST(QdLoad, TenThousandIcons) {
  std::string desc = "file\n";
  for (int i = 1; i <= 10000; ++i)
    desc += "icon type=69 name=\"icon " + std::to_string(i) + "\"" + (i < 10000 ? " next=" + std::to_string(i + 1) : "") +
            "\nslot text=\"@VALUE\"\nslot expr=\"04 000000000000f03f\"\n";
  Flow f = load_bytes(qdw::write(qdw::parse(desc)));
  ASSERT_TRUE(f.ok());
  int chained = 0;
  for (IcoHandle h = f.head; ICOisact(h) && chained <= 10000; h = ICOpacket(h)->next) ++chained;
  EXPECT_EQ(chained, 10000);
  EXPECT_EQ(std::string(ICOpacket(f.head)->name), "icon 1");
}
