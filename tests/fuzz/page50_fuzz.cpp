// Fuzz target of the 5.0 page reader: any bytes read as a page file of the
// older format (the first page, a named one) and listed for their pages.
// A description of seeds/page/ stands for its file (pagemutate.h). Built
// with FUZZ_REPLAY it replays the files it is given.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "smo/page.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "tests/fuzz/fuzzfile.h"
#include "tests/fuzz/pagemutate.h"

static void clear() {
  for (int i = 0; i < SMOtotalObjs; ++i) SMOremoveObjData(SMOobj[i]);
  SMOobj = SMODeleteAllObjects(SMOobj, &SMOtotalObjs);
  SMOobj = nullptr;
  SMOtotalObjs = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (!fuzzfile::registry()) return 0;
  static const std::string path = fuzzfile::scratch("page50_fuzz");
  const std::string file = pagemutate::as_file(data, size);
  if (!fuzzfile::put(path, file)) return 0;
  const int first = SMOReadFileRun50(nullptr, nullptr, path.c_str(), nullptr, 0, 0, 0);
  const int objects = SMOtotalObjs;
  clear();
  const int named = SMOReadFileRun50(nullptr, nullptr, path.c_str(), "Second", 5, 6, 0);
  clear();
  int count = 0;
  char **names = SMOget_pages_in_file50(path.c_str(), &count);
  std::printf("outcome: first %d (%d objects), named %d, %d pages listed\n", first, objects, named, count);
  SMOfree_page_list(names, &count);
  unlink(path.c_str());
  return 0;
}

PAGEMUTATE_MUTATOR(false)

#define FUZZ_SETUP fuzzfile::fuzzing_setup
#include "tests/fuzz/fuzzmain.h"
