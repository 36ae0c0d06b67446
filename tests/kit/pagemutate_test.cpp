// The page fuzz targets' mutator without libFuzzer: a container it takes
// apart and puts together again, whatever became of its segments, is a file
// the container library opens and reads as it was made; a change of the
// raw bytes gets its checksum mended; and a description stands for the file
// it describes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/cvfile.h"
#include "tests/fuzz/pagemutate.h"
#include "tests/support/pagewriter.h"
#include "tests/support/testkit.h"

namespace {

namespace pw = pagewriter;

struct Read {
  std::uint16_t error = 0;
  std::vector<std::pair<std::string, std::string>> segments;   // name, data
};

// The segments of a file as the container library reads them.
Read open_and_read(const testkit::TempDir &dir, const std::string &bytes) {
  const std::string path = dir.file("c.smt");
  testkit::write_file(path, bytes);
  Read r;
  CvFile *file = nullptr;
  cvNewFileObject(&file);
  if (cvFileOpen(file, path.c_str(), CV_MODE_READ, nullptr, nullptr)) {
    CvSegment *s = nullptr;
    cvNewSegmentObject(&s, file);
    for (int found = cvSegmentFirst(s, 0, nullptr); found; found = cvSegmentNext(s, 0, nullptr)) {
      std::uint32_t n = 0;
      cvSegmentGetDataLength(s, &n);
      std::string data(n, '\0');
      std::uint32_t got = 0;
      if (n) cvFileRead(file, n, data.data(), &got);
      data.resize(got);
      r.segments.emplace_back(s->name ? s->name : "", data);
    }
    cvDeleteSegmentObject(s);
  }
  cvFileGetError(file, &r.error);
  cvDeleteFileObject(file);
  return r;
}

std::string page(const std::string &name) {
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  pw::Object button;
  button.cls = "Button";
  button.props = {pw::text(4086, "Press")};
  return pw::page_bytes({name, {bg, button}});
}

TEST(PageMutator, ARebuiltContainerOpensWithItsSegmentsAsChanged) {
  testkit::TempDir dir;
  pw::Container c;
  c.segments = {{6, "First Page", page("First Page")}, {7, "other", "xyz"}, {6, "second", page("second")}};
  cvmutate::Container parsed;
  ASSERT_TRUE(cvmutate::parse(reinterpret_cast<const std::uint8_t *>(pw::container_bytes(c).data()),
                              pw::container_bytes(c).size(), parsed));
  ASSERT_EQ(parsed.segments.size(), 3u);
  EXPECT_EQ(parsed.segments[0].name, "First Page");
  EXPECT_EQ(parsed.segments[1].data, "xyz");
  EXPECT_EQ(parsed.type, 1);

  // As they were; then a segment grown, one renamed, one dropped, one copied.
  const Read same = open_and_read(dir, cvmutate::build(parsed));
  ASSERT_EQ(same.error, CV_ERR_NO_SEGMENT) << "the end of the catalog, and no other error";
  ASSERT_EQ(same.segments.size(), 3u);
  EXPECT_EQ(same.segments[2].second, page("second"));
  parsed.segments[0].data += std::string(300, '\x7f');
  parsed.segments[2].name = "a much longer name than it had";
  parsed.segments.erase(parsed.segments.begin() + 1);
  parsed.segments.push_back(parsed.segments[0]);
  const Read changed = open_and_read(dir, cvmutate::build(parsed));
  ASSERT_EQ(changed.error, CV_ERR_NO_SEGMENT);
  ASSERT_EQ(changed.segments.size(), 3u);
  EXPECT_EQ(changed.segments[0].second, page("First Page") + std::string(300, '\x7f'));
  EXPECT_EQ(changed.segments[1].first, "a much longer name than it had");
  EXPECT_EQ(changed.segments[2].first, "First Page");
}

TEST(PageMutator, ARawChangeGetsItsChecksumMended) {
  testkit::TempDir dir;
  pw::Container c;
  c.segments = {{6, "p", page("p")}};
  std::string bytes = pw::container_bytes(c);
  bytes[8] = 0;   // the file type, under the checksum
  EXPECT_EQ(open_and_read(dir, bytes).error, CV_ERR_CHECKSUM);
  cvmutate::fix_checksum(reinterpret_cast<std::uint8_t *>(bytes.data()), bytes.size());
  const Read mended = open_and_read(dir, bytes);
  EXPECT_EQ(mended.error, CV_ERR_NO_SEGMENT);
  EXPECT_EQ(mended.segments.size(), 1u);
  // Bytes that are no container are left as they are.
  std::string text = "not a container, and shorter than a header";
  const std::string before = text;
  cvmutate::fix_checksum(reinterpret_cast<std::uint8_t *>(text.data()), text.size());
  EXPECT_EQ(text, before);
  cvmutate::Container none;
  EXPECT_FALSE(cvmutate::parse(reinterpret_cast<const std::uint8_t *>(text.data()), text.size(), none));
}

TEST(PageMutator, ADescriptionStandsForItsFile) {
  const std::string description = "# a page\npage p\nobject Select 0 0 32000 32000 0\nobject Button 0 0 100 100\n";
  std::string bytes, error;
  ASSERT_TRUE(pw::from_description(description, bytes, error)) << error;
  auto as_file = [](const std::string &s) {
    return pagemutate::as_file(reinterpret_cast<const std::uint8_t *>(s.data()), s.size());
  };
  EXPECT_EQ(as_file(description), bytes);
  EXPECT_EQ(as_file("old 500003 little\npage p\n"), pw::old_file(500003, {{"p", {}}}, false));
  // A file, or a description that cannot be taken, is read as it is.
  EXPECT_EQ(as_file(bytes), bytes);
  EXPECT_EQ(as_file("page p\nname before any object\n"), "page p\nname before any object\n");
}

}  // namespace
