// Long loads serve the user's escape. Each flow opens a window, reaches a
// probe, loads one big file (most of it a sparse hole, which takes no disk:
// an animation with a zero-filled tail, a variable file of 4 GB, a flow, a
// page, a smart-text file, a text file, drawn objects, a picture) and has a
// probe after the load. The first time the load asks the run's escape check
// (lib/longread.h), xdotool types Control+Shift+E, and the check is asked
// again until the run's own check has taken the key: so the key comes while
// the load is going, whatever the machine's speed. The run ends: the probe
// after the load never runs, nothing is reported, and the load asks little
// more once the key was taken (a load read to its end would ask hundreds of
// times).
#include "tests/icons/rwharness.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "lib/cvfile.h"
#include "lib/longread.h"
#include "smo/page.h"
#include "tests/support/aniwriter.h"
#include "tests/support/cvowriter.h"

namespace {

using rwh::Flow;

// A file of `size` bytes that starts with `head`; the rest is a hole.
std::string sparse(const std::string &name, const std::string &head, off_t size) {
  const std::string path = rwh::tmp().file(name);
  testkit::write_file(path, head);
  EXPECT_EQ(truncate(path.c_str(), size), 0) << path;
  return path;
}

// The escape check the run installed, and the test's own around it.
struct Typist {
  static inline CvEscapeCheck run_check = nullptr;
  static inline int asked = 0;              // by the load, all told
  static inline int asked_after_key = 0;    // once the run's check had the key
  static inline bool typed = false, taken = false;

  static int check() {
    ++asked;
    if (taken) {
      ++asked_after_key;
      return run_check();
    }
    if (!typed) {
      typed = true;
      rwh::xdo({"key", runkit::ESCAPE_KEYS});
    }
    // The key is on its way; the guard is against one that never comes.
    taken = runkit::wait_until([] { return run_check() != 0; }, 30, 5);
    return taken ? 1 : 0;
  }
  static void install() {
    run_check = CVescape_check();
    asked = asked_after_key = 0;
    typed = taken = false;
    CVset_escape_check(check);
  }
  static void remove() { CVset_escape_check(run_check); }
};

std::string T(const std::string &text) { return Flow::text(text); }

// ---- the files

// The sample's content, then comment records of the longest data (their
// text a hole of the file) to near the store's bound of record data: the
// longest load an animation file can give. (A tail of zeros is cut short
// at the store's record bound, with its report, long before it is read.)
std::string animation() {
  namespace aw = aniwriter;
  const std::string content = aw::header(aw::KIND_2, 5) + aw::record(0, aw::type_word(11), aw::fields({"hello"}));
  const std::string path = sparse("tail.ani", content, off_t{60} << 20);
  const int fd = open(path.c_str(), O_WRONLY);
  EXPECT_GE(fd, 0) << path;
  const std::string head = aw::raw_record(0, aw::type_word(11), 0x7FFF, "");
  const off_t step = static_cast<off_t>(head.size()) + 0x7FFF;
  for (off_t at = static_cast<off_t>(content.size()); at + step <= (off_t{60} << 20); at += step)
    EXPECT_EQ(pwrite(fd, head.data(), head.size(), at), static_cast<ssize_t>(head.size()));
  close(fd);
  return path;
}

std::string variables() { return sparse("big.var", "@A\n1\n", off_t{4} << 30); }

// A flow of 400 icons of 1,700 empty slots each: some 4 MB.
std::string flow() {
  qdw::File f;
  for (int i = 0; i < 400; ++i) {
    qdw::Icon icon;
    icon.type = rwh::T_PROBE;
    icon.name = "n";
    icon.next = i + 1 < 400 ? static_cast<std::uint16_t>(i + 2) : qdw::NONE;
    icon.slots.resize(1700);
    f.icons.push_back(icon);
  }
  const std::string path = rwh::tmp().file("big.qd");
  testkit::write_file(path, qdw::write(f));
  return path;
}

// A page file whose one page holds no object and 64 MB of nothing.
std::string page() {
  const std::string path = rwh::tmp().file("big.smt");
  CvFile *file = nullptr;
  CvSegment *segment = nullptr;
  EXPECT_TRUE(cvNewFileObject(&file));
  EXPECT_TRUE(cvFileOpen(file, path.c_str(), CV_MODE_WRITE, nullptr, nullptr));
  cvFileSetType(file, SMO_FILE_TYPE);
  EXPECT_TRUE(cvNewSegmentObject(&segment, file));
  EXPECT_TRUE(cvSegmentOpen(segment, SMO_PAGE_SEGMENT, "first"));
  const unsigned char head[4] = {0, 0, 0, 0};   // page flags, no object
  std::uint32_t n = 0;
  EXPECT_TRUE(cvFileWrite(file, sizeof head, head, &n));
  const int fd = cvFileGethFile(file);
  EXPECT_GE(lseek(fd, off_t{64} << 20, SEEK_CUR), 0);
  EXPECT_EQ(write(fd, "", 1), 1);
  EXPECT_TRUE(cvSegmentClose(segment));
  cvDeleteSegmentObject(segment);
  EXPECT_TRUE(cvFileClose(file));
  cvDeleteFileObject(file);
  return path;
}

std::string smart_text() { return sparse("big.txt", "", off_t{16} << 20); }

std::string text_file() { return sparse("big.text", "", off_t{64} << 20); }

// Drawn objects of a type that draws nothing: 6,400 records, some 4 MB.
std::string drawn_objects() {
  cvow::File f;
  f.width = f.height = 100;
  f.objects.resize(6400);
  for (cvow::Object &o : f.objects) o.type = 99;
  const std::string path = rwh::tmp().file("big.cvo");
  testkit::write_file(path, cvow::write(f));
  return path;
}

std::string picture() { return sparse("big.pgm", "P5\n8192 8192\n255\n", off_t{64} << 20); }

struct Row {
  const char *kind;
  std::function<std::string()> make;
  std::function<void(Flow &, const std::string &)> load;
};

// A failure names the row by its kind.
void PrintTo(const Row &row, std::ostream *os) { *os << row.kind; }

void show(Flow &f, const std::string &kind_slot, const std::string &path, const std::string &mode = "") {
  f.add(1, "show", {kind_slot, T(path), T("0,0"), T(mode)});
}

const Row rows[] = {
    {"animation", animation, [](Flow &f, const std::string &p) { show(f, "slot id=102", p); }},
    {"variables", variables, [](Flow &f, const std::string &p) { f.add(54, "load", {T(p)}); }},
    {"subapplication", flow, [](Flow &f, const std::string &p) { f.add(88, "app", {T(p), "slot id=137"}); }},
    {"page", page, [](Flow &f, const std::string &p) { show(f, "slot id=235", p); }},
    {"smarttext", smart_text, [](Flow &f, const std::string &p) { show(f, "slot id=235", p, "Page 1"); }},
    {"textfile", text_file, [](Flow &f, const std::string &p) { f.add(56, "text", {T(p), T("0,0"), T("")}); }},
    {"drawnobjects", drawn_objects, [](Flow &f, const std::string &p) { show(f, "slot id=357", p); }},
    {"picture", picture, [](Flow &f, const std::string &p) { show(f, "slot id=352", p); }},
};

class LongLoad : public testing::TestWithParam<Row> {};

TEST_P(LongLoad, EscapeEndsTheRunAndNothingAfterTheLoadRuns) {
  const Row &row = GetParam();
  const std::string path = row.make();
  Flow f;
  f.create("w", "100,100,300,200").probe("before");
  row.load(f, path);
  f.probe("after");
  rwh::probe() = [](const std::string &name, IcoPacket *) {
    if (name == "before") rwh::point_into_window();
  };
  Typist::install();
  rwh::run_flow(f);
  Typist::remove();

  EXPECT_TRUE(Typist::typed) << "the load asked the escape check while it read";
  EXPECT_TRUE(Typist::taken) << "the run's check took the key";
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"before"}) << "nothing after the load ran";
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{}) << "an escaped load is no failure to report";
  EXPECT_LE(Typist::asked_after_key, 2) << "the load stopped at the key, it did not read on";
  for (const RunWindow &w : rwins) EXPECT_EQ(w.dialog, nullptr) << "the run ended";
}

// A FIFO named as the file is refused with the run's report; nothing waits
// for a writer that never comes (the guard ends a test that would).
TEST_P(LongLoad, FifoIsRefusedWithAReport) {
  const Row &row = GetParam();
  const std::string path = rwh::tmp().file(std::string(row.kind) + ".fifo");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  Flow f;
  f.create("w", "100,100,300,200").probe("before");
  row.load(f, path);
  f.probe("after");
  runkit::HangGuard guard(std::string("the load of a FIFO as ") + row.kind, 60);
  rwh::run_flow(f);
  unlink(path.c_str());
  EXPECT_FALSE(rwh::reports().empty()) << "the file was refused with a report";
}

INSTANTIATE_TEST_SUITE_P(Files, LongLoad, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row> &i) { return std::string(i.param.kind); });

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
