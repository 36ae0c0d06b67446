// The editing panels of animation records (see anipanel.h).
#include "zoetra/anipanel.h"

#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lib/msgfile.h"
#include "zoetra/anifile.h"

Widget (*tool_panel_widget_hook)(int, int) = nullptr;

namespace {

// The shape words, of which a record keeps only the first letter.
constexpr unsigned shape_words[] = {11, 12, 13};

Widget panel_widget(int type, int number) {
  return tool_panel_widget_hook && number >= 0 ? tool_panel_widget_hook(type, number) : nullptr;
}

bool is_shape_word(int type, int field) {
  return field == 1 && (type == ANI_SHAPES || type == ANI_LOCK || type == ANI_UNLOCK);
}

std::string message_text(int number) {
  const char *s = number >= 0 ? msg_text(static_cast<unsigned>(number)) : nullptr;
  return s ? s : "";
}

// The fields of `length` bytes of data, one per row of the table; a field
// that lies beyond the data is empty, and one cut off by the end of the
// data ends there.
std::vector<std::string> split(const char *data, int length, int count) {
  std::vector<std::string> fields(static_cast<std::size_t>(count));
  std::size_t pos = 0;
  const std::size_t end = data && length > 0 ? static_cast<std::size_t>(length) : 0;
  for (std::string &f : fields) {
    if (pos >= end) break;
    const void *nul = std::memchr(data + pos, '\0', end - pos);
    const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - (data + pos)) : end - pos;
    f.assign(data + pos, n);
    pos += n + 1;
  }
  return fields;
}

void set_text(Widget w, const std::string &text) {
  if (XmIsTextField(w)) XmTextFieldSetString(w, const_cast<char *>(text.c_str()));
  else XmTextSetString(w, const_cast<char *>(text.c_str()));
}

std::string get_text(Widget w) {
  char *s = XmIsTextField(w) ? XmTextFieldGetString(w) : XmTextGetString(w);
  std::string out = s ? s : "";
  XtFree(s);
  return out;
}

}  // namespace

void tool_content_init(int type, const char *data, int length) {
  const ToolContentRow *rows = tool_content_table(type);
  if (!rows) return;
  const std::vector<std::string> fields = split(data, length, tool_content_nfields(type));
  for (std::size_t i = 0; rows[i].kind != TOOL_END; ++i) {
    const ToolContentRow &row = rows[i];
    Widget w = panel_widget(type, row.widget);
    if (row.not_edited || !w) continue;
    const std::string &field = fields[i];
    if (row.kind == TOOL_TOGGLE) {
      const bool on = field.empty() ? row.dflt != 0 : field == "X";
      XmToggleButtonSetState(w, on, False);
      if (Widget linked = panel_widget(type, row.sensitivity)) XtSetSensitive(linked, on);
      continue;
    }
    std::string shown = field;
    if (field.empty()) {
      shown = message_text(row.dflt);
    } else if (is_shape_word(type, static_cast<int>(i))) {
      for (unsigned m : shape_words) {
        const std::string word = message_text(static_cast<int>(m));
        if (!word.empty() && word[0] == field[0]) {
          shown = word;
          break;
        }
      }
    }
    set_text(w, shown);
  }
}

char *tool_content_save(int type, int *length, const char *const *fixed) {
  const ToolContentRow *rows = tool_content_table(type);
  if (!rows) return nullptr;
  std::string data;
  for (std::size_t i = 0; rows[i].kind != TOOL_END; ++i) {
    const ToolContentRow &row = rows[i];
    Widget w = panel_widget(type, row.widget);
    std::string field;
    if (row.not_edited) {
      if (fixed && fixed[i]) field = fixed[i];
    } else if (row.kind == TOOL_TOGGLE) {
      // One character, assigned as a character: g++ 12 at -O3 misreads the
      // copy of a one-character literal as an overlapping one.
      field.assign(1, w && XmToggleButtonGetState(w) ? 'X' : 'O');
    } else if (w) {
      field = get_text(w);
      if (row.upper_on_save)
        for (char &c : field)
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // A field holds no NUL of its own: that would end it early.
    data.append(field.c_str());
    data.push_back('\0');
  }
  // The length of a record is a signed 16-bit word of its file.
  char *out = data.size() <= ANI_DATA_MAX ? static_cast<char *>(std::calloc(data.size() + 1, 1)) : nullptr;
  if (!out) {
    cv_error(60060, "tool_content", __LINE__);
    return nullptr;
  }
  std::memcpy(out, data.data(), data.size());
  if (length) *length = static_cast<int>(data.size());
  return out;
}
