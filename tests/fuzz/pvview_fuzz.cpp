// Fuzz target of the viewer's outside texts and blocks: the clip file
// (any bytes as ~/.pvclip), the "Set Size" text, the go-to-page text and
// the word wrapping of pop-up texts. The first byte chooses; a block that
// reads must hold every pixel its size promises.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/Pv/viewer/pvviewer.h"
#include "tests/fuzz/fuzztmp.h"

static void setHome() {
  static bool done = false;
  if (done) return;
  std::string tmpl = fuzztmp::name_template("pvviewfuzz");
  if (mkdtemp(tmpl.data())) setenv("HOME", tmpl.c_str(), 1);
  done = true;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  switch (data[0] & 3) {
    case 0: {
      setHome();
      const std::string path = std::string(getenv("HOME")) + "/.pvclip";
      FILE *f = fopen(path.c_str(), "wb");
      if (!f) return 0;
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
      if (unsigned char *b = PVreadClipFile()) {
        const unsigned len = b[0] | b[1] << 8 | b[2] << 16 | static_cast<unsigned>(b[3]) << 24;
        const unsigned need = PV_CLIP_HEAD + static_cast<unsigned>(b[4] | b[5] << 8) * (b[6] | b[7] << 8);
        if (len < need || len > text.size()) abort();
        free(b);
      }
      unlink(path.c_str());
      break;
    }
    case 1: {
      cWIDE = 1 + (data[0] >> 2) * 37;
      cHIGH = 1 + (data[0] >> 2) * 23;
      int w = 0, h = 0;
      if (PVparseSetSize(text.c_str(), &w, &h) && (w < 0 || h < 0)) abort();
      break;
    }
    case 2: {
      const int pages = 1 + (data[0] >> 2);
      const int n = PVpageNumber(text.c_str(), pages);
      if (n < 0 || n > pages) abort();
      break;
    }
    case 3: {
      char lines[10][256];
      const int n = PVwrapLines(text.c_str(), 1 + (data[0] >> 2) * 3, lines, 10);
      if (n < 0 || n > 10) abort();
      break;
    }
  }
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
