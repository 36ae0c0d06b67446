// Fuzz target of the page editor's readers: any bytes listed for their
// pages, read whole into the page table, two pages imported from them, the
// table written back and read again, all in editing mode. As for the other
// page targets, a description of seeds/page/ stands for its file and the
// mutator keeps a container whole (pagemutate.h). Built with FUZZ_REPLAY it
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (!fuzzfile::registry()) return 0;
  static const std::string path = fuzzfile::scratch("pageedit_fuzz"), dir = path + ".d";
  if (!fuzzfile::put(path, pagemutate::as_file(data, size))) return 0;
  mkdir(dir.c_str(), 0700);
  SetScalerRes(1024, 864);
  SMO_RUNTIME = 0;
  int count = 0;
  char **names = SMOget_pages_in_file(path.c_str(), &count);
  const int listed = count;
  SMOfree_page_list(names, &count);
  const int read = SMOReadFile(path.c_str());
  const int pages = SMOtotalPags;
  const char *const wanted[] = {"First Page", "second", nullptr};
  const int imported = SMOImportPages(path.c_str(), wanted);
  const int with_imported = SMOtotalPags;
  const int written = SMOWriteFile((dir + "/").c_str(), "out.smt");
  SMODeleteAll();
  const int again = written ? SMOReadFile((dir + "/out.smt").c_str()) : 0;
  std::printf("outcome: listed %d, read %d (%d pages), imported %d (%d pages), written %d, read back %d (%d pages)\n",
              listed, read, pages, imported, with_imported, written, again, SMOtotalPags);
  SMODeleteAll();
  SMO_RUNTIME = 1;
  unlink((dir + "/out.smt").c_str());
  rmdir(dir.c_str());
  unlink(path.c_str());
  return 0;
}

PAGEMUTATE_MUTATOR(true)

#define FUZZ_SETUP fuzzfile::fuzzing_setup
#include "tests/fuzz/fuzzmain.h"
