// Container files on their own: the layout the library writes, lookup by
// name, the seek window, the checksum, passwords, empty catalogs and a
// close that fails half way. Fixtures from the test page writer are read
// next to files the library writes itself.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "lib/cvfile.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"

namespace {

// Combines the bytes low one first, so the result is the same on a host of either byte order. The
// casts to unsigned char keep a byte of 0x80 or more from being sign-extended and filling the high
// half with ones. The caller sees to it that at + 1 is still inside the string.
std::uint16_t le16(const std::string &b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
// The high half is widened to 32 bits before it is shifted; as a 16-bit value it would be promoted
// to int and its top bit would land in the sign.
std::uint32_t le32(const std::string &b, std::size_t at) {
  return le16(b, at) | static_cast<std::uint32_t>(le16(b, at + 2)) << 16;
}

// Owns one file object for the length of a scope, so it is also deleted when an ASSERT leaves the
// test early or the open has failed. Keep it as a local and hand out only the pointer: a copy
// would delete the same object a second time.
struct Open {
  CvFile *file = nullptr;
  explicit Open() { cvNewFileObject(&file); }
  ~Open() { cvDeleteFileObject(file); }
  // The code is kept in the file object and not tied to a descriptor, so it can be asked for after
  // a failed open too.
  std::uint16_t error() const {
    std::uint16_t e = 0;
    cvFileGetError(file, &e);
    return e;
  }
};

// Writes a file with the library: segments of (type, name, data).
bool write_with_library(const std::string &path, const std::vector<pagewriter::Segment> &segments,
                        std::uint16_t mode = CV_MODE_WRITE, const char *password = nullptr) {
  // Declared outside the loop, so each segment object is deleted before its file object, and an
  // early return needs no clean-up of its own.
  Open f;
  if (!cvFileOpen(f.file, path.c_str(), mode, nullptr, password)) return false;
  // The type is part of the expected bytes: OneSegmentFileLayout looks for 1 at offset 8, and the
  // round trip compares the whole header with the page writer's. Another value here breaks both.
  cvFileSetType(f.file, 1);
  for (const auto &s : segments) {
    CvSegment *seg = nullptr;
    cvNewSegmentObject(&seg, f.file);
    std::uint32_t n = 0;
    // The chain stops at the first failing call, and the segment object is deleted either way. A
    // segment without data still goes through the write call, with length 0, and that has to count
    // as success.
    bool ok = cvSegmentOpen(seg, s.type, s.name.c_str()) &&
              cvFileWrite(f.file, static_cast<std::uint32_t>(s.data.size()), s.data.data(), &n) &&
              cvSegmentClose(seg);
    cvDeleteSegmentObject(seg);
    if (!ok) return false;
  }
  // Closed by hand and not left to the destructor: the catalog is written by the close, and only
  // its result tells the caller whether the file is complete.
  return cvFileClose(f.file);
}

// Opens the segment by type and name, sizes the string from the stored length and reads it in one
// call. An empty result stands both for a segment that is not there and for one without data, so
// callers that compare with "" learn only that no bytes came back.
std::string read_segment(CvFile *file, std::uint16_t type, const char *name) {
  CvSegment *seg = nullptr;
  cvNewSegmentObject(&seg, file);
  std::string out;
  if (cvSegmentOpen(seg, type, name)) {
    std::uint32_t n = 0;
    cvSegmentGetDataLength(seg, &n);
    out.resize(n);
    std::uint32_t got = 0;
    // A read at the end of the segment's window fails, so a length of 0 skips the read and got
    // stays 0.
    if (n) cvFileRead(file, n, out.data(), &got);
    // Cut to what really arrived. A short read then shows up as a shorter string and not as one
    // padded with NULs.
    out.resize(got);
    cvSegmentClose(seg);
  }
  cvDeleteSegmentObject(seg);
  return out;
}

TEST(CvFile, OneSegmentFileLayout) {
  testkit::TempDir dir;
  const std::string path = dir.file("one.smt");
  ASSERT_TRUE(write_with_library(path, {{6, "Page_1", "abc"}}));
  const std::string b = testkit::read_file(path);
  // 38 is the 20-byte header and the 18-byte security segment. 20 is the one segment, 10 bytes of
  // header, 7 of name and 3 of data. 28 is the catalog, a head of 12 and one entry of 16. Checked
  // with ASSERT because the fixed offsets below index into the string.
  ASSERT_GE(b.size(), 38u + 20u + 28u);
  EXPECT_EQ(b.substr(0, 4), "BRVF");
  EXPECT_EQ(le16(b, 6), 1);                  // version
  EXPECT_EQ(le16(b, 8), 1);                  // file type the user set
  EXPECT_EQ(le16(b, 10), 3);                 // status: valid, security written
  // Security segment: type 3, version 1, length 18, no name, no password.
  EXPECT_EQ(le16(b, 20), 3);
  EXPECT_EQ(le16(b, 22), 1);
  EXPECT_EQ(le32(b, 24), 18u);
  EXPECT_EQ(le16(b, 28), 0);
  EXPECT_EQ(le32(b, 30), 0u);
  // The segment at 38: length 10 + 7 + 3, name length 7 with its NUL.
  EXPECT_EQ(le16(b, 38), 6);
  EXPECT_EQ(le16(b, 40), 1);
  EXPECT_EQ(le32(b, 42), 20u);
  EXPECT_EQ(le16(b, 46), 7);
  // The explicit length 7 keeps the closing NUL in the expected string; built from the pointer
  // alone it would end after six characters.
  EXPECT_EQ(std::string(b.data() + 48, 7), std::string("Page_1\0", 7));
  EXPECT_EQ(b.substr(55, 3), "abc");
  // The catalog last: id 1, version 1, length 28, one entry.
  const std::uint32_t cat = le32(b, 16);
  // The catalog begins where the segment ends, 38 + 20 = 58, and the header's word at 16 points to
  // it.
  EXPECT_EQ(cat, 58u);
  EXPECT_EQ(b.size(), cat + 28u);
  EXPECT_EQ(le16(b, cat), 1);
  EXPECT_EQ(le16(b, cat + 2), 1);
  EXPECT_EQ(le32(b, cat + 4), 28u);
  EXPECT_EQ(le16(b, cat + 10), 1);
  EXPECT_EQ(le16(b, cat + 12), 1);          // mask
  EXPECT_EQ(le16(b, cat + 14), 6);          // type
  // The entry holds the name's hash and not its text. The expected value comes from the page
  // writer, so the library is not compared with itself.
  EXPECT_EQ(le32(b, cat + 16), pagewriter::name_hash("Page_1"));
  // An entry points to the start of the segment's header, not to its data, and the length after it
  // covers header, name and data together.
  EXPECT_EQ(le32(b, cat + 20), 38u);
  EXPECT_EQ(le32(b, cat + 24), 20u);
  // The checksum: bytes 0..33 and the catalog.
  std::uint32_t sum = 0;
  // Stops at 34 because the sum itself is stored in 34..37. The segment's bytes, 38..57 here, are
  // in neither loop, which is why a changed data byte does not stop a file from opening. Bytes are
  // added as unsigned values.
  for (std::size_t i = 0; i < 34; ++i) sum += static_cast<unsigned char>(b[i]);
  for (std::size_t i = cat; i < b.size(); ++i) sum += static_cast<unsigned char>(b[i]);
  EXPECT_EQ(le32(b, 34), sum);
}

TEST(CvFile, NameHashAsTheLayoutGivesIt) {
  // d[-1] = d[0]: "AB" = 1*'A'*'A' + 2*'B'*'A'.
  EXPECT_EQ(cvSegmentHashName("AB"), 65u * 65u + 2u * 66u * 65u);
  // Letter case is folded before hashing, to the upper-case codes used above. Lookup by name and
  // the password check both build on this.
  EXPECT_EQ(cvSegmentHashName("ab"), cvSegmentHashName("AB"));
  EXPECT_EQ(cvSegmentHashName(""), 0u);
  EXPECT_EQ(cvSegmentHashName(nullptr), 0u);
  EXPECT_EQ(cvSegmentHashName("Some Page"), pagewriter::name_hash("Some Page"));
}

TEST(CvFile, LookupIgnoresLetterCase) {
  testkit::TempDir dir;
  pagewriter::Container c;
  // "second" is there twice, as type 5 and, further on, as type 6. Asking for type 6 must step
  // over an entry whose name already matches, while type 0 takes any type and so gives the earlier
  // one, "x".
  c.segments = {{6, "First", "1"}, {5, "second", "x"}, {6, "Second", "2"}, {6, "THIRD", "3"}};
  const std::string path = dir.file("case.smt");
  testkit::write_file(path, pagewriter::container_bytes(c));
  struct Case {
    std::uint16_t type;
    const char *name;
    const char *data;   // null: not found
  } cases[] = {
      {6, "first", "1"}, {6, "SECOND", "2"}, {6, "third", "3"}, {5, "SeCoNd", "x"},
      {6, nullptr, "1"}, {0, "second", "x"}, {6, "fourth", nullptr}, {7, "first", nullptr},
  };
  for (const Case &k : cases) {
    Open f;
    // A new file object for each row, so that neither an error code nor a position is carried over
    // from the row before.
    ASSERT_TRUE(cvFileOpen(f.file, path.c_str(), CV_MODE_READ, nullptr, nullptr));
    CvSegment *seg = nullptr;
    cvNewSegmentObject(&seg, f.file);
    // Success leaves the file positioned on the first data byte, so the read below needs no seek.
    // A null name matches the first segment of the type, which is "1" for type 6.
    const int found = cvSegmentFirst(seg, k.type, k.name);
    EXPECT_EQ(found != 0, k.data != nullptr) << (k.name ? k.name : "(none)");
    if (found) {
      // Two zeroed bytes for a read of one, so the result is a terminated string.
      char buffer[2] = {};
      std::uint32_t n = 0;
      cvFileRead(f.file, 1, buffer, &n);
      EXPECT_STREQ(buffer, k.data);
    } else {
      EXPECT_EQ(f.error(), CV_ERR_NO_SEGMENT);
    }
    cvDeleteSegmentObject(seg);
  }
}

TEST(CvFile, ReadsStayInsideTheSeekWindow) {
  testkit::TempDir dir;
  pagewriter::Container c;
  // "b" follows "a" directly, so a read that ran past the window would bring back bytes of "b".
  c.segments = {{6, "a", "0123456789"}, {6, "b", "NEXT"}};
  const std::string path = dir.file("window.smt");
  testkit::write_file(path, pagewriter::container_bytes(c));
  Open f;
  ASSERT_TRUE(cvFileOpen(f.file, path.c_str(), CV_MODE_READ, nullptr, nullptr));
  CvSegment *seg = nullptr;
  cvNewSegmentObject(&seg, f.file);
  ASSERT_TRUE(cvSegmentOpen(seg, 6, "a"));
  // The window is given in file positions and so are seeks with whence 0; nothing here counts from
  // the start of the segment.
  const std::int64_t start = pagewriter::data_offset(c, 0);
  std::int64_t low = 0, high = 0, at = 0;
  cvFileLimitGet(f.file, &low, &high);
  EXPECT_EQ(low, start);
  // The upper limit is one past the last data byte, with ten bytes of data at start + 10.
  EXPECT_EQ(high, start + 10);

  EXPECT_TRUE(cvFileSeek(f.file, 4, 1, &at));
  EXPECT_EQ(at, start + 4);
  struct Case {
    std::int64_t offset;
    int whence;
  } outside[] = {{-5, 1}, {start - 1, 0}, {start + 11, 0}, {7, 1}, {0, 2}};
  // The position is start + 4 for every row. Going back 5 lands on start - 1, one before the
  // window, and going on by 7 lands on start + 11, one beyond its end. The two absolute rows name
  // the same places, and { 0, 2 } is refused as well.
  for (const Case &k : outside) {
    // Cleared in each round, or the code left by the row before would satisfy the check even if
    // this seek set none.
    cvFileSetError(f.file, 0);
    EXPECT_FALSE(cvFileSeek(f.file, k.offset, k.whence, &at));
    EXPECT_EQ(f.error(), CV_ERR_SEEK);
    std::int64_t now = 0;
    // A relative seek by 0 is the way to ask for the position; it must succeed even right after a
    // refused one.
    EXPECT_TRUE(cvFileSeek(f.file, 0, 1, &now));
    EXPECT_EQ(now, start + 4);   // left where it was
  }
  // A read asking past the data gets the data only, never the next segment.
  char buffer[32] = {};
  std::uint32_t n = 0;
  // From start + 4 there are 10 - 4 = 6 bytes left. A read that gets fewer than asked still
  // succeeds as long as it gets something; only the next one, which starts at the end, returns
  // false with a count of 0.
  EXPECT_TRUE(cvFileRead(f.file, 30, buffer, &n));
  EXPECT_EQ(n, 6u);
  EXPECT_STREQ(buffer, "456789");
  EXPECT_FALSE(cvFileRead(f.file, 1, buffer, &n));
  EXPECT_EQ(n, 0u);
  EXPECT_TRUE(cvFileSeek(f.file, start + 10, 0, &at));   // the end itself is inside
  // Closing the segment gives the whole file back as the window, so the limits go to 0 and
  // CV_SEEK_MAX.
  cvSegmentClose(seg);
  cvFileLimitGet(f.file, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, CV_SEEK_MAX);
  cvDeleteSegmentObject(seg);
}

TEST(CvFile, CatalogIsCheckedAndDataIsNot) {
  testkit::TempDir dir;
  pagewriter::Container c;
  c.segments = {{6, "page", "some data"}};
  const std::string good = pagewriter::container_bytes(c);
  struct Case {
    const char *what;
    std::size_t at;
    std::uint16_t error;   // 0: opens
  } cases[] = {
      {"data byte", pagewriter::data_offset(c, 0) + 2, 0},
      {"catalog entry hash", pagewriter::catalog_offset(c) + 16, CV_ERR_CHECKSUM},
      {"catalog entry offset", pagewriter::catalog_offset(c) + 20, CV_ERR_CHECKSUM},
      {"catalog reserved word", pagewriter::catalog_offset(c) + 8, CV_ERR_CHECKSUM},
      {"header time stamp", 12, CV_ERR_CHECKSUM},
      {"stored checksum", 34, CV_ERR_CHECKSUM},
      {"magic", 0, CV_ERR_MAGIC},
      {"version", 6, CV_ERR_VERSION},
      {"catalog id", pagewriter::catalog_offset(c), CV_ERR_CATALOG_ID},
      {"catalog version", pagewriter::catalog_offset(c) + 2, CV_ERR_CATALOG_VERSION},
      {"security type", 20, CV_ERR_SECURITY_READ},
  };
  // Magic, version and the catalog's id and version lie in the checksummed bytes too, yet each row
  // expects its own code. Those checks therefore have to come before the checksum is compared;
  // move the checksum ahead of them and these rows report CV_ERR_CHECKSUM.
  for (const Case &k : cases) {
    std::string b = good;
    // An exclusive or with a non-zero mask changes the byte whatever it held: the version 1, for
    // example, becomes 0x5b, which is 91.
    b[k.at] = static_cast<char>(b[k.at] ^ 0x5a);
    const std::string path = dir.file("changed.smt");
    testkit::write_file(path, b);
    // Lives for one round only, so the file is let go before the next round writes the same path
    // again.
    Open f;
    EXPECT_EQ(cvFileOpen(f.file, path.c_str(), CV_MODE_READ, nullptr, nullptr), k.error == 0) << k.what;
    EXPECT_EQ(f.error(), k.error) << k.what;
    EXPECT_EQ(cvFileGethFile(f.file) >= 0, k.error == 0) << k.what << ": a failed open keeps no descriptor";
  }
}

// The callback gets no pointer to the caller's data, so its answer and its count travel through
// these globals. Each case has to set both before it opens a file.
int answer_calls = 0;
const char *answer_text = nullptr;
// Plays the user at the password prompt. A null answer_text is a cancelled prompt and returns 0,
// but it is counted first, so cancelling still makes one call. Otherwise the text is copied with
// its NUL into at most CV_PASSWORD_SIZE bytes.
int answer(char *buffer, const char *) {
  ++answer_calls;
  if (!answer_text) return 0;
  std::snprintf(buffer, CV_PASSWORD_SIZE, "%s", answer_text);
  return 1;
}

TEST(CvFile, Passwords) {
  testkit::TempDir dir;
  const std::string locked = dir.file("locked.smt"), marked = dir.file("marked.smt");
  ASSERT_TRUE(write_with_library(locked, {{6, "p", "x"}}, CV_MODE_WRITE, "Secret"));
  ASSERT_TRUE(write_with_library(marked, {{6, "p", "x"}}, CV_MODE_WRITE | CV_MODE_PROTECT));
  // Offset 30 lies in the security segment and holds the password's hash, so opening can compare
  // hashes. A file without a password has 0 there.
  EXPECT_EQ(le32(testkit::read_file(locked), 30), cvSegmentHashName("Secret"));
  // The protect mode alone leaves a mark in the header's word at 4 and asks for no particular
  // password.
  EXPECT_EQ(le16(testkit::read_file(marked), 4), 0x8000);
  struct Case {
    const std::string *path;
    std::uint16_t mode;
    CvPasswordProc callback;
    const char *answer;
    const char *text;
    std::uint16_t error;
    int calls;
  } cases[] = {
      {&locked, CV_MODE_READ, nullptr, nullptr, nullptr, CV_ERR_NEED_PASSWORD, 0},
      {&locked, CV_MODE_READ | CV_MODE_PROTECT, nullptr, nullptr, nullptr, CV_ERR_NEED_PASSWORD, 0},
      {&locked, CV_MODE_READ, nullptr, nullptr, "secret", 0, 0},   // hashed upper-cased
      {&locked, CV_MODE_READ, nullptr, nullptr, "wrong", CV_ERR_PASSWORD, 0},
      {&locked, CV_MODE_READ, answer, "SECRET", nullptr, 0, 1},
      {&locked, CV_MODE_READ, answer, "nope", nullptr, CV_ERR_PASSWORDS, 5},
      {&locked, CV_MODE_READ, answer, nullptr, nullptr, CV_ERR_PASSWORD, 1},
      {&marked, CV_MODE_READ, nullptr, nullptr, nullptr, CV_ERR_NEED_PASSWORD, 0},
      {&marked, CV_MODE_READ | CV_MODE_PROTECT, nullptr, nullptr, nullptr, 0, 0},
      {&marked, CV_MODE_READ, answer, "anything", nullptr, 0, 0},
  };
  // A wrong text passed in fails at once with CV_ERR_PASSWORD. Wrong answers from the callback are
  // asked for again, and the fifth ends the open with CV_ERR_PASSWORDS; a cancelled prompt ends it
  // after one. The marked file opens with the protect mode or with any callback given, and that
  // callback is not even called.
  for (const Case &k : cases) {
    answer_calls = 0;
    answer_text = k.answer;
    Open f;
    EXPECT_EQ(cvFileOpen(f.file, k.path->c_str(), k.mode, k.callback, k.text), k.error == 0);
    EXPECT_EQ(f.error(), k.error);
    EXPECT_EQ(answer_calls, k.calls);
  }
}

TEST(CvFile, FileWithoutSegmentsIsWrittenAndOpened) {
  testkit::TempDir dir;
  const std::string path = dir.file("empty.smt");
  ASSERT_TRUE(write_with_library(path, {}));
  const std::string b = testkit::read_file(path);
  // Header and security segment take 38 bytes, and a catalog without entries is just its head of
  // 12.
  EXPECT_EQ(b.size(), 38u + 12u);
  EXPECT_EQ(le32(b, 16), 38u);
  Open f;
  ASSERT_TRUE(cvFileOpen(f.file, path.c_str(), CV_MODE_READ, nullptr, nullptr));
  CvSegment *seg = nullptr;
  cvNewSegmentObject(&seg, f.file);
  // An empty catalog is no error for the open; it shows only here, as an ordinary failed lookup.
  EXPECT_FALSE(cvSegmentFirst(seg, 6, nullptr));
  EXPECT_EQ(f.error(), CV_ERR_NO_SEGMENT);
  cvDeleteSegmentObject(seg);
  // The writer's bytes read the same.
  testkit::write_file(path, pagewriter::container_bytes({}));
  Open g;
  EXPECT_TRUE(cvFileOpen(g.file, path.c_str(), CV_MODE_READ, nullptr, nullptr));
}

// Return value 0 ends the enumeration. The size is tested after the name is added, so the third
// name is still kept and the call for it is the last.
int enum_collect(const char *name, void *data) {
  auto *names = static_cast<std::vector<std::string> *>(data);
  names->push_back(name);
  return names->size() < 3;
}

TEST(CvFile, RoundTripThroughBothWritersAndEnumeration) {
  testkit::TempDir dir;
  // 70000 bytes do not fit a 16-bit length, "three" has no data at all, and the type 2 segment
  // stands between those of type 6 so that an enumeration by type has something to skip.
  const std::vector<pagewriter::Segment> segs = {
      {6, "one", "1111"}, {2, "other", "zz"}, {6, "two", std::string(70000, 'q')}, {6, "three", ""}, {6, "four", "4"}};
  const std::string mine = dir.file("mine.smt");
  ASSERT_TRUE(write_with_library(mine, segs));
  // The library's bytes equal the writer's but for the time stamp and the
  // checksum that covers it.
  pagewriter::Container c;
  c.segments = segs;
  std::string theirs = pagewriter::container_bytes(c), ours = testkit::read_file(mine);
  // Equal sizes come first, since the loop below uses the same indexes in both strings.
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i : {12, 13, 14, 15, 34, 35, 36, 37}) ours[i] = theirs[i] = 0;
  EXPECT_EQ(ours, theirs);

  Open f;
  ASSERT_TRUE(cvFileOpen(f.file, mine.c_str(), CV_MODE_READ, nullptr, nullptr));
  for (const auto &s : segs) EXPECT_EQ(read_segment(f.file, s.type, s.name.c_str()), s.data) << s.name;
  std::vector<std::string> names;
  // Stopping early counts as success: the result is true although "four" was not reached.
  EXPECT_TRUE(cvSegmentEnumNames(f.file, 6, enum_collect, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"one", "two", "three"}));   // the callback stopped it
  // enum_collect decides by the size of the vector, so names left in it would end the next
  // enumeration too early.
  names.clear();
  EXPECT_TRUE(cvSegmentEnumNames(f.file, 2, enum_collect, &names));
  EXPECT_EQ(names, (std::vector<std::string>{"other"}));
  // Neither the empty segment nor the enumeration that was stopped may leave an error code behind.
  EXPECT_EQ(f.error(), 0);
}

TEST(CvFile, OpenFailures) {
  testkit::TempDir dir;
  struct Case {
    const char *what;
    std::string path;
    std::uint16_t mode;
    std::uint16_t error;
  } cases[] = {
      {"no path", "", CV_MODE_READ, CV_ERR_NO_PATH},
      {"missing file", dir.file("missing.smt"), CV_MODE_READ, CV_ERR_OPEN},
      {"a directory", dir.path(), CV_MODE_READ, CV_ERR_OPEN},
      {"a FIFO is never waited for", dir.file("fifo"), CV_MODE_READ, CV_ERR_OPEN},
      {"too short", dir.file("short"), CV_MODE_READ, CV_ERR_HEADER_READ},
      {"full device", "/dev/full", CV_MODE_WRITE, CV_ERR_HEADER_WRITE},
  };
  // Nothing ever opens this FIFO for writing, so an open for reading that blocks would hang the
  // test.
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  // The magic is right but the 20-byte header is incomplete, so the failure has to be the read and
  // not the magic.
  testkit::write_file(dir.file("short"), "BRVF");
  // /dev/full can be opened but refuses every write for lack of space. Its row expects a header
  // error from the open itself, so a new file's header is written then and not at the close.
  for (const Case &k : cases) {
    Open f;
    EXPECT_FALSE(cvFileOpen(f.file, k.path.c_str(), k.mode, nullptr, nullptr)) << k.what;
    EXPECT_EQ(f.error(), k.error) << k.what;
    EXPECT_EQ(cvFileGethFile(f.file), -1) << k.what;
  }
  // A catalog claiming more entries than a file holds is refused.
  pagewriter::Container c;
  c.segments = {{6, "p", "x"}};
  std::string b = pagewriter::container_bytes(c);
  const std::size_t cat = pagewriter::catalog_offset(c);
  // The count becomes 0x7fff, which is 32767 entries of 16 bytes or 524272 bytes, far more than
  // this file has. The expected code is CV_ERR_CATALOG_READ although the checksum is wrong now
  // too, so the count is acted on before the sum is compared.
  b[cat + 10] = '\xff';
  b[cat + 11] = '\x7f';
  testkit::write_file(dir.file("big"), b);
  Open f;
  EXPECT_FALSE(cvFileOpen(f.file, dir.file("big").c_str(), CV_MODE_READ, nullptr, nullptr));
  EXPECT_EQ(f.error(), CV_ERR_CATALOG_READ);
}

// The descriptor that opendir uses is in the listing as well. It is counted in every call, so two
// results can be compared even though each is one too high.
int open_descriptors() {
  int n = 0;
  DIR *d = opendir("/proc/self/fd");
  while (dirent *e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

// A close whose catalog cannot be written fails and still lets the
// descriptor go.
TEST(CvFile, FailedCloseReleasesTheDescriptor) {
  testkit::TempDir dir;
  const std::string path = dir.file("limited.smt");
  // The size limit and the ignored signal apply to a whole process, so they are set in a child
  // that ends with the test and later tests can still write their files.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The signal's default action ends the process. Ignored, it leaves the write to fail with an
    // error that the library can report.
    signal(SIGXFSZ, SIG_IGN);
    const int before = open_descriptors();
    CvFile *file = nullptr;
    cvNewFileObject(&file);
    // An assertion made in the child would not reach the parent's results, so every step has an
    // exit code of its own, and _exit leaves without running the test program's clean-up a second
    // time.
    if (!cvFileOpen(file, path.c_str(), CV_MODE_WRITE, nullptr, nullptr)) _exit(10);
    CvSegment *seg = nullptr;
    cvNewSegmentObject(&seg, file);
    const std::string data(4000, 'd');
    std::uint32_t n = 0;
    if (!cvSegmentOpen(seg, 6, "page") || !cvFileWrite(file, 4000, data.data(), &n) || !cvSegmentClose(seg)) _exit(11);
    // Header and security take 38 bytes, the segment 10 + 5 + 4000, together 4053. The catalog
    // needs 28 more and would end at 4081, so 7 of its bytes fit below 4060 and the write comes
    // back short. Set only now, so the segment is written without a limit.
    rlimit limit{4060, 4060};   // the segment fits, the catalog does not
    setrlimit(RLIMIT_FSIZE, &limit);
    if (cvFileClose(file)) _exit(12);
    std::uint16_t error = 0;
    cvFileGetError(file, &error);
    if (error != CV_ERR_CATALOG_SHORT) _exit(13);
    if (cvFileGethFile(file) != -1 || open_descriptors() != before) _exit(14);
    cvDeleteSegmentObject(seg);
    cvDeleteFileObject(file);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // False if a signal ended the child, in which case there is no exit code to compare.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(CvFile, UpdateAppendsASegment) {
  testkit::TempDir dir;
  const std::string path = dir.file("update.smt");
  ASSERT_TRUE(write_with_library(path, {{6, "one", "1"}, {6, "two", "22"}}));
  {
    Open f;
    // With CV_MODE_UPDATE the file keeps its segments, and the new one joins them in the catalog.
    ASSERT_TRUE(cvFileOpen(f.file, path.c_str(), CV_MODE_WRITE | CV_MODE_UPDATE, nullptr, nullptr));
    CvSegment *seg = nullptr;
    cvNewSegmentObject(&seg, f.file);
    std::uint32_t n = 0;
    ASSERT_TRUE(cvSegmentOpen(seg, 6, "three"));
    ASSERT_TRUE(cvFileWrite(f.file, 3, "333", &n));
    ASSERT_TRUE(cvSegmentClose(seg));
    cvDeleteSegmentObject(seg);
    // The new catalog is written here. The block ends before the file is opened again, so the
    // reads below depend only on what is on disk.
    EXPECT_TRUE(cvFileClose(f.file));
  }
  Open f;
  ASSERT_TRUE(cvFileOpen(f.file, path.c_str(), CV_MODE_READ, nullptr, nullptr));
  EXPECT_EQ(read_segment(f.file, 6, "one"), "1");
  EXPECT_EQ(read_segment(f.file, 6, "two"), "22");
  EXPECT_EQ(read_segment(f.file, 6, "three"), "333");
}

TEST(CvFile, CopyRefusesReservedTypes) {
  testkit::TempDir dir;
  const std::string src = dir.file("src.smt"), dst = dir.file("dst.smt");
  ASSERT_TRUE(write_with_library(src, {{6, "page", std::string(70000, 'c')}}));
  Open in, out;
  ASSERT_TRUE(cvFileOpen(in.file, src.c_str(), CV_MODE_READ, nullptr, nullptr));
  ASSERT_TRUE(cvFileOpen(out.file, dst.c_str(), CV_MODE_WRITE, nullptr, nullptr));
  // Type 3 is the security segment's, which belongs to the container itself. The code is set on
  // the destination object, here out.
  EXPECT_FALSE(cvSegmentCopySeg(in.file, out.file, "page", 3));
  EXPECT_EQ(out.error(), CV_ERR_COPY_TYPE);
  // The roles are exchanged: out is open for writing and cannot serve as a source. The destination
  // is now in, so in carries the code.
  EXPECT_FALSE(cvSegmentCopySeg(out.file, in.file, "page", 6));
  EXPECT_EQ(in.error(), CV_ERR_COPY_SOURCE);
  // The source is found in spite of the letter case, the copy gets the new name, and the two
  // refusals before must have left both files usable.
  EXPECT_TRUE(cvSegmentCopySegToNewName(in.file, out.file, "PAGE", "copy", 6));
  // Without the close the destination has no catalog yet, and the open below would fail.
  ASSERT_TRUE(cvFileClose(out.file));
  Open back;
  ASSERT_TRUE(cvFileOpen(back.file, dst.c_str(), CV_MODE_READ, nullptr, nullptr));
  EXPECT_EQ(read_segment(back.file, 6, "copy"), std::string(70000, 'c'));
}

}  // namespace
