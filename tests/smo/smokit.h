// Shared by the object-part tests: the registry loaded from the built
// "smo.dat" with the word texts of data/words.txt (no X server needed), the
// readable class table, and a recorder of the object part's messages.
#pragma once
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "smo/smoobj.h"
#include "smo/smovalid.h"
#include "tests/support/testkit.h"
#include "tools/classtab.h"
#include "tools/wordtab.h"

namespace smokit {

inline std::map<int, std::string> &word_texts() {
  static std::map<int, std::string> texts = [] {
    std::map<int, std::string> m;
    for (const auto &e : wordtab::read_table(testkit::env("RUNSHOW_SOURCE_DIR") + "/data/words.txt"))
      m[e.id] = e.text;
    return m;
  }();
  return texts;
}

// Texts of word ids as the message hierarchy gives them; tests may add or
// blank ids.
inline int text_of(int id, char *buffer, int size) {
  auto it = word_texts().find(id);
  std::string t = it == word_texts().end() ? "" : it->second;
  std::snprintf(buffer, static_cast<std::size_t>(size), "%s", t.c_str());
  return static_cast<int>(std::strlen(buffer));
}

inline std::string dat_path() { return testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/smo.dat"; }

inline const classtab::Table &table() {
  static classtab::Table t = classtab::read_table(testkit::env("RUNSHOW_SOURCE_DIR") + "/data/classes.txt");
  return t;
}

// Loads the built file with word texts from the table: true on success.
inline bool load_built() {
  SMOsetTextSource(text_of);
  return SMOloadRegistry(dat_path().c_str()) == 1;
}

struct Message {
  int id;
  std::vector<std::string> args;
};
inline std::vector<Message> &messages() {
  static std::vector<Message> m;
  return m;
}
inline void record(int id, const MsgArg *args, int nargs) {
  Message m{id, {}};
  for (int i = 0; i < nargs; ++i)
    m.args.push_back(args[i].kind == MsgArg::Str ? std::string(args[i].s ? args[i].s : "")
                                                 : std::to_string(args[i].i));
  messages().push_back(m);
}
inline void start_recording() {
  messages().clear();
  SMOsetMessageRecorder(record);
}

inline int index_of(const SmoObject *obj, int tag) {
  for (int i = 0; i < obj->cls->prop_count; ++i)
    if (propINFO[obj->cls->props[i]->prop]->tag == tag) return i;
  return -1;
}

}  // namespace smokit
