// Widget objects at scale. Run with no arguments; prints one line a part.
//   vardata: save-all of 5,000 run-time variables into a variable data text
//            and loading them back (bar: under 0.2 s).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "core/var.h"
#include "lib/cvu.h"
#include "smo/vardata.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int bench_vardata() {
  if (!MEMinit_pool()) return 1;
  transbuf_setup();
  constexpr int kCount = 5000;
  for (int i = 0; i < kCount; ++i) {
    // Short, so that 5,000 entries stay within the 65,535 bytes of a text.
    const std::string name = "@v" + std::to_string(i);
    const std::string value = std::to_string(i % 97);
    cvuVarSet(name.c_str(), value.c_str());
  }
  const SmoVarRequest all{nullptr};
  auto start = std::chrono::steady_clock::now();
  char *text = SmoVr_SaveVariableData(&all, VA_SAVE_ALL, nullptr);
  const double save = seconds_since(start);
  start = std::chrono::steady_clock::now();
  SmoVr_LoadVariableData(&all, VA_LOAD_ALL, text);
  const double load = seconds_since(start);
  // Saving again replaces every entry in place.
  start = std::chrono::steady_clock::now();
  text = SmoVr_SaveVariableData(&all, VA_SAVE_ALL, text);
  const double resave = seconds_since(start);
  std::printf("vardata: %d variables, text %zu bytes: save-all %.4f s, load-all %.4f s, save-all again %.4f s"
              " (bar: save and load under 0.2 s) %s\n",
              kCount, text ? std::strlen(text) : 0, save, load, resave, save + load < 0.2 ? "PASS" : "FAIL");
  std::free(text);
  return 0;
}

}  // namespace

int main() { return bench_vardata(); }
