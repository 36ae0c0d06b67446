// Fuzz target of the stored pictures of graphic objects: the first byte
// picks the form (X or image service) and the display depth (24 or 8) of a
// display record of the harness's own (no X server); the rest is the block.
// A block that reads is stored again and read back. Built with FUZZ_REPLAY
// it replays the files it is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/display.h"
#include "smo/imgblock.h"
#include "smo/smovalid.h"

static int fuzz_messages = 0;
static void count_message(int, const MsgArg *, int) { ++fuzz_messages; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  SMOsetMessageRecorder(count_message);
  fuzz_messages = 0;
  static CliNodeInfo deep{}, shallow{};
  deep.visual.depth = 24;
  deep.visual.info.red_mask = 0xff0000;
  deep.visual.info.green_mask = 0xff00;
  deep.visual.info.blue_mask = 0xff;
  shallow.visual.depth = 8;
  const int kind = (data[0] & 1) ? SMO_KIND_SGI : SMO_KIND_XIMAGE;
  CliNodeInfo *info = (data[0] & 2) ? &shallow : &deep;
  SmoPropValue v{};
  v.size = static_cast<std::uint32_t>(size - 1);
  v.data = std::malloc(size - 1 ? size - 1 : 1);
  std::memcpy(v.data, data + 1, size - 1);
  if (v.size == 0) {
    std::free(v.data);
    v.data = nullptr;
  }
  int read = SMOimageFromBlock(&v, kind, info);
  int stored = 0, again = 0;
  if (read) {
    stored = SMOimageToBlock(&v, kind);
    if (stored) again = SMOimageFromBlock(&v, kind, info);
  }
  if (v.size) std::free(v.data);
  else SMOimageRelease(&v, kind);
  SMOsetMessageRecorder(nullptr);
  std::printf("outcome: read %d, stored %d, read again %d, messages %d\n", read, stored, again, fuzz_messages);
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
