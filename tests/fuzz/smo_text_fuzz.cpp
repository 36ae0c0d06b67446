// Fuzz target of the texts page files bring to widget objects. The first
// byte picks the reader, the rest is the text: a variable data text loaded,
// removed from and saved into (against a small variable store), a key list
// validated, parsed and matched, or a menu caption and accelerator. Every
// text is also read as an item list of lists and combo boxes.
#include <X11/keysym.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "lib/cvu.h"
#include "smo/keylist.h"
#include "smo/comboobj.h"
#include "smo/menu.h"
#include "smo/smovalid.h"
#include "smo/smowidgets.h"
#include "smo/vardata.h"

namespace {

std::map<std::string, std::string> vars;

int v_translate(const char *text, int, char *dest, int size) {
  auto it = vars.find(text);
  std::snprintf(dest, static_cast<std::size_t>(size), "%s", it == vars.end() ? "" : it->second.c_str());
  return static_cast<int>(std::strlen(text)) + 1;
}
int v_set(const char *name, const char *value) {
  if (vars.size() < 64) vars[name] = value;
  return 1;
}
char *v_array_names(const char *name) {
  std::string block;
  for (const auto &[n, v] : vars)
    if (n.rfind(std::string(name) + "[", 0) == 0) block += n + '\0';
  if (block.empty()) return nullptr;
  char *p = static_cast<char *>(std::calloc(block.size() + 1, 1));
  if (p) std::memcpy(p, block.data(), block.size());
  return p;
}
void v_all(CvuEnumProc callback) {
  for (const auto &[n, v] : vars) {
    const auto open = n.find('[');
    const std::string base = n.substr(0, open);
    const std::string sub = open == std::string::npos ? "" : n.substr(open + 1);
    if (!callback(base.c_str(), open == std::string::npos ? nullptr : sub.c_str(), v.c_str())) return;
  }
}
void quiet(int, const MsgArg *, int) {}

void variable_text(const std::string &text) {
  vars.clear();
  const SmoVarRequest all{nullptr}, one{"@a"}, array{"@t"};
  SmoVr_LoadVariableData(&all, VA_LOAD_ALL, text.c_str());
  SmoVr_LoadVariableData(&one, VA_LOAD_ONE, text.c_str());
  SmoVr_LoadVariableData(&array, VA_LOAD_ARRAY, text.c_str());
  char *t = strdup(text.c_str());
  t = SmoVr_SaveVariableData(&one, VA_SAVE_ONE, t);
  t = SmoVr_SaveVariableData(&array, VA_SAVE_ARRAY, t);
  t = SmoVr_SaveVariableData(&all, VA_SAVE_ALL, t);
  t = SmoVr_ClearVariableData(&array, VA_REMOVE_ARRAY, t);
  t = SmoVr_ClearVariableData(&one, VA_REMOVE_ONE, t);
  std::free(t);
  SmoVr_DecodeValue(text.data(), text.size());
  SmoVr_EncodeValue(text.c_str());
}

void key_list(const std::string &text) {
  KEYlist_validate(text.c_str());
  KEYlist_parse(nullptr, text.c_str());
  static const KeySym keys[] = {XK_a, XK_A, XK_exclam, XK_1, XK_F5, XK_KP_7, XK_Home, XK_Break, XK_eacute};
  for (KeySym k : keys)
    for (unsigned state : {0u, 1u, 5u, 0x49u}) std::free(KEYkey_match(state, k));
  KEYlist_parse(nullptr, "");
}

void menu_text(const std::string &text) {
  menuParseCaption(text.c_str());
  menuGetAccelerator(text.c_str());
}

void item_list(const std::string &text) {
  for (int sort : {0, 1}) {
    int count = -1;
    char **items = LstGetList(&count, text.c_str(), sort);
    // Every item is a non-empty part of the text, without its ";".
    for (int i = 0; i < count; ++i)
      if (!items[i][0] || std::strchr(items[i], ';')) std::abort();
    if ((count == 0) != (items == nullptr)) std::abort();
    LstFreeList(items, nullptr, count);
    if (SMOCmbSplit(text.c_str(), sort).size() != static_cast<std::size_t>(count)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  static bool ready = false;
  if (!ready) {
    CvuCallbacks t{};
    t.translate = v_translate;
    t.set = v_set;
    t.get_array_names = v_array_names;
    t.get_all_names = v_all;
    cvuInit(&t);
    SMOsetMessageRecorder(quiet);
    ready = true;
  }
  // Texts end at their first NUL, as they do in the page file's values.
  const std::string text(reinterpret_cast<const char *>(data) + 1, size - 1);
  const std::string c_text = text.c_str();
  switch (data[0] % 3) {
    case 0: variable_text(c_text); break;
    case 1: key_list(c_text); break;
    default: menu_text(c_text); break;
  }
  item_list(c_text);
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
