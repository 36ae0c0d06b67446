// The variable store's operations behind the library's variable access.
#include "core/cvuvar.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "core/var.h"
#include "icons/vartrans.h"

// Connects the library's variable access to the variable store through a table of callbacks handed
// to cvuInit. Setting or reading by name goes through make_variable, which inserts the name first,
// whereas the array queries locate an entry and answer null or zero when there is none. Array
// elements form a linked list that the counting and naming calls walk.
void transbuf_setup() {
  CvuCallbacks table = {};
  table.translate = VARTranslateExp;
  table.translate_buf = VARTranslateBufExp;
  table.set = VARSetExp;
  table.get_addr = VARGetAddrExp;
  table.set_system = VARSetSystemExp;
  table.get_array_addr = VARGetArrayAddrExp;
  table.get_array_count = VARGetArrayCountExp;
  table.get_array_names = VARGetArrayNamesExp;
  table.get_all_names = VARGetAllNamesExp;
  table.delete_array = VARDeleteArrayExp;
  cvuInit(&table);
}

namespace {

// The store's name routines may add a character to the name they are given.
VarHandle make_variable(const char *name) {
  std::string buf(name ? name : "");
  buf.append(2, '\0');
  return VARins_var(&VAR_TABLE, buf.data());
}

}  // namespace

int VARTranslateExp(const char *text, int length, char *dest, int size) {
  if (!text || !dest || size == 0) return 1;
  if (length == 0) length = static_cast<int>(std::strlen(text));
  int measure = VARGetLength(text, length);
  // The low 16 bits of the measure are the byte count to translate; the whole value is returned,
  // even when translation fails and dest is left empty.
  int n = measure & 0xffff;
  if (n < 2) {
    dest[0] = '\0';
    return measure;
  }
  CvHandle block = MEMpalloc_string(static_cast<std::size_t>(n) + 1);
  if (block == MEM_FAIL) {
    dest[0] = '\0';
    return 1;
  }
  char *name = reinterpret_cast<char *>(block);
  // The text need not end at n, so the translator gets a terminated copy.
  std::memcpy(name, text, static_cast<std::size_t>(n));
  name[n] = '\0';
  if (!VARTranslateVariable(dest, name, size)) dest[0] = '\0';
  MEMpfree_string(block);
  return measure;
}

char *VARTranslateBufExp(const char *text, int length) {
  return VARTranslateBuf(text, static_cast<unsigned short>(length));
}

int VARSetExp(const char *name, const char *value) {
  VarHandle h = make_variable(name);
  VARput_vvalue(h, value);
  return h != VAR_NONE ? 1 : 0;
}

const char *VARGetAddrExp(const char *name) { return VARget_vvalue(make_variable(name)); }

void VARSetSystemExp(int number, const char *value) {
  // Only the low 16 bits count, so 65537 selects system variable 1.
  number &= 0xffff;
  if (number >= 1 && number <= SYSVAR_COUNT) VARset_sys_var(number, value);
}

const char *VARGetArrayAddrExp(const char *name, int index) {
  VarHandle h = VARlocate_array_variable(name, static_cast<std::int16_t>(index));
  if (!VARget_vlink(h)) return nullptr;
  return VARget_vvalue(h);
}

int VARGetArrayCountExp(const char *name) {
  VarNode *var = VARget_vlink(VARlocate_variable(VAR_TABLE, name));
  if (!var) return 0;
  int count = 0;
  // The elements field is the list head on the array node and the next link on an element.
  for (VarNode *e = VARget_vlink(var->elements); e; e = VARget_vlink(e->elements)) ++count;
  return count;
}

char *VARGetArrayNamesExp(const char *name) {
  if (!name) return nullptr;
  VarNode *var = VARget_vlink(VARlocate_variable(VAR_TABLE, name));
  if (!var || !VARget_vlink(var->elements)) return nullptr;
  // Each entry adds two brackets and a terminator, and one extra byte ends the list with an empty
  // string: @a with elements 1 and 12 takes 1 + 6 + 7 = 14 bytes.
  std::size_t name_len = std::strlen(name), size = 1;
  for (VarNode *e = VARget_vlink(var->elements); e; e = VARget_vlink(e->elements))
    size += name_len + std::strlen(e->name) + 3;
  char *block = static_cast<char *>(std::calloc(size, 1));
  if (!block) return nullptr;
  char *p = block;
  for (VarNode *e = VARget_vlink(var->elements); e; e = VARget_vlink(e->elements)) {
    int n = std::sprintf(p, "%s[%s]", name, e->name);
    p += n + 1;
  }
  return block;
}

void VARGetAllNamesExp(CvuEnumProc callback) { VARUserEnum(VAR_TABLE, callback); }

void VARDeleteArrayExp(const char *name) { VARdlc_array(name); }
