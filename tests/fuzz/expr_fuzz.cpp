// Fuzz target of the expression engine: the input is compiled as text, and
// the compiled block is run and printed; then the input itself is run and
// printed as byte code (its length word made to fit, as a loaded block's
// is). Built with FUZZ_REPLAY it replays the files it is given.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/var.h"
#include "icons/shr_expr.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static std::vector<char> work(SHR_MATH_BUFFER), area(SHR_EVAL_AREA + 1);
  runMath.buffer = work.data();
  int status = -1, code_status = -1;
  std::string text(reinterpret_cast<const char *>(data), size);
  text.resize(std::char_traits<char>::length(text.c_str()));
  const int parsed = SHR_e4parse(text.data());
  if (parsed == 0 && runMath.length > 0) {
    std::string block(work.data() + runMath.start, static_cast<std::size_t>(runMath.length));
    SHR_e4exec(block.data(), area.data(), &status, static_cast<int>(area.size()));
    SHR_infix(block.data());
  }
  if (size >= 2 && size <= 0xffff) {
    std::vector<char> code(data, data + size);
    code[0] = static_cast<char>(size & 0xff);
    code[1] = static_cast<char>(size >> 8);
    SHR_e4exec(code.data(), area.data(), &code_status, static_cast<int>(area.size()));
    SHR_infix(code.data());
  }
  std::printf("outcome: compiled %d, ran %d, ran as code %d\n", parsed, status, code_status);
  VARdlc_vall(VAR_TABLE);   // names made up by the input
  VAR_TABLE = VAR_NONE;
  runMath.buffer = nullptr;
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
