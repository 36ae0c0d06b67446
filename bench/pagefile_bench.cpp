// Benchmark: opening a page file of 2,047 segments (the most a catalog
// holds) and reading its last page, of 500 objects of classes that need no
// widget, as the display icon does (no X server). The file comes from the
// test page writer.
//   pagefile_bench [smo.dat] [rounds]
// Run from the build directory (or name the class description file).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "smo/page.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "smo/smoobj.h"
#include "tests/support/pagewriter.h"
#include "zoetra/scaler.h"
#include "bench/benchkit.h"

namespace pw = pagewriter;

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  const std::string dat = argc > 1 ? argv[1] : "runtime/system/smo.dat";
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 200;
  if (!SMOloadRegistry(dat.c_str())) {
    std::fprintf(stderr, "cannot load %s\n", dat.c_str());
    return 1;
  }

  std::vector<pw::Page> pages;
  for (int i = 0; i < 2046; ++i) {
    pw::Object bg;
    bg.cls = "Select";
    bg.code = 0;
    pages.push_back({"Page " + std::to_string(i), {bg}});
  }
  pw::Page big{"The Big Page", {}};
  pw::Object bg;
  bg.cls = "Select";
  bg.code = 0;
  bg.props = {pw::color(4007, 0xFFFF, 0x8080, 0)};
  big.objects.push_back(bg);
  // Time objects and static texts: no widget of their own to wait for.
  for (int i = 0; i < 499; ++i) {
    pw::Object o;
    o.x = static_cast<std::int16_t>(i * 60);
    o.y = static_cast<std::int16_t>(i * 50);
    o.width = 1000;
    o.height = 800;
    if (i % 2) {
      o.cls = "StaticCVText";
      o.code = 0;
      o.area = static_cast<std::uint32_t>(i);
      o.props = {pw::boolean(4123, true), pw::color(4007, 0, 0, 0xFFFF)};
    } else {
      o.cls = "Time";
      o.name = "timer" + std::to_string(i);
      o.props = {pw::boolean(4041, true), pw::text(4999, "kept as it is")};
    }
    big.objects.push_back(o);
  }
  pages.push_back(big);
  char path[] = "/tmp/pagefile_bench.XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  const std::string bytes = pw::page_file(pages);
  if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return 1;
  close(fd);

  SetScalerRes(1280, 1024);
  std::vector<double> ms;
  for (int r = 0; r < rounds; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    const int ok = SMOReadFileRun(nullptr, nullptr, path, "the big page", 0, 0, 0);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (!ok || SMOtotalObjs != 500) {
      std::fprintf(stderr, "the page was not read (%d objects)\n", SMOtotalObjs);
      unlink(path);
      return 1;
    }
    for (int i = 0; i < SMOtotalObjs; ++i) SMOremoveObjData(SMOobj[i]);
    SMOobj = SMODeleteAllObjects(SMOobj, &SMOtotalObjs);
    SMOForgetReadPages(0);
  }
  unlink(path);
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double m : ms) sum += m;
  std::printf("page file of %zu bytes, 2,047 segments; page of 500 objects\n", bytes.size());
  std::printf("open and read: mean %.3f ms, median %.3f ms, max %.3f ms over %d rounds  [bar: under 10 ms]\n",
              sum / static_cast<double>(ms.size()), ms[ms.size() / 2], ms.back(), rounds);
  return ms[ms.size() / 2] < 10.0 ? 0 : 2;
}
