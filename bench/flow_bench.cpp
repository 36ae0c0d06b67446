// Benchmark: a loaded course that runs 1,000,000 Variable icons computing
// "@I + 1", each followed by an If icon comparing @I with the count, and
// prints how many icons and Variable-plus-If pairs run per second. The bar:
// at least a million pairs (two million icons) a second of processor time,
// so that a flow's loops of calculation take no time a person sees.
//   flow_bench [pairs] [pairs in the file]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/packet.h"
#include "core/restore.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/shr_expr.h"
#include "lib/pathfile.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"
#include "bench/benchkit.h"

namespace {

// The code of an expression without its length word, as the QD writer wants it.
std::string compiled(const char *expression) {
  static std::vector<char> buffer(RUNMATH_SIZE);
  runMath.buffer = buffer.data();
  std::string text = expression;
  if (SHR_e4parse(text.data()) != 0 || runMath.length <= 2) {
    std::fprintf(stderr, "flow_bench: cannot compile %s\n", expression);
    std::exit(1);
  }
  std::string code(buffer.data() + runMath.start + 2, static_cast<std::size_t>(runMath.length - 2));
  runMath.buffer = nullptr;
  return code;
}

qdw::Slot text(const std::string &t, std::uint16_t id = 0x3fff) {
  qdw::Slot s;
  s.id = id;
  s.data = t;
  return s;
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  const long pairs = argc > 1 ? std::atol(argv[1]) : 1000000;
  const int in_file = argc > 2 ? std::atoi(argv[2]) : 4000;   // three icons each; a file holds 16,000

  testkit::TempDir dir;
  std::string pth = dir.file("bench.pth");
  testkit::write_file(pth, "@_QUENDAL_PATH\n" + dir.path() + "\n");
  setenv("BRV_PATHFILE", pth.c_str(), 1);

  // Icon 1: @I = 0. Icon 2: the loop group, whose contents are the pairs
  // and a loop end back to the first pair. An If that fails leaves the
  // loop through its alternative, an exit icon.
  qdw::File f;
  auto add = [&f](qdw::Icon ic) {
    f.icons.push_back(std::move(ic));
    return static_cast<std::uint16_t>(f.icons.size());
  };
  qdw::Slot zero = text("");
  zero.expr = true;
  zero.data = compiled("0");
  qdw::Slot step = text("");
  step.expr = true;
  step.data = compiled("@I + 1");
  const std::string limit = std::to_string(pairs);

  qdw::Icon init;
  init.type = 69;
  init.slots = {text("@I"), zero};
  init.next = 2;
  add(init);
  qdw::Icon group;
  group.type = 6;
  group.flags = 0x0012;
  group.child = 3;
  add(group);
  // Each If leaves the loop through its own exit icon: every icon of a
  // file has one place in its tree.
  const std::uint16_t first = 3;
  for (int i = 0; i < in_file; ++i) {
    const auto at = static_cast<std::uint16_t>(f.icons.size() + 1);
    qdw::Icon v;
    v.type = 69;
    v.slots = {text("@I"), step};
    v.next = static_cast<std::uint16_t>(at + 1);
    add(v);
    qdw::Icon test;
    test.type = 68;
    test.slots = {text("@I", 0xbfff), text("", 295), text(limit), text("", 192)};   // @I less than the count
    test.next = static_cast<std::uint16_t>(at + 3);
    test.alt = static_cast<std::uint16_t>(at + 2);
    add(test);
    qdw::Icon leave;
    leave.type = 89;
    leave.slots = {text("", 181)};
    leave.origin = static_cast<std::uint16_t>(at + 1);
    add(leave);
  }
  qdw::Icon end;
  end.type = 102;
  end.alt = first;
  add(end);

  const std::string qd = dir.file("bench.qd");
  testkit::write_file(qd, qdw::write(f));
  const IcoHandle head = RSTrestore(qd.c_str(), PK_QUENDAL);
  if (!ICOisact(head)) {
    std::fprintf(stderr, "flow_bench: the QD file did not load\n");
    return 1;
  }

  auto t = std::chrono::steady_clock::now();
  const double cpu0 = benchkit::cpuSelf();
  RUNmeta_p(head);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
  const double cpu = benchkit::cpuSelf() - cpu0;

  const char *result = VARget_vvalue(VARlocate_variable(VAR_TABLE, "@I"));
  if (result != limit) {
    std::fprintf(stderr, "flow_bench: @I is %s, not %s\n", result, limit.c_str());
    return 1;
  }
  const double icons = 2.0 * static_cast<double>(pairs);
  std::printf("flow: %ld Variable-plus-If pairs (%d in the file) in %.3f s (%.3f s of processor time)\n", pairs,
              in_file, s, cpu);
  std::printf("  %.2f million pairs per second, %.2f million icons per second\n", pairs / s / 1e6,
              icons / s / 1e6);
  const bool met = pairs / cpu >= 1e6;
  std::printf("  %.2f million pairs per second of processor time (bar: at least 1 million) %s\n",
              pairs / cpu / 1e6, met ? "met" : "NOT MET");
  ICOdlc_all(head);
  return met ? 0 : 1;
}
