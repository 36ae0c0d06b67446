// Fuzz target of the variable-file reader and writer: any bytes, read as a
// variable file into a tree of its own, written back by the save of all
// variables and read again. What the first read gave must come back the
// same (an array's own value aside, which the format does not store, and
// names whose subscript holds a variable or brackets); the first name is
// read alone once more. A disagreement aborts. Built with
// FUZZ_REPLAY it replays the files it is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/search.h"
#include "lib/pathfile.h"
#include "core/var.h"
#include "icons/varfile.h"
#include "tests/fuzz/fuzzfile.h"

namespace {

// "name=value" of every user variable and element, in the tree's order.
std::vector<std::string> contents(VarHandle tree) {
  std::vector<std::string> out;
  for (VarHandle h = tree; VarNode *v = VARget_vlink(h); h = v->next) {
    if (v->name[0] == '@' && v->name[1] == '_') continue;
    VarHandle e = v->elements;
    if (VARget_vlink(e)) {
      for (VarNode *el; (el = VARget_vlink(e)); e = el->elements)
        out.push_back(std::string(v->name) + "[" + el->name + "]=" + (el->value ? el->value : ""));
    } else {
      out.push_back(std::string(v->name) + "=" + (v->value ? v->value : ""));
    }
  }
  return out;
}

int load(VarHandle *tree, const std::string &path, const char *one = nullptr) {
  return RUNload_vars(tree, path.c_str(), one, one != nullptr, PK_VARIABLE);
}

// A path file of its own, so that no other is looked for.
bool path_file() {
  const std::string pth = fuzzfile::scratch("varfile.pth");
  const std::string text = "Path file of the variable-file fuzz target.\n";
  if (!fuzzfile::put(pth, reinterpret_cast<const std::uint8_t *>(text.data()), text.size()) ||
      !cvLoadPathFile(pth.c_str()))
    std::abort();
  std::remove(pth.c_str());
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const bool once = path_file();
  (void)once;
  static const std::string in = fuzzfile::scratch("varfile_in"), out = fuzzfile::scratch("varfile_out");
  if (!fuzzfile::put(in, data, size)) std::abort();
  VarHandle first = VAR_NONE, again = VAR_NONE, alone = VAR_NONE;
  const int loaded = load(&first, in);
  const std::vector<std::string> read = contents(first);
  if (RUNsave_vars(&first, out.c_str(), "", 0, PK_VARIABLE) != 1) std::abort();
  // A subscript that names a variable ("@A[@I]", "@A[X@I]") is resolved
  // against the store as it is read, and one holding brackets is taken as
  // the store's name rules take it: such a file need not read back as it
  // was.
  bool resolved = false, bracket = false;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') bracket = false;
    else if (data[i] == '[') resolved = resolved || bracket, bracket = true;
    else if (data[i] == '@' && bracket) resolved = true;
  }
  if ((load(&again, out) != 1 || contents(again) != read) && !resolved) std::abort();
  // The first variable of the tree, read alone from the file.
  const VarNode *v = VARget_vlink(first);
  while (v && v->name[0] == '@' && v->name[1] == '_') v = VARget_vlink(v->next);
  if (v && !VARget_vlink(v->elements)) {
    const std::string name = v->name;
    load(&alone, in, name.c_str());
  }
  std::printf("outcome: %s, %zu variables\n", loaded == 1 ? "read" : "stopped", read.size());
  VARdlc_vall(first);
  VARdlc_vall(again);
  VARdlc_vall(alone);
  std::remove(in.c_str());
  std::remove(out.c_str());
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
