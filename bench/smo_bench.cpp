// Benchmark: loading the class registry from "smo.dat", and a million
// SMOchangeVal + SMOgetVal pairs, with validation, on objects of several
// classes (no X server).
//   smo_bench [smo.dat] [pairs]
// Run from a build directory inside the source tree (or set
// RUNSHOW_SOURCE_DIR); the word texts come from data/words.txt.
// Both are work of this process alone: the bars are judged on its
// processor time, which a busy machine does not stretch as it does the
// wall clock (shown beside it).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "smo/propif.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "tools/wordtab.h"
#include "bench/benchkit.h"

namespace {

std::map<int, std::string> texts;

int text_of(int id, char *buffer, int size) {
  auto it = texts.find(id);
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", it == texts.end() ? "" : it->second.c_str());
  return static_cast<int>(std::strlen(buffer));
}

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace

int main(int argc, char **argv) {
  const std::string dat = argc > 1 ? argv[1] : "runtime/system/smo.dat";
  const long pairs = argc > 2 ? std::atol(argv[2]) : 1000000;
  const char *source = std::getenv("RUNSHOW_SOURCE_DIR");
  const std::string words = std::string(source ? source : "..") + "/data/words.txt";
  for (const auto &e : wordtab::read_table(words)) texts[e.id] = e.text;
  SMOsetTextSource(text_of);

  benchkit::printLoad("before");
  constexpr int kLoads = 50;
  double c0 = benchkit::cpuSelf();
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kLoads; ++i) {
    if (!SMOloadRegistry(dat.c_str())) {
      std::fprintf(stderr, "cannot load %s\n", dat.c_str());
      return 1;
    }
  }
  const double load_wall_ms = seconds_since(t0) * 1000 / kLoads;
  const double load_ms = (benchkit::cpuSelf() - c0) * 1000 / kLoads;
  std::printf("registry load: %.3f ms of processor time, %.3f ms wall (%d classes, %d properties)"
              "  [bar: under 10 ms] %s\n",
              load_ms, load_wall_ms, SMOtotalReg, SMOtotalProps, load_ms < 10 ? "met" : "NOT MET");

  struct Target {
    int cls, tag;
    const char *a, *b;
  };
  const Target targets[] = {
      {SMO_CLASS_BUTTON, TAG_SHADOW, "2", "3"},           // number
      {SMO_CLASS_LIST, TAG_SORTED, "True", "False"},       // boolean
      {SMO_CLASS_TIME, 4167, "Alarm", "Count Down"},       // value word
      {SMO_CLASS_MOVIE, TAG_NAME, "clip", "other clip"},   // text
      {SMO_CLASS_CDAUDIO, 4153, "1:02:03:04", "2:00:10"},  // CD position
  };
  SmoObject *objs[5];
  int index[5];
  for (int k = 0; k < 5; ++k) {
    int n = 0;
    SmoObject **a = SMOCreateNewObject(nullptr, nullptr, &SMOreg[targets[k].cls], &n);
    objs[k] = a[0];
    std::free(a);
    index[k] = SMOpropTagToIndex(objs[k], targets[k].tag);
    if (index[k] < 0) {
      std::fprintf(stderr, "class %d lacks tag %d\n", targets[k].cls, targets[k].tag);
      return 1;
    }
  }
  long refused = 0, bytes = 0;
  c0 = benchkit::cpuSelf();
  t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < pairs; ++i) {
    const int k = static_cast<int>(i % 5);
    const Target &t = targets[k];
    if (!SMOchangeVal(objs[k], index[k], (i / 5) % 2 ? t.b : t.a, 0)) ++refused;
    char *v = SMOgetVal(objs[k], index[k], 0);
    bytes += static_cast<long>(std::strlen(v));
    std::free(v);
  }
  const double wall = seconds_since(t0), s = benchkit::cpuSelf() - c0;
  std::printf("set+get pairs: %ld in %.3f s of processor time = %.0f pairs/s (wall %.3f s = %.0f pairs/s), %ld refused"
              "  [bar: 1,000,000 pairs/s of processor time] %s\n",
              pairs, s, pairs / s, wall, pairs / wall, refused, pairs / s >= 1e6 ? "met" : "NOT MET");
  benchkit::printLoad("after");
  for (SmoObject *o : objs) SMOremoveObjData(o);
  return bytes > 0 ? 0 : 1;
}
