// Variable access for library code: the table of operations and the calls
// library code makes.
#include "lib/cvu.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "lib/msgbox.h"

// Forwards variable access from library code to a table of functions that the program installs
// with cvuInit. Each call first checks that its slot is usable, then its arguments, and only then
// enters the slot; a failed check shows a warning box and gives an empty result. The table and its
// flag are plain globals without locking, and cvuShutdown returns both to the state before
// installation.
CvuCallbacks cvuData = {};
unsigned char bcvuInitialized = 0;
const char szAppName[] = "runshow";

// ---- Installation ----------------------------------------------------------

void cvuInit(const CvuCallbacks *table) {
  // The table is copied, so the caller's own may go away or change afterwards without effect here.
  // A null table leaves every slot empty, and calls then report just as they do before
  // installation.
  cvuData = table ? *table : CvuCallbacks{};
  bcvuInitialized = 1;
}

void cvuShutdown() {
  bcvuInitialized = 0;
  cvuData = CvuCallbacks{};
}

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

// The code is the 1-based position of the argument at fault, as in cvuVarGet: 1 for text, 3 for
// buffer, 4 for size.
void bad_argument(int code, const char *function) { report(CVU_MSG_BAD_ARGUMENT, code, function); }

void empty(char *buffer, int size) {
  if (buffer && size) buffer[0] = '\0';
}

}  // namespace

int cvuVarGet(const char *text, int length, char *buffer, int size) {
  length &= 0xffff;
  // Only the low 16 bits count: a size of 65536 becomes 0 and is refused with code 4, and a length
  // of -1 becomes 65535.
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
  // A result of 1 means that no reference was found, so the buffer is emptied whatever the slot
  // left in it.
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
  // The block passes to the caller, who releases it with free, as cvuVarTranslateBufToBuf does; an
  // installed function must therefore allocate it with malloc or its kin.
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
  // Only the low byte of the slot's result is kept, so a result of 256 would come out as 0.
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
  // The index is narrowed to a signed 16-bit value: 65535 reaches the slot as -1.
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
  // The count comes back as 0 to 65535, so a slot's -1 would read as 65535 rather than as an
  // error.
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
  // A null callback is ignored without a report, unlike the null names in the other calls.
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
  // The length goes on unmasked because cvuVarTranslateBuf masks it. Null covers a missing slot, a
  // null text and nothing to expand alike, and the first two have been reported by then.
  char *expanded = cvuVarTranslateBuf(text, length);
  if (!expanded) {
    empty(dest, size);
    return 0;
  }
  std::size_t n = std::strlen(expanded);
  // The text is cut to the destination's size (a NUL in its last byte); a
  // destination of size 0 has no room at all.
  if (dest && size > 0) {
    // With size 4, "hello" is cut to "hel" and the call returns 6; "abc" fits whole and returns 4.
    std::size_t keep = n < static_cast<std::size_t>(size) ? n : static_cast<std::size_t>(size) - 1;
    std::memcpy(dest, expanded, keep);
    dest[keep] = '\0';
  }
  std::free(expanded);
  // The full length is returned even after a cut, so a result larger than size tells the caller
  // that text was lost. An expansion to an empty text gives 1, which sets it apart from the 0
  // above.
  return static_cast<int>(n) + 1;
}

int cvHandleErr(void *, const char *text) {
  std::printf("%s \n", text ? text : "");
  // Flushed at once so that the message appears even if the program ends abruptly afterwards.
  std::fflush(stdout);
  return 0;
}
