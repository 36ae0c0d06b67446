// Fuzz target of the container-file library: any bytes opened as a
// container file; every segment found, opened and read in pieces with
// seeks inside and outside its window; the names enumerated; then a segment
// appended through an update and the file opened again. As for the page
// targets, a description of seeds/page/ stands for its file and the
// mutator keeps the catalog and the checksum right, mostly (pagemutate.h).
// Built with FUZZ_REPLAY it replays the files it is given.
#include <cstdint>
#include <string>

#include "lib/cvfile.h"
#include "tests/fuzz/fuzzfile.h"
#include "tests/fuzz/pagemutate.h"

static int count_names(const char *, void *data) { return ++*static_cast<int *>(data) < 100; }

static void read_all(const std::string &path) {
  CvFile *file = nullptr;
  if (!cvNewFileObject(&file)) return;
  if (cvFileOpen(file, path.c_str(), CV_MODE_READ | CV_MODE_PROTECT, nullptr, "")) {
    int names = 0;
    cvSegmentEnumNames(file, 0, count_names, &names);
    CvSegment *seg = nullptr;
    cvNewSegmentObject(&seg, file);
    int seen = 0;
    for (int found = cvSegmentFirst(seg, 0, nullptr); found && seen < 64; found = cvSegmentNext(seg, 0, nullptr), ++seen) {
      std::string name = seg->name ? seg->name : "";
      CvSegment *by_name = nullptr;
      cvNewSegmentObject(&by_name, file);
      if (cvSegmentOpen(by_name, seg->type, name.c_str())) {
        char buffer[512];
        std::uint32_t n = 0;
        std::int64_t at = 0;
        while (cvFileRead(file, sizeof buffer, buffer, &n)) {
        }
        cvFileSeek(file, -3, 1, &at);
        cvFileSeek(file, 0, 2, &at);
        cvFileSeek(file, by_name->seek, 0, &at);
        cvFileRead(file, 7, buffer, &n);
        cvSegmentClose(by_name);
      }
      cvDeleteSegmentObject(by_name);
      // The search goes on after the segment last found.
      cvFileSetCatalogIndex(file, seen + 1);
    }
    cvDeleteSegmentObject(seg);
  }
  cvDeleteFileObject(file);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string path = fuzzfile::scratch("cvfile_fuzz");
  if (!fuzzfile::put(path, pagemutate::as_file(data, size))) return 0;
  read_all(path);
  CvFile *file = nullptr;
  if (cvNewFileObject(&file) && cvFileOpen(file, path.c_str(), CV_MODE_WRITE | CV_MODE_UPDATE, nullptr, "")) {
    CvSegment *seg = nullptr;
    cvNewSegmentObject(&seg, file);
    std::uint32_t n = 0;
    if (cvSegmentOpen(seg, 6, "appended")) {
      cvFileWrite(file, 5, "added", &n);
      cvSegmentClose(seg);
    }
    cvDeleteSegmentObject(seg);
  }
  cvDeleteFileObject(file);
  read_all(path);
  unlink(path.c_str());
  return 0;
}

PAGEMUTATE_MUTATOR(true)

#include "tests/fuzz/fuzzmain.h"
