// Fuzz target of the page reader: any bytes read as a SmartObject page file
// (the first page, and a named one), and a page that was read written by
// the product's writer and read back. A description of seeds/page/ stands
// for its file, and the mutator keeps a container whole, so that the
// mutations reach the pages (pagemutate.h). Built with FUZZ_REPLAY it
// replays the files it is given.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "smo/page.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "tests/fuzz/fuzzfile.h"
#include "tests/fuzz/pagemutate.h"
#include "zoetra/scaler.h"

static void clear() {
  for (int i = 0; i < SMOtotalObjs; ++i) SMOremoveObjData(SMOobj[i]);
  SMOobj = SMODeleteAllObjects(SMOobj, &SMOtotalObjs);
  SMOobj = nullptr;
  SMOtotalObjs = 0;
  SMOtotalPags = 0;
  SMOForgetReadPages(0);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (!fuzzfile::registry()) return 0;
  static const std::string path = fuzzfile::scratch("page_fuzz"), dir = path + ".d";
  const std::string file = pagemutate::as_file(data, size);
  if (!fuzzfile::put(path, file)) return 0;
  mkdir(dir.c_str(), 0700);
  SetScalerRes(1024, 864);
  const int named = SMOReadFileRun(nullptr, nullptr, path.c_str(), "First Page", 3, 4, 0);
  clear();
  const int first = SMOReadFileRun(nullptr, nullptr, path.c_str(), nullptr, 0, 0, 0);
  const int objects = SMOtotalObjs;
  int written = 0, again = 0, objects_again = 0;
  if (first && objects > 0 && (written = SMOWriteFile((dir + "/").c_str(), "out.smt"))) {
    clear();
    again = SMOReadFileRun(nullptr, nullptr, (dir + "/out.smt").c_str(), nullptr, 0, 0, 0);
    objects_again = SMOtotalObjs;
  }
  clear();
  std::printf("outcome: named %d, first %d (%d objects), written %d, read back %d (%d objects)\n", named, first,
              objects, written, again, objects_again);
  unlink((dir + "/out.smt").c_str());
  rmdir(dir.c_str());
  unlink(path.c_str());
  return 0;
}

PAGEMUTATE_MUTATOR(true)

#define FUZZ_SETUP fuzzfile::fuzzing_setup
#include "tests/fuzz/fuzzmain.h"
