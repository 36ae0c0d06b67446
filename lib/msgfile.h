// Numbered message file ("cv_strings.slb") and the program-wide error report.
//
// Message texts are printf-style formats read from a data file, so they are
// never handed to the C library's printf with the caller's arguments: the
// arguments travel typed (MsgArg), and the formatter matches each conversion
// against its argument. A text whose conversions do not fit what the caller
// passes is shown as its bare text instead.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

struct MsgArg {
  enum Kind : std::uint8_t { Int, Dbl, Str } kind;
  long long i = 0;
  double d = 0;
  const char *s = nullptr;

  MsgArg(const char *v) : kind(Str), s(v) {}
  MsgArg(char *v) : kind(Str), s(v) {}
  MsgArg(const std::string &v) : kind(Str), s(v.c_str()) {}
  MsgArg(double v) : kind(Dbl), d(v) {}
  MsgArg(float v) : kind(Dbl), d(v) {}
  template <class T, class = std::enable_if_t<std::is_integral_v<T> || std::is_enum_v<T>>>
  MsgArg(T v) : kind(Int), i(static_cast<long long>(v)) {}
};

constexpr int MSG_RESULT_SIZE = 256;   // a formatted result holds 255 characters
constexpr int MSG_TEXT_MAX = 259;      // longer texts and labels are cut on loading
constexpr int MSG_LABEL_MAX = 191;

// Appends the records of a message file to the list (the first record of a
// number wins). Null path: empty the list. 1 on success, 0 when the file
// cannot be opened or memory runs out (what was loaded stays).
int load_msg_file(const char *path);
// The allocator the loader uses (its blocks are released with free); null
// restores malloc. Lets tests make allocations fail.
void msg_set_allocator(void *(*alloc)(std::size_t));
unsigned short msg_severity(unsigned number);
// Label and text of a loaded message, or null.
const char *msg_label(unsigned number);
const char *msg_text(unsigned number);

// Formats message `number` into the shared 256-byte result and returns it:
// with `prefix`, the label, "-", the severity letter and "-" come first. An
// unknown number gives "Message #<n> Not Found".
const char *get_msg_v(unsigned number, bool prefix, const MsgArg *args, int nargs);
template <class... A> const char *get_msg(unsigned number, A... a) {
  if constexpr (sizeof...(A) == 0) {
    return get_msg_v(number, false, nullptr, 0);
  } else {
    const MsgArg v[] = {MsgArg(a)...};
    return get_msg_v(number, false, v, sizeof...(A));
  }
}
template <class... A> const char *get_msgf(bool prefix, unsigned number, A... a) {
  if constexpr (sizeof...(A) == 0) {
    return get_msg_v(number, prefix, nullptr, 0);
  } else {
    const MsgArg v[] = {MsgArg(a)...};
    return get_msg_v(number, prefix, v, sizeof...(A));
  }
}

// Formats a printf-style text (from a data file) with typed arguments into
// `out` (at most size - 1 characters). Returns false, leaving the bare text
// in `out`, when a conversion does not fit the arguments.
bool msg_format(char *out, int size, const char *format, const MsgArg *args, int nargs);

// Reports go to a modal message dialog under the parent given here (only the
// first call counts); before it, to standard output. The callback runs after
// a report of severity 4 and after one that could not be shown.
using CvErrorCallback = void (*)();
void cv_error_init(void *parent_widget, CvErrorCallback callback);
// 1 when the report was shown (or printed), 0 when it was not.
int cv_error_v(unsigned number, const MsgArg *args, int nargs);
template <class... A> int cv_error(unsigned number, A... a) {
  if constexpr (sizeof...(A) == 0) {
    return cv_error_v(number, nullptr, 0);
  } else {
    const MsgArg v[] = {MsgArg(a)...};
    return cv_error_v(number, v, sizeof...(A));
  }
}
int inform_v(unsigned number, const MsgArg *args, int nargs);
template <class... A> int inform(unsigned number, A... a) {
  if constexpr (sizeof...(A) == 0) {
    return inform_v(number, nullptr, 0);
  } else {
    const MsgArg v[] = {MsgArg(a)...};
    return inform_v(number, v, sizeof...(A));
  }
}
void cv_error_kill();
