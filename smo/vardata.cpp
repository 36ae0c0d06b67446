// Variable data texts: reading their entries, and the load, remove and
// save actions of variable objects.
//
// Every read stays inside the text: an entry's name and value are ranges
// of the text itself, measured to the next line end or the end of the text.
// Saves are gathered into one pass over the text (a save of all variables
// would otherwise scan the growing text once per variable).
#include "smo/vardata.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/cvu.h"
#include "smo/smovalid.h"

char *_lpszVarText = nullptr;

namespace {

struct Entry {
  std::size_t name_at, name_len;
  std::size_t value_at, value_len;
  // Beyond the name or value limit: loads pass it over, saves never match it.
  bool over;
};

// The next entry at or after `pos`: false at the end of the text, or when
// the text ends right after a name.
bool next_entry(std::string_view t, std::size_t &pos, Entry &e) {
  const std::size_t at = t.find('@', pos);
  if (at == std::string_view::npos) return false;
  std::size_t end = t.find_first_of("\r\n", at);
  if (end == std::string_view::npos) return false;
  e.name_at = at;
  e.name_len = end - at;
  // One character for a bare LF, else two (CR LF as written), never past
  // the end.
  std::size_t step = t[end] == '\n' ? 1 : 2;
  if (step > t.size() - end) step = t.size() - end;
  e.value_at = end + step;
  std::size_t vend = t.find_first_of("\r\n", e.value_at);
  if (vend == std::string_view::npos) vend = t.size();
  e.value_len = vend - e.value_at;
  e.over = e.name_len > SMO_VARNAME_MAX || e.value_len > SMO_VARVALUE_MAX;
  pos = vend;
  return true;
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ci(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = lower(c);
  return out;
}

// A malloc'd copy of the text, or null when memory runs out.
char *heap_copy(const std::string &s) {
  char *p = static_cast<char *>(std::malloc(s.size() + 1));
  if (p) std::memcpy(p, s.c_str(), s.size() + 1);
  return p;
}

// Entries to save, gathered before the text is touched once. Names are
// compared without regard to case; a later value of a name wins, and a new
// name is appended under the spelling it was first given.
struct SaveBatch {
  std::vector<std::pair<std::string, std::string>> items;   // name, encoded value
  std::unordered_map<std::string, std::size_t> by_name;       // lowered name -> item
  std::string refused;   // the first name beyond a limit

  void add(std::string_view name, std::string value) {
    if (name.size() > SMO_VARNAME_MAX || value.size() > SMO_VARVALUE_MAX) {
      if (refused.empty()) refused = std::string(name);
      return;
    }
    auto [it, fresh] = by_name.emplace(lowered(name), items.size());
    if (fresh)
      items.emplace_back(std::string(name), std::move(value));
    else
      items[it->second].second = std::move(value);
  }
};

// The text with the batch stored. False when the result would pass the
// text limit (or a name or value was refused); `out` is then meaningless.
bool apply_batch(std::string_view text, const SaveBatch &batch, std::string &out) {
  if (!batch.refused.empty()) return false;
  std::vector<bool> stored(batch.items.size(), false);
  out.clear();
  if (!text.empty()) {
    std::size_t pos = 0, copied = 0;
    Entry e{};
    out.reserve(text.size());
    while (next_entry(text, pos, e)) {
      if (e.over) continue;
      auto it = batch.by_name.find(lowered(text.substr(e.name_at, e.name_len)));
      if (it == batch.by_name.end()) continue;
      out.append(text.substr(copied, e.value_at - copied));
      out.append(batch.items[it->second].second);
      copied = e.value_at + e.value_len;
      stored[it->second] = true;
    }
    out.append(text.substr(copied));
  }
  bool first_append = true;
  for (std::size_t i = 0; i < batch.items.size(); ++i) {
    if (stored[i]) continue;
    if (first_append && !out.empty()) {
      // The old text is brought to a line end before the new entries.
      const std::size_t n = out.size();
      if (!(n >= 2 && out[n - 2] == '\r')) {
        if (out[n - 1] == '\n')
          out.insert(n - 1, 1, '\r');
        else
          out.append("\r\n");
      }
    }
    first_append = false;
    out.append(batch.items[i].first).append("\r\n").append(batch.items[i].second).append("\r\n");
  }
  return out.size() <= SMO_VARTEXT_MAX;
}

// Applies the batch to a heap text: the new text (the old one freed), or
// the old text unchanged after a report when a limit would be passed or
// memory runs out.
char *store_batch(char *text, const SaveBatch &batch) {
  if (batch.items.empty() && batch.refused.empty()) return text;
  std::string out;
  if (!apply_batch(text ? std::string_view(text) : std::string_view(), batch, out)) {
    SMOmessage(SMO_MSG_VARDATA_LIMIT, batch.refused.empty() ? batch.items.back().first.c_str()
                                                            : batch.refused.c_str());
    return text;
  }
  char *fresh = heap_copy(out);
  if (!fresh) return text;
  std::free(text);
  return fresh;
}

bool has_name(const SmoVarRequest *r) { return r && r->name && *r->name; }

// Reads a variable's value through the interface. The area is as large as
// the interface can fill, so that a value beyond the limit is seen as such
// instead of being cut quietly.
std::string read_variable(const char *name, std::vector<char> &area) {
  cvuVarGet(name, static_cast<int>(std::strlen(name) + 1), area.data(), static_cast<int>(area.size()));
  area.back() = '\0';
  return std::string(area.data());
}

SaveBatch *save_all_batch = nullptr;

}  // namespace

std::string SmoVr_EncodeValue(const char *value) {
  std::string out;
  if (!value) return out;
  const std::size_t n = std::strlen(value);
  out.reserve(n + 8);
  for (std::size_t i = 0; i < n; ++i) {
    const char c = value[i];
    std::size_t line_end = 0;
    if (c == '\r' && i + 1 < n && value[i + 1] == '\n')
      line_end = 2;
    else if (c == '\n')
      line_end = 1;
    // A line end at the very end of the value stays as it is.
    if (line_end && i + line_end < n) {
      out.append("\\n");
      i += line_end - 1;
    } else if (c == '\\') {
      out.append("\\\\");
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string SmoVr_DecodeValue(const char *value, std::size_t length) {
  std::string out;
  out.reserve(length + 8);
  for (std::size_t i = 0; i < length; ++i) {
    if (value[i] == '\\' && i + 1 < length && value[i + 1] == 'n') {
      out.append("\r\n");
      ++i;
    } else if (value[i] == '\\' && i + 1 < length && value[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else {
      out.push_back(value[i]);
    }
  }
  return out;
}

void SmoVr_LoadVariableData(const SmoVarRequest *request, int id, const char *text) {
  if (!text) return;
  if ((id == VA_LOAD_ONE || id == VA_LOAD_ARRAY) && !has_name(request)) return;
  if (id != VA_LOAD_ONE && id != VA_LOAD_ARRAY && id != VA_LOAD_ALL) return;
  const std::string_view want = id == VA_LOAD_ALL ? std::string_view() : std::string_view(request->name);
  const std::string_view t(text);
  std::size_t pos = 0;
  Entry e{};
  while (next_entry(t, pos, e)) {
    if (e.over) continue;
    const std::string_view name = t.substr(e.name_at, e.name_len);
    bool take = id == VA_LOAD_ALL;
    if (id == VA_LOAD_ONE) take = same_ci(name, want);
    // An array's elements are matched in the case the request gives.
    if (id == VA_LOAD_ARRAY)
      take = name.size() > want.size() && name.substr(0, want.size()) == want && name[want.size()] == '[';
    if (!take) continue;
    const std::string n(name);
    cvuVarSet(n.c_str(), SmoVr_DecodeValue(text + e.value_at, e.value_len).c_str());
  }
}

char *SmoVr_ClearVariableData(const SmoVarRequest *request, int id, char *text) {
  if (id == VA_REMOVE_ALL) {
    std::free(text);
    return nullptr;
  }
  if ((id != VA_REMOVE_ONE && id != VA_REMOVE_ARRAY) || !has_name(request) || !text) return text;
  const std::string_view want(request->name);
  const std::string_view t(text);
  std::string out;
  out.reserve(t.size());
  std::size_t pos = 0;
  Entry e{};
  while (next_entry(t, pos, e)) {
    const std::string_view name = t.substr(e.name_at, e.name_len);
    bool drop = false;
    if (id == VA_REMOVE_ONE) {
      drop = same_ci(name, want);
    } else if (name.find('[') != std::string_view::npos) {
      drop = same_ci(name.substr(0, name.find_first_of("\t [")), want);
    }
    if (drop) continue;
    out.append(name).append("\r\n").append(t.substr(e.value_at, e.value_len)).append("\r\n");
  }
  if (out.empty()) {
    std::free(text);
    return nullptr;
  }
  char *fresh = heap_copy(out);
  if (!fresh) return text;
  std::free(text);
  return fresh;
}

char *SmoVr_SaveVariableData(const SmoVarRequest *request, int id, char *text) {
  if (id == VA_SAVE_ALL) {
    SaveBatch batch;
    save_all_batch = &batch;
    _lpszVarText = text;
    cvuVarGetAllNames(SmoVr_SaveAll);
    save_all_batch = nullptr;
    text = store_batch(_lpszVarText, batch);
    _lpszVarText = nullptr;
    return text;
  }
  if ((id != VA_SAVE_ONE && id != VA_SAVE_ARRAY) || !has_name(request)) return text;
  std::vector<char> area(0xffff);
  SaveBatch batch;
  if (id == VA_SAVE_ONE) {
    batch.add(request->name, SmoVr_EncodeValue(read_variable(request->name, area).c_str()));
  } else {
    char *names = cvuVarGetArrayNames(request->name);
    for (const char *p = names; p && *p; p += std::strlen(p) + 1)
      batch.add(p, SmoVr_EncodeValue(read_variable(p, area).c_str()));
    std::free(names);
  }
  return store_batch(text, batch);
}

int SmoVr_SaveAll(const char *name, const char *subscript, const char *value) {
  if (!name || !*name) return 1;
  std::string entry = name;
  if (subscript) entry.append("[").append(subscript).append("]");
  std::string encoded = SmoVr_EncodeValue(value ? value : "");
  if (save_all_batch) {
    save_all_batch->add(entry, std::move(encoded));
    return 1;
  }
  // Called on its own, it stores straight into the text.
  _lpszVarText = SmoVr_StoreEntry(entry.c_str(), encoded.c_str(), _lpszVarText);
  return _lpszVarText ? 1 : 0;
}

char *SmoVr_StoreEntry(const char *name, const char *value, char *text) {
  if (!name) return text;
  SaveBatch batch;
  batch.add(name, value ? value : "");
  return store_batch(text, batch);
}
