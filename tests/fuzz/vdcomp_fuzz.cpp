// Fuzz target of the compressed PDS decoder behind "vdcomp". The first
// byte chooses: even, the rest is a file to decode (any outcome but a crash
// is fine); odd, the rest is a picture (the second byte gives its width)
// that the test writer compresses and the decoder must give back exactly.
// Built with FUZZ_REPLAY it reads the files it is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/Pv/formats/pdshuff.h"
#include "tests/support/pdswriter.h"

namespace {

std::string decoded(std::string file, bool *ok) {
  FILE *in = fmemopen(file.data(), file.size(), "r");
  char *buf = nullptr;
  size_t len = 0;
  FILE *out = open_memstream(&buf, &len);
  if (!in || !out) abort();
  std::string why;
  *ok = PDShuffDecode(in, out, &why);
  fclose(in);
  fclose(out);
  std::string s(buf, len);
  free(buf);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  std::string rest(reinterpret_cast<const char *>(data) + 1, size - 1);
  bool ok = false;
  if ((data[0] & 1) == 0) {
    if (!rest.empty()) decoded(rest, &ok);
    return 0;
  }
  if (rest.size() < 2) return 0;
  int w = 1 + static_cast<unsigned char>(rest[0]) % 64;
  std::vector<unsigned char> px(rest.begin() + 1, rest.end());
  int h = static_cast<int>(px.size()) / w;
  if (h < 1) return 0;
  px.resize(static_cast<size_t>(w) * h);
  pdswriter::Options o;
  const int records[] = {64, 836, 2044, 3};
  o.recordBytes = records[(data[0] >> 1) & 3];
  if (data[0] & 8) o.sfdu = "CCSD3ZF0000100000001NJPL3IF0PDS200000001 = SFDU_LABEL";
  std::string back = decoded(pdswriter::file(px, w, h, o), &ok);
  if (!ok || back != std::string(px.begin(), px.end())) abort();
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
