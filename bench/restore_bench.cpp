// Benchmark: loading a QD file of 10,000 Variable icons in one chain, the
// best of five loads. The bar: under 500 ms, which a reader that neither
// copies the file again for each icon nor scans it again keeps easily,
// even in a sanitizer build.
//   restore_bench [icons]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/packet.h"
#include "core/restore.h"
#include "lib/pathfile.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"
#include "bench/benchkit.h"

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  const int icons = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
  testkit::TempDir dir;
  const std::string pth = dir.file("bench.pth");
  testkit::write_file(pth, "@_QUENDAL_PATH\n" + dir.path() + "\n");
  setenv("BRV_PATHFILE", pth.c_str(), 1);

  std::string desc = "file\n";
  for (int i = 1; i <= icons; ++i)
    desc += "icon type=69 name=\"icon " + std::to_string(i) + "\"" + (i < icons ? " next=" + std::to_string(i + 1) : "") +
            "\nslot text=\"@VALUE\"\nslot expr=\"04 000000000000f03f\"\n";
  const std::string qd = dir.file("bench.qd");
  testkit::write_file(qd, qdw::write(qdw::parse(desc)));

  double best = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto t = std::chrono::steady_clock::now();
    const IcoHandle head = RSTrestore(qd.c_str(), PK_QUENDAL);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count());
    if (!ICOisact(head)) {
      std::fprintf(stderr, "restore_bench: the QD file did not load\n");
      return 1;
    }
    ICOdlc_all(head);
  }
  const double bar = 0.5;
  std::printf("restore: %d icons loaded in %.1f ms (best of 5); the bar %.0f ms: %s\n", icons, best * 1000, bar * 1000,
              best < bar ? "within" : "OUTSIDE");
  return best < bar ? 0 : 1;
}
