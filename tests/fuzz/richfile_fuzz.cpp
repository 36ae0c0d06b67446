// Fuzz target of rich-text files: the first byte chooses the file's name
// (".ftt", ".FTT" or ".txt"), the second the read flags, the rest is the
// file, read into a headless control as an object loads its file (a
// container, a bare block or plain text). Its mutator keeps a container
// whole. Built with FUZZ_REPLAY it replays files.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fuzz/cvmutate.h"
#include "tests/fuzz/fuzztmp.h"
#include "tests/fuzz/richhost.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  richhost::install();
  static const char *const names[] = {".ftt", ".FTT", ".txt"};
  std::string dir = fuzztmp::name_template("richfile");
  if (!mkdtemp(dir.data())) return 0;
  std::string path = dir + "/f" + names[data[0] % 3];
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 2, 1, size - 2, f);
  std::fclose(f);
  WyseEdit *ed = WyseNewEdit(nullptr);
  int ok = ed ? WysePasteFromAnyFile(ed, path.c_str(), data[1] & 3) : -1;
  std::printf("outcome: %d, text %u, runs %d\n", ok, ed ? ed->text.used : 0, ed ? WyseRunCount(ed) : 0);
  WyseFreeEdit(ed);
  unlink(path.c_str());
  rmdir(dir.c_str());
  return 0;
}

CVMUTATE_MUTATOR(2)

#include "tests/fuzz/fuzzmain.h"
