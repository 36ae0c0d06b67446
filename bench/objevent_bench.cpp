// Benchmark: queueing a million object events through the gate (each looks
// up the object's sensitive property) and fetching them one by one from
// the head as the object icon does, then removing the events of one object
// from a full queue (what destroying an object costs). No X server.
//   objevent_bench [smo.dat] [events]
// Run from a build directory inside the source tree (or set
// RUNSHOW_SOURCE_DIR); the word texts come from data/words.txt.
// Bar: queueing and fetching a million events under 0.5 s.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "smo/smo.h"
#include "smo/smoevents.h"
#include "smo/smoobj.h"
#include "smo/smotags.h"
#include "tools/wordtab.h"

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

SmoObject *make(int cls) {
  int n = 0;
  SmoObject **a = SMOCreateNewObject(nullptr, nullptr, &SMOreg[cls], &n);
  SmoObject *o = a[0];
  std::free(a);
  return o;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string dat = argc > 1 ? argv[1] : "runtime/system/smo.dat";
  const long events = argc > 2 ? std::atol(argv[2]) : 1000000;
  const char *source = std::getenv("RUNSHOW_SOURCE_DIR");
  const std::string words = std::string(source ? source : "..") + "/data/words.txt";
  for (const auto &e : wordtab::read_table(words)) texts[e.id] = e.text;
  SMOsetTextSource(text_of);
  if (!SMOloadRegistry(dat.c_str())) {
    std::fprintf(stderr, "cannot load %s\n", dat.c_str());
    return 1;
  }
  // A run window's object and a core object: both have the sensitive
  // property the gate reads.
  SmoObject *objects[] = {make(SMO_CLASS_WINDOW), make(SMO_CLASS_CORE)};

  auto t0 = std::chrono::steady_clock::now();
  for (long i = 0; i < events; ++i) CV_ObjEvent(objects[i & 1], EV_BUTTON1_UP + static_cast<int>(i % 3), -1);
  const double queued = seconds_since(t0);
  if (CV_QueueLength() != events) {
    std::fprintf(stderr, "queued %d of %ld events\n", CV_QueueLength(), events);
    return 1;
  }
  long fetched = 0;
  auto t1 = std::chrono::steady_clock::now();
  while (SmoObjEvent *e = CV_FetchObjEvent()) {
    fetched += e->message != 0;
    CV_RemoveObjEvent(e);
  }
  const double fetch = seconds_since(t1);

  for (long i = 0; i < events; ++i) CV_ObjEvent(objects[i & 1], EV_ENTER, -1);
  auto t2 = std::chrono::steady_clock::now();
  CVdeleteSmoEvents(objects[0]);
  const double removed = seconds_since(t2);
  const int left = CV_QueueLength();
  CV_FlushQueue();

  const double total = queued + fetch;
  std::printf("queue %ld events: %.3f s\n", events, queued);
  std::printf("fetch and remove %ld events from the head: %.3f s\n", fetched, fetch);
  std::printf("queue and fetch together: %.3f s (bar 0.5 s for a million: %s)\n", total,
              events == 1000000 ? (total < 0.5 ? "met" : "MISSED") : "not measured");
  std::printf("remove one object's events from %ld queued: %.3f s, %d left\n", events, removed, left);
  double load[3] = {0, 0, 0};
  if (getloadavg(load, 3) == 3) std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  return 0;
}
