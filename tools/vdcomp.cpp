// Decompresses a Huffman-compressed PDS image:
//   vdcomp IN [- [4]]
// writes the image lines of IN, without labels, on standard output (the
// output "-", in the unlabelled form 4: the only ones there are here).
// Exit 0 on success, 1 when the file cannot be read or decoded, 2 for a bad
// command line.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "lib/Pv/formats/pdshuff.h"
#include "lib/mainguard.h"
#include "lib/regfile.h"

static int program_main(int argc, char **argv) {
  if (argc < 2 || argc > 4 || (argc > 2 && strcmp(argv[2], "-") != 0) || (argc > 3 && strcmp(argv[3], "4") != 0)) {
    fprintf(stderr, "usage: vdcomp IN [- [4]]\n");
    return 2;
  }
  // Only a regular file is decoded: a FIFO would hold the open until some
  // writer came, and the picture reader waits for this program.
  FILE *in = CVfopen_regular(argv[1]);
  if (!in) {
    fprintf(stderr, "vdcomp: %s: %s\n", argv[1], strerror(errno));
    return 1;
  }
  std::string why;
  bool ok = PDShuffDecode(in, stdout, &why);
  fclose(in);
  if (!ok) {
    fprintf(stderr, "vdcomp: %s: %s\n", argv[1], why.c_str());
    return 1;
  }
  return 0;
}

int main(int argc, char **argv) { return CVguard_main("vdcomp", program_main, argc, argv); }
