// Variable access for library code: the table of operations, the run-time
// core's operations that fill it, and the calls library code makes.
#include "lib/cvu.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/mem.h"
#include "core/var.h"
#include "icons/vartrans.h"
#include "lib/msgbox.h"

CvuCallbacks cvuData = {};
unsigned char bcvuInitialized = 0;
const char szAppName[] = "runshow";

// ---- Installation ----------------------------------------------------------

void cvuInit(const CvuCallbacks *table) {
  cvuData = table ? *table : CvuCallbacks{};
  bcvuInitialized = 1;
}

void cvuShutdown() {
  bcvuInitialized = 0;
  cvuData = CvuCallbacks{};
}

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

// ---- The run-time core's operations ------------------------------------------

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
  for (VarNode *e = VARget_vlink(var->elements); e; e = VARget_vlink(e->elements)) ++count;
  return count;
}

char *VARGetArrayNamesExp(const char *name) {
  if (!name) return nullptr;
  VarNode *var = VARget_vlink(VARlocate_variable(VAR_TABLE, name));
  if (!var || !VARget_vlink(var->elements)) return nullptr;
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

// ---- The library side -------------------------------------------------------

namespace {

// Reports go to a warning box over the program's shell, with the message
// number appended (style 48, flags 22).
constexpr unsigned kReportStyle = MB_ICONWARNING;
constexpr unsigned kReportFlags = MBF_NUMBER | MBF_NUMBER_WORD | MBF_MESSAGES;

template <class... A> void report(int number, A... a) {
  LIB_MessageBoxString(nullptr, nullptr, szAppName, kReportStyle, kReportFlags, 1, number, 0, a...);
}

// An installed table whose slot is empty is as good as none.
template <class F> bool usable(F slot) { return bcvuInitialized && slot != nullptr; }

void bad_argument(int code, const char *function) { report(CVU_MSG_BAD_ARGUMENT, code, function); }

void empty(char *buffer, int size) {
  if (buffer && size) buffer[0] = '\0';
}

}  // namespace

int cvuVarGet(const char *text, int length, char *buffer, int size) {
  length &= 0xffff;
  size &= 0xffff;
  if (!usable(cvuData.translate)) {
    report(CVU_MSG_NO_READ, "cvuVarGet", text ? text : "");
    empty(buffer, size);
    return 1;
  }
  int code = !text ? 1 : !buffer ? 3 : size == 0 ? 4 : 0;
  if (code) {
    bad_argument(code, "cvuVarGet");
    empty(buffer, size);
    return 1;
  }
  int result = cvuData.translate(text, length, buffer, size);
  if (result == 1) buffer[0] = '\0';
  return result;
}

const char *cvuVarGetAddr(const char *name) {
  if (!usable(cvuData.get_addr)) {
    report(CVU_MSG_NO_READ, "cvuVarGetAddr", name ? name : "");
    return nullptr;
  }
  if (!name) {
    bad_argument(1, "cvuVarGetAddr");
    return nullptr;
  }
  return cvuData.get_addr(name);
}

char *cvuVarTranslateBuf(const char *text, int length) {
  if (!usable(cvuData.translate_buf)) {
    report(CVU_MSG_NO_TRANSLATE, "cvuVarTranslateBuf");
    return nullptr;
  }
  if (!text) {
    bad_argument(1, "cvuVarTranslateBuf");
    return nullptr;
  }
  return cvuData.translate_buf(text, length & 0xffff);
}

int cvuVarSet(const char *name, const char *value) {
  if (!usable(cvuData.set)) {
    report(CVU_MSG_NO_WRITE, "cvuVarSet", name ? name : "");
    return 0;
  }
  int code = !name ? 1 : !value ? 2 : 0;
  if (code) {
    bad_argument(code, "cvuVarSet");
    return 0;
  }
  return cvuData.set(name, value) & 0xff;
}

const char *cvuVarGetArrayAddr(const char *name, int index) {
  if (!usable(cvuData.get_array_addr)) {
    report(CVU_MSG_NO_READ, "cvuVarGetArrayAddr", name ? name : "");
    return nullptr;
  }
  if (!name) {
    bad_argument(1, "cvuVarGetArrayAddr");
    return nullptr;
  }
  return cvuData.get_array_addr(name, static_cast<std::int16_t>(index));
}

int cvuVarGetArrayCount(const char *name) {
  if (!usable(cvuData.get_array_count)) {
    report(CVU_MSG_NO_READ, "cvuVarGetArrayCount", name ? name : "");
    return 0;
  }
  if (!name) {
    bad_argument(1, "cvuVarGetArrayCount");
    return 0;
  }
  return cvuData.get_array_count(name) & 0xffff;
}

char *cvuVarGetArrayNames(const char *name) {
  if (!usable(cvuData.get_array_names)) {
    report(CVU_MSG_NO_WRITE, "cvuVarGetArrayNames", name ? name : "");
    return nullptr;
  }
  if (!name) {
    bad_argument(1, "cvuVarGetArrayNames");
    return nullptr;
  }
  return cvuData.get_array_names(name);
}

void cvuVarGetAllNames(CvuEnumProc callback) {
  if (!usable(cvuData.get_all_names)) {
    report(CVU_MSG_NO_WRITE, "cvuVarGetAllNames", "");
    return;
  }
  if (callback) cvuData.get_all_names(callback);
}

void cvuVarDeleteArray(const char *name) {
  if (!usable(cvuData.delete_array)) {
    report(CVU_MSG_NO_WRITE, "cvuVarDelete", name ? name : "");
    return;
  }
  if (!name) {
    bad_argument(1, "cvuVarDelete");
    return;
  }
  cvuData.delete_array(name);
}

int cvuVarTranslateBufToBuf(const char *text, int length, char *dest, int size) {
  size &= 0xffff;
  char *expanded = cvuVarTranslateBuf(text, length);
  if (!expanded) {
    empty(dest, size);
    return 0;
  }
  std::size_t n = std::strlen(expanded);
  // The text is cut to the destination's size (a NUL in its last byte); a
  // destination of size 0 has no room at all.
  if (dest && size > 0) {
    std::size_t keep = n < static_cast<std::size_t>(size) ? n : static_cast<std::size_t>(size) - 1;
    std::memcpy(dest, expanded, keep);
    dest[keep] = '\0';
  }
  std::free(expanded);
  return static_cast<int>(n) + 1;
}

int cvHandleErr(void *, const char *text) {
  std::printf("%s \n", text ? text : "");
  std::fflush(stdout);
  return 0;
}
