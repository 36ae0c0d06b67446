// Fuzz target of the page reader: any bytes read as a SmartObject page file
// (the first page, and a named one), and a page that was read written by
// the product's writer and read back. Built with FUZZ_REPLAY it replays the
// files it is given.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "smo/page.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "tests/fuzz/fuzzfile.h"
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
  if (!fuzzfile::put(path, data, size)) return 0;
  mkdir(dir.c_str(), 0700);
  SetScalerRes(1024, 864);
  SMOReadFileRun(nullptr, nullptr, path.c_str(), "First Page", 3, 4, 0);
  clear();
  if (SMOReadFileRun(nullptr, nullptr, path.c_str(), nullptr, 0, 0, 0) && SMOtotalObjs > 0 &&
      SMOWriteFile((dir + "/").c_str(), "out.smt")) {
    clear();
    SMOReadFileRun(nullptr, nullptr, (dir + "/out.smt").c_str(), nullptr, 0, 0, 0);
  }
  clear();
  unlink((dir + "/out.smt").c_str());
  rmdir(dir.c_str());
  unlink(path.c_str());
  return 0;
}

#define FUZZ_SETUP fuzzfile::registry
#include "tests/fuzz/fuzzmain.h"
