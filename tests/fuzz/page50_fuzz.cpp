// Fuzz target of the 5.0 page reader: any bytes read as a page file of the
// older format (the first page, a named one) and listed for their pages.
// Built with FUZZ_REPLAY it replays the files it is given.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "smo/page.h"
#include "smo/smo.h"
#include "smo/smocore.h"
#include "tests/fuzz/fuzzfile.h"

static void clear() {
  for (int i = 0; i < SMOtotalObjs; ++i) SMOremoveObjData(SMOobj[i]);
  SMOobj = SMODeleteAllObjects(SMOobj, &SMOtotalObjs);
  SMOobj = nullptr;
  SMOtotalObjs = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (!fuzzfile::registry()) return 0;
  static const std::string path = fuzzfile::scratch("page50_fuzz");
  if (!fuzzfile::put(path, data, size)) return 0;
  SMOReadFileRun50(nullptr, nullptr, path.c_str(), nullptr, 0, 0, 0);
  clear();
  SMOReadFileRun50(nullptr, nullptr, path.c_str(), "Second", 5, 6, 0);
  clear();
  int count = 0;
  char **names = SMOget_pages_in_file50(path.c_str(), &count);
  SMOfree_page_list(names, &count);
  unlink(path.c_str());
  return 0;
}

#define FUZZ_SETUP fuzzfile::registry
#include "tests/fuzz/fuzzmain.h"
