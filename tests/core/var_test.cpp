// Variable store: name rules, system variables, values and their limits,
// list order, subscripts, arrays and the start-up read of the path file.
#include <gtest/gtest.h>
#include <strings.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/var.h"
#include "core/varindex.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "tests/support/testkit.h"

namespace {

struct VarTest : ::testing::Test {
  static void SetUpTestSuite() {
    // Reports go to standard output (no display); with the message file
    // loaded they show which numbered message was chosen.
    std::string slb = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb";
    load_msg_file(slb.c_str());
  }
  void SetUp() override { VAR_loading = 0; }
  void TearDown() override {
    VARdlc_vall(VAR_TABLE);
    VAR_TABLE = VAR_NONE;
    MEMfail_next(0);
    VAR_loading = 0;
  }

  // VARins_var on a writable copy with room for the "@" it may add.
  static VarHandle ins(std::string name) {
    name.push_back('\0');
    return VARins_var(&VAR_TABLE, name.data());
  }
  static VarHandle find(const char *name) { return VARlocate_variable(VAR_TABLE, name); }
  static std::string name_of(VarHandle h) {
    VarNode *n = VARget_vlink(h);
    return n ? n->name : "<none>";
  }
  static void put(const char *name, const char *value) { VARput_vvalue(ins(name), value); }

  // Unlinks a node from its list by hand and frees it, as a variable file's
  // update frees elements.
  static void unlink_element(const char *array, const char *sub) {
    VarNode *a = VARget_vlink(find(array));
    VarHandle *link = &a->elements;
    while (VarNode *e = VARget_vlink(*link)) {
      if (std::strcmp(e->name, sub) == 0) {
        VarHandle h = *link;
        *link = e->elements;
        VARdlc_vnode(h);
        return;
      }
      link = &e->elements;
    }
    ADD_FAILURE() << "no element " << sub;
  }
  static void unlink_top(const char *name) {
    VarHandle *link = &VAR_TABLE;
    while (VarNode *v = VARget_vlink(*link)) {
      if (strcasecmp(v->name, name) == 0) {
        VarHandle h = *link;
        *link = v->next;
        VARdlc_vnode(h);
        return;
      }
      link = &v->next;
    }
    ADD_FAILURE() << "no variable " << name;
  }
};

// What the reporter printed while fn ran.
template <class F> std::string reports(F fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

const std::string N18 = "ABCDEFGHIJKLMNOPQR";   // 18 characters
const std::string N19 = N18 + "S";
const std::string N20 = N19 + "T";

TEST_F(VarTest, NameNormalisation) {
  struct Case {
    std::string text;
    std::string stored;   // name of the node returned ("<none>" for no node)
    std::string report;   // part of the report; "" when the name is taken silently
  } cases[] = {
      {"score", "@score", ""},
      {"  SCORE", "@score", ""},   // same variable: the first creation's case stays
      {"@Score", "@score", ""},
      {"@SCORE and more", "@score", ""},
      {N18, "@" + N18, ""},        // 18 characters and the "@"
      {"@" + N18, "@" + N18, ""},
      {N19, "", "Variable Name TOO LONG (19 char limit)\nVAR : @" + N19},
      {"@" + N19, "", "Variable Name TOO LONG (19 char limit)\nVAR : @" + N19},
      {"@" + N18 + "[7]", "7", ""},
      {"@" + N19 + "[7]", "", "(19 char limit)\nVAR : @" + N19 + "\n"},   // cut at "["
      {"@A[" + N19 + "]", N19, ""},
      {"@A[" + N20 + "]", "", "Variable Index TOO LONG (19 char limit)\nVAR : " + N20},
      {"@A[@" + N19 + "]", "", "Variable Index TOO LONG (19 char limit)\nVAR : @" + N19},
      {"@A[@" + N18 + "]", "", ""},   // the element named by @ABC..R's (empty) value
      {"   ", "<none>", ""},
      {"", "<none>", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("name \"" + c.text + "\"");
    VarHandle h = VAR_NONE;
    std::string out = reports([&] { h = ins(c.text); });
    if (c.report.empty()) {
      EXPECT_EQ(out, "");
      EXPECT_EQ(name_of(h), c.stored);
    } else {
      EXPECT_EQ(h, VAR_NONE);
      EXPECT_NE(out.find(c.report), std::string::npos) << out;
    }
  }
  EXPECT_EQ(ins("x"), ins(" X"));
  EXPECT_EQ(ins("x"), ins("@X"));
}

TEST_F(VarTest, SystemVariables) {
  const char *names[SYSVAR_COUNT] = {
      "@_ANIMATE_PATH", "@_COLOR_PATH", "@_CV_SYSTEM_PATH", "@_QUENDAL_PATH", "@_INPUT_PATH",
      "@_GRAPHIC_PATH", "@_LIB_PATH", "@_TEXT_PATH", "@_UID_PATH", "@_VARIABLE_PATH",
      "@_TIMEOUT", "@_USERTIME", "@_SELECTION", "@_TEXT_AREAS", "@_NUM_AREAS",
      "@_INPUT_WINDOW", "@_INPUT_WIN_XY", "@_INPUT_WIN_WH", "@_EXPOSE", "@_AUDIO_PATH",
      "@_MOVIE_PATH", "@_USER_PATH", "@_FOUND", "@_DATA_PATH", "@_FORMAT_PATH",
      "@_ADMIN_STATUS", "@_CV_PORTS", "@_HELP_PATH", "@_DISPLAY_DEPTH", "@_DISPLAY_WIDTH",
      "@_DISPLAY_HEIGHT", "@_DISPLAY_OPEN", "@_OBJECT_WINDOW", "@_OBJECT_EVENT",
      "@_OBJECT_NAME", "@_CV_INI_FILE", "@_OBJECT_DATA"};
  for (int row = 0; row < SYSVAR_COUNT; ++row) {
    EXPECT_STREQ(sv[row].name, names[row]);
    EXPECT_EQ(VARis_sys_var(names[row]), VAR_SYS_BASE + row) << names[row];
  }

  struct Case {
    const char *name;
    int row;   // -1: an ordinary user variable
  } cases[] = {
      {"@_timeout", 10}, {"@_TimeOut", 10}, {"_TIMEOUT", 10}, {" @_object_data", 36},
      {"@_TRIAD", -1},   {"@_DECIMAL", -1}, {"@_MONTH", -1},  {"@TIMEOUT", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    VarHandle h = ins(c.name);
    if (c.row >= 0) {
      EXPECT_EQ(h, VAR_SYS_BASE + static_cast<VarHandle>(c.row));
    } else {
      EXPECT_GE(h, 0x10000u);
      EXPECT_EQ(VARis_sys_var(c.name), 0u);
    }
  }

  // No row and no variable read as empty and take nothing.
  EXPECT_STREQ(VARget_vvalue(VAR_SYS_BASE + SYSVAR_COUNT), "");
  EXPECT_STREQ(VARget_vvalue(VAR_NONE), "");
  VARput_vvalue(VAR_NONE, "lost");
  EXPECT_EQ(VARset_sys_var(SYSVAR_COUNT, "x"), 0);
  EXPECT_EQ(VARset_sys_var(-1, "x"), 0);

  std::vector<std::string> seen;
  static std::vector<std::string> *sink;
  sink = &seen;
  VARput_vvalue(ins("@_SELECTION"), "picked");
  VARSysEnum(nullptr, [](const char *name, const char *element, const char *value) {
    sink->push_back(std::string(name) + "=" + value + (element ? "!" : ""));
    return 0;   // the system walk visits all rows whatever the callback says
  });
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(SYSVAR_COUNT));
  EXPECT_EQ(seen[12], "@_SELECTION=picked");
}

TEST_F(VarTest, PathRowsGetASlashAndFollowTheSearchDirectory) {
  bool path_row[SYSVAR_COUNT] = {};
  for (int row : {0, 1, 3, 4, 5, 6, 7, 9, 19, 23, 24, 35}) path_row[row] = true;
  VAR_loading = 1;   // keep the path table out of this part
  for (int row = 0; row < SYSVAR_COUNT; ++row) {
    SCOPED_TRACE(sv[row].name);
    ASSERT_EQ(VARset_sys_var(row, "/some/dir"), 1);
    EXPECT_STREQ(VARget_vvalue(VAR_SYS_BASE + row), path_row[row] ? "/some/dir/" : "/some/dir");
    VARset_sys_var(row, "/kept/");
    EXPECT_STREQ(VARget_vvalue(VAR_SYS_BASE + row), "/kept/");
    VARset_sys_var(row, "");
    EXPECT_STREQ(VARget_vvalue(VAR_SYS_BASE + row), "");
  }

  testkit::TempDir after, during;
  VAR_loading = 0;
  VARput_vvalue(ins("@_graphic_path"), after.path().c_str());
  std::string dir = cv_var_get(PK_GRAPHIC) ? cv_var_get(PK_GRAPHIC) : "";
  EXPECT_EQ(dir.rfind(after.path(), 0), 0u) << dir;

  VAR_loading = 1;
  VARset_sys_var(SV_GRAPHIC_PATH, during.path().c_str());
  EXPECT_EQ(VARget_vvalue(VAR_SYS_BASE + SV_GRAPHIC_PATH), during.path() + "/");
  EXPECT_EQ(std::string(cv_var_get(PK_GRAPHIC)), dir);
}

TEST_F(VarTest, SystemBuffersGrowOrKeepTheirValue) {
  const int row = SV_SELECTION;
  const VarHandle h = VAR_SYS_BASE + row;
  std::string x200(200, 'x');
  ASSERT_EQ(VARset_sys_var(row, x200.c_str()), 1);
  EXPECT_EQ(sv[row].capacity, 201u);
  EXPECT_EQ(VARget_vvalue(h), x200);

  // Released pointers are re-established from the buffer on the next read.
  VARunlock_global_vars();
  EXPECT_EQ(sv[row].current, nullptr);
  EXPECT_EQ(VARget_vvalue(h), x200);
  EXPECT_EQ(sv[row].current, sv[row].buffer);

  // A failed growth, or a size no block can have, keeps the old value.
  std::string out = reports([&] {
    MEMfail_next(1);
    EXPECT_EQ(VARset_sys_var(row, std::string(300, 'y').c_str()), 0);
  });
  EXPECT_NE(out.find("NOMEM-"), std::string::npos) << out;
  EXPECT_NE(out.find("@_SELECTION"), std::string::npos) << out;
  reports([&] { EXPECT_EQ(VARset_sys_var(row, std::string(70000, 'z').c_str()), 0); });
  EXPECT_EQ(VARget_vvalue(h), x200);
  EXPECT_EQ(sv[row].capacity, 201u);

  // A shorter value needs no new block.
  MEMfail_next(1);
  EXPECT_EQ(VARset_sys_var(row, "ab"), 1);
  EXPECT_STREQ(VARget_vvalue(h), "ab");
}

TEST_F(VarTest, UserValues) {
  VarHandle h = ins("@V");
  VARput_vvalue(h, "abc");
  EXPECT_STREQ(VARget_vvalue(h), "abc");
  VARput_vvalue(h, VARget_vvalue(h));   // its own value, freed only after the copy
  EXPECT_STREQ(VARget_vvalue(h), "abc");

  std::string largest(VAR_VALUE_MAX, 'm');
  VARput_vvalue(h, largest.c_str());
  EXPECT_EQ(VARget_vvalue(h), largest);

  // One character more cannot have a 16-bit block: refused, old value kept.
  std::string out = reports([&] { VARput_vvalue(h, std::string(VAR_VALUE_MAX + 1, 'n').c_str()); });
  EXPECT_NE(out.find("NOMEM-"), std::string::npos) << out;
  EXPECT_NE(out.find("VAR : @V"), std::string::npos) << out;
  EXPECT_EQ(VARget_vvalue(h), largest);

  // Out of memory for a value that could be stored: left without value.
  out = reports([&] {
    MEMfail_next(1);
    VARput_vvalue(h, "new");
  });
  EXPECT_NE(out.find("NOMEM-"), std::string::npos) << out;
  EXPECT_EQ(VARget_vlink(h)->value, nullptr);

  VARput_vvalue(h, "again");
  VARput_vvalue(h, "");
  EXPECT_EQ(VARget_vlink(h)->value, nullptr);
  EXPECT_STREQ(VARget_vvalue(h), "");
}

TEST_F(VarTest, OutOfMemoryForANodeLinksNothing) {
  put("@M", "1");
  VarHandle root = VAR_TABLE;
  std::string out = reports([&] {
    MEMfail_next(1);
    EXPECT_EQ(ins("@A"), VAR_NONE);   // would have become the new root
    MEMfail_next(1);
    EXPECT_EQ(ins("@M[1]"), VAR_NONE);
  });
  EXPECT_NE(out.find("NOMEM-"), std::string::npos) << out;
  EXPECT_EQ(VAR_TABLE, root);
  EXPECT_EQ(find("@A"), VAR_NONE);
  EXPECT_EQ(VARget_vlink(root)->elements, VAR_NONE);
  EXPECT_EQ(VARget_vlink(root)->next, VAR_NONE);
}

// Enumeration records "variable|element|value" ("-" for the variable's own
// value, "null" for an element without value) and stops at `stop_at`.
std::vector<std::string> enum_seen;
std::string stop_at;
int record(const char *var, const char *element, const char *value) {
  std::string e = std::string(var) + "|" + (element ? element : "-") + "|" + (value ? value : "null");
  enum_seen.push_back(e);
  return e != stop_at;
}

TEST_F(VarTest, ListOrderAndEnumeration) {
  put("@b", "2");
  put("@_TRIAD", "t");   // "_" sorts after the letters once they are folded
  put("@A", "1");
  put("@ZED", "z");
  put("@C", "3");
  put("@L[2]", "two");
  put("@L[10]", "ten");
  put("@L[1]", "one");
  ins("@L[3]");
  put("@L", "own");
  ins("@EMPTY");   // neither value nor elements: never reported

  const std::vector<std::string> all = {
      "@A|-|1",     "@b|-|2",    "@C|-|3",     "@L|1|one",  "@L|10|ten",
      "@L|2|two",   "@L|3|null", "@L|-|own",   "@ZED|-|z",  "@_TRIAD|-|t"};
  struct Case {
    std::string stop;
    std::vector<std::string> seen;
  } cases[] = {
      {"", all},
      // Elements stop; the variable's own value is still reported and, when
      // that call says go on, the walk goes on.
      {"@L|10|ten", {"@A|-|1", "@b|-|2", "@C|-|3", "@L|1|one", "@L|10|ten", "@L|-|own",
                     "@ZED|-|z", "@_TRIAD|-|t"}},
      {"@L|-|own", {"@A|-|1", "@b|-|2", "@C|-|3", "@L|1|one", "@L|10|ten", "@L|2|two",
                    "@L|3|null", "@L|-|own"}},
      {"@b|-|2", {"@A|-|1", "@b|-|2"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("stop at " + c.stop);
    enum_seen.clear();
    stop_at = c.stop;
    VARUserEnum(VAR_TABLE, record);
    EXPECT_EQ(enum_seen, c.seen);
  }
}

// Freeing nodes keeps every lookup right and throws no index away: a
// scope's list freed whole, elements unlinked and freed one by one (as a
// variable file's update does), the first and a middle variable of the
// list, and new nodes made where freed ones were.
TEST_F(VarTest, FreedNodesLeaveOnlyTheirOwnIndex) {
  for (int i = 0; i < 200; ++i) put(("@V" + std::to_string((i * 7919) % 200)).c_str(), "v");
  for (int i = 0; i < 200; ++i) put(("@W[" + std::to_string((i * 7919) % 200) + "]").c_str(), "w");
  EXPECT_NE(find("@V7"), VAR_NONE);
  EXPECT_NE(find("@W[7]"), VAR_NONE);
  const long built = VARindex_builds();

  // A subroutine's scope: its own list, used and freed whole.
  VarHandle scope = VAR_NONE;
  for (const char *n : {"@S1", "@S2", "@V7"}) {
    std::string name = n;
    name.push_back('\0');
    VARput_vvalue(VARins_var(&scope, name.data()), "s");
  }
  EXPECT_NE(VARlocate_variable(scope, "@S2"), VAR_NONE);
  VARdlc_vall(scope);
  const long with_scope = built + 1;
  EXPECT_EQ(VARindex_builds(), with_scope);

  for (const char *sub : {"0", "7", "199", "100"}) unlink_element("@W", sub);
  const std::string first = name_of(VAR_TABLE);
  unlink_top(first.c_str());
  unlink_top("@V50");
  EXPECT_EQ(VARindex_builds(), with_scope) << "a freed node threw an index away";

  struct Case {
    std::string name;
    bool there;
  } cases[] = {{"@W[0]", false}, {"@W[7]", false}, {"@W[199]", false}, {"@W[100]", false}, {"@W[1]", true},
               {"@W[198]", true}, {first, false},     {"@V50", false},   {"@V51", true},    {"@V7", true},
               {"@S1", false}};
  for (const Case &c : cases) EXPECT_EQ(find(c.name.c_str()) != VAR_NONE, c.there) << c.name;
  EXPECT_EQ(name_of(VARget_nth_node(find("@W"), 1)), "1");

  // Made again (perhaps in the freed nodes' memory), in order.
  put("@W[7]", "again");
  put(first.c_str(), "again");
  put("@V50", "again");
  for (const char *n : {"@W[7]", "@V50"}) EXPECT_STREQ(VARget_vvalue(find(n)), "again") << n;
  EXPECT_EQ(name_of(VAR_TABLE), first);
  EXPECT_STREQ(VARget_vvalue(VAR_TABLE), "again");
  std::string prev;
  int count = 0;
  for (VarHandle h = VAR_TABLE; VarNode *v = VARget_vlink(h); h = v->next, ++count) {
    EXPECT_LT(strcasecmp(prev.c_str(), v->name), 0) << v->name;
    prev = v->name;
  }
  EXPECT_EQ(count, 201);   // @V0..@V199 and @W
  int elements = 0;
  for (VarHandle e = VARget_vlink(find("@W"))->elements; VarNode *el = VARget_vlink(e); e = el->elements) ++elements;
  EXPECT_EQ(elements, 197);
  EXPECT_EQ(VARindex_builds(), with_scope);

  // The whole array freed drops its index; its elements made again build
  // a new one, and the variables' index stays.
  VARdlc_array("@W");
  put("@W[3]", "x");
  EXPECT_STREQ(VARget_vvalue(find("@W[3]")), "x");
  EXPECT_EQ(VARindex_builds(), with_scope + 1);
}

// Many names, and many alike in their first eight or sixteen characters,
// agree with a plain model of the store however they come and go: made in
// shuffled order (the index's runs split many times), looked up in another
// case, some unlinked and freed, some made again. Variables and elements
// alike.
TEST_F(VarTest, ManyNamesAlikeInTheirStartAgreeWithAModel) {
  auto upper = [](std::string s) {
    for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  auto lower = [](std::string s) {
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // Short names, names alike in their first 8 characters, and in their
  // first 16 (with "@", 19 in all).
  std::vector<std::string> words;
  for (int i = 0; i < 1500; ++i) {
    const int k = (i * 7919) % 1500;
    words.push_back(k % 3 == 0 ? 'N' + std::to_string(k)
                    : k % 3 == 1 ? "LESSON_" + std::to_string(k)
                                 : "LESSON_SCORE_X_" + std::to_string(k % 1000));
  }
  std::map<std::string, VarHandle> vars, elements;   // by name folded to upper case
  for (const std::string &w : words) {
    const std::string name = "@" + w, element = "@ARR[" + w + "]";
    const VarHandle v = ins(name), e = ins(element);
    ASSERT_NE(v, VAR_NONE) << name;
    ASSERT_NE(e, VAR_NONE) << element;
    auto [at, made] = vars.try_emplace(upper(name), v);
    EXPECT_EQ(at->second, v) << name << " made twice";
    auto [eat, emade] = elements.try_emplace(upper(w), e);
    EXPECT_EQ(eat->second, e) << element << " made twice";
    // Lookups between the first inserts: the hash table grows while it
    // holds names.
    if (vars.size() < 300) {
      EXPECT_EQ(find(name.c_str()), v) << name;
    }
  }
  vars.try_emplace("@ARR", find("@ARR"));
  // Nothing here changes a list behind its index: no index is built again.
  const long built = VARindex_builds();

  auto agree = [&](const char *when) {
    SCOPED_TRACE(when);
    std::vector<std::string> listed, model;
    for (VarHandle h = VAR_TABLE; VarNode *v = VARget_vlink(h); h = v->next) listed.push_back(upper(v->name));
    for (const auto &[name, h] : vars) model.push_back(name);
    EXPECT_EQ(listed, model);
    listed.clear();
    model.clear();
    for (VarHandle h = VARget_vlink(find("@ARR"))->elements; VarNode *e = VARget_vlink(h); h = e->elements)
      listed.push_back(upper(e->name));
    for (const auto &[name, h] : elements) model.push_back(name);
    EXPECT_EQ(listed, model);
    for (const std::string &w : words) {
      const auto v = vars.find(upper("@" + w));
      EXPECT_EQ(find(lower("@" + w).c_str()), v == vars.end() ? VAR_NONE : v->second) << w;
      const auto e = elements.find(upper(w));
      EXPECT_EQ(find(("@arr[" + lower(w) + "]").c_str()), e == elements.end() ? VAR_NONE : e->second) << w;
      if (v != vars.end()) {
        EXPECT_EQ(ins("@" + w), v->second) << w;
      }
    }
  };
  agree("made");

  // Every fifth word's variable and element freed, then every other one of
  // those made again.
  std::vector<std::string> freed;
  for (std::size_t i = 0; i < words.size(); i += 5) {
    if (!vars.count(upper("@" + words[i]))) continue;
    unlink_top(("@" + words[i]).c_str());
    unlink_element("@ARR", VARget_vlink(elements[upper(words[i])])->name);
    vars.erase(upper("@" + words[i]));
    elements.erase(upper(words[i]));
    freed.push_back(words[i]);
  }
  agree("freed");
  for (std::size_t i = 0; i < freed.size(); i += 2) {
    vars[upper("@" + freed[i])] = ins("@" + freed[i]);
    elements[upper(freed[i])] = ins("@ARR[" + freed[i] + "]");
  }
  agree("made again");
  EXPECT_EQ(VARindex_builds(), built);
}

// Lookups stay right however the lists change: inserts in any order, from
// outside the store, renamings, deletions.
TEST_F(VarTest, LookupsFollowEveryChangeOfTheLists) {
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("@V" + std::to_string((i * 7919) % 300));
  for (const std::string &n : names) put(n.c_str(), n.c_str());
  for (int i = 0; i < 300; ++i) put(("@W[" + std::to_string((i * 7919) % 300) + "]").c_str(), "w");
  for (const std::string &n : names) EXPECT_STREQ(VARget_vvalue(find(n.c_str())), n.c_str());
  // The list is still in name order, elements in subscript order.
  std::string prev;
  for (VarHandle h = VAR_TABLE; VarNode *v = VARget_vlink(h); h = v->next) {
    EXPECT_LT(strcasecmp(prev.c_str(), v->name), 0) << v->name;
    prev = v->name;
  }
  EXPECT_EQ(name_of(VARlocate_subs(find("@W"), "299")), "299");
  // A subscript longer than any element's name matches none, not its cut.
  EXPECT_EQ(VARlocate_subs(find("@W"), "29900000000000000000000"), VAR_NONE);
  VarHandle long_name = VARins_var_right(VARlocate_subs(find("@W"), "299"), "2990000000000000000");
  EXPECT_EQ(VARlocate_subs(find("@W"), "29900000000000000000000"), VAR_NONE);
  EXPECT_EQ(VARlocate_subs(find("@W"), "2990000000000000000"), long_name);

  // A node linked in from outside, a renaming, a new first node.
  VarHandle v5 = find("@V5");
  VarHandle made = VARins_var_down(v5, "@V50X");
  EXPECT_EQ(find("@v50x"), made);
  VARput_vname(made, "@V50Y");
  EXPECT_EQ(find("@V50X"), VAR_NONE);
  EXPECT_EQ(find("@V50Y"), made);
  EXPECT_EQ(ins("@V50Y"), made);
  VarHandle first = ins("@A");
  EXPECT_EQ(VAR_TABLE, first);
  EXPECT_EQ(find("@V7"), ins("@V7"));

  // Deleted elements are gone; made again, they are new.
  VARdlc_array("@W");
  EXPECT_EQ(VARlocate_subs(find("@W"), "3"), VAR_NONE);
  put("@W[3]", "again");
  EXPECT_STREQ(VARget_vvalue(find("@W[3]")), "again");
  EXPECT_EQ(VARget_nth_node(find("@W"), 2), VAR_NONE);
}

// A list seen from its middle, then a node of that stretch freed: lookups
// from the list's start no longer see it, and what is made after it takes
// its place.
TEST_F(VarTest, LookupsFromTheMiddleThenAFreedNode) {
  for (const char *n : {"@A", "@C", "@E", "@G"}) put(n, n);
  EXPECT_NE(find("@E"), VAR_NONE);
  const VarHandle c = find("@C");
  EXPECT_EQ(VARlocate_variable(c, "@E"), find("@E"));
  unlink_top("@E");
  EXPECT_EQ(find("@E"), VAR_NONE);
  EXPECT_EQ(VARlocate_variable(c, "@E"), VAR_NONE);
  for (const char *n : {"@E", "@F", "@B"}) put(n, "again");
  std::vector<std::string> seen;
  for (VarHandle h = VAR_TABLE; VarNode *v = VARget_vlink(h); h = v->next) seen.push_back(v->name);
  EXPECT_EQ(seen, (std::vector<std::string>{"@A", "@B", "@C", "@E", "@F", "@G"}));
  for (const char *n : {"@E", "@F", "@B"}) EXPECT_STREQ(VARget_vvalue(find(n)), "again") << n;
  EXPECT_EQ(VARlocate_variable(c, "@F"), find("@F"));
}

// Nodes linked by hand, and lookups started from the middle of a list,
// still find the nodes the list holds, and an insert makes no second node.
TEST_F(VarTest, LookupsSeeNodesLinkedByHand) {
  for (const char *n : {"@A", "@C", "@E"}) put(n, n);
  EXPECT_EQ(find("@D"), VAR_NONE);
  const VarHandle c = find("@C");
  EXPECT_EQ(VARlocate_variable(c, "@E"), find("@E"));   // a list seen from @C
  const VarHandle d = VARnew_vnode();
  std::strcpy(VARget_vlink(d)->name, "@D");
  VARget_vlink(d)->next = VARget_vlink(c)->next;
  VARget_vlink(c)->next = d;
  EXPECT_EQ(find("@d"), d);
  EXPECT_EQ(ins("@D"), d);
  put("@DD", "x");   // after @D, in the whole list only
  EXPECT_EQ(VARlocate_variable(c, "@DD"), find("@DD"));
  std::vector<std::string> seen;
  for (VarHandle h = VAR_TABLE; VarNode *v = VARget_vlink(h); h = v->next) seen.push_back(v->name);
  EXPECT_EQ(seen, (std::vector<std::string>{"@A", "@C", "@D", "@DD", "@E"}));

  // A node linked by hand and then made, with no lookup between: the insert
  // finds it rather than making a second one. A variable, and an element.
  const VarHandle b = VARnew_vnode();
  std::strcpy(VARget_vlink(b)->name, "@B");
  VARget_vlink(b)->next = VARget_vlink(find("@A"))->next;
  VARget_vlink(find("@A"))->next = b;
  EXPECT_EQ(ins("@b"), b);
  for (const char *n : {"@W[1]", "@W[3]"}) put(n, "w");
  const VarHandle w2 = VARnew_vnode();
  std::strcpy(VARget_vlink(w2)->name, "2");
  VarNode *w1 = VARget_vlink(find("@W[1]"));
  VARget_vlink(w2)->elements = w1->elements;
  w1->elements = w2;
  EXPECT_EQ(ins("@W[2]"), w2);
  seen.clear();
  for (VarHandle h = VAR_TABLE; VarNode *v = VARget_vlink(h); h = v->next) seen.push_back(v->name);
  EXPECT_EQ(seen, (std::vector<std::string>{"@A", "@B", "@C", "@D", "@DD", "@E", "@W"}));
  EXPECT_EQ(VARget_nth_node(find("@W"), 3), find("@W[3]"));
}

// A node linked in where it does not sort (after a node that sorts after
// it) and later freed leaves the list's index, which cannot find it by
// halves: kept there, it would be written to when the index goes (the
// address checker of the sanitizer build reports it), and names made after
// it could take its place.
TEST_F(VarTest, ANodeLinkedOutOfOrderLeavesTheIndexWhenFreed) {
  for (const char *n : {"@A", "@C", "@E"}) put(n, n);
  const VarHandle b = VARins_var_down(find("@E"), "@B");   // @A @C @E @B
  ASSERT_NE(b, VAR_NONE);
  EXPECT_NE(find("@C"), VAR_NONE);   // the list's index is made
  unlink_top("@B");
  EXPECT_EQ(find("@B"), VAR_NONE);
  for (int i = 0; i < 8; ++i) put(("@Z" + std::to_string(i)).c_str(), "new");
  EXPECT_EQ(find("@B"), VAR_NONE);
  std::vector<std::string> seen;
  for (VarHandle h = VAR_TABLE; VarNode *v = VARget_vlink(h); h = v->next) seen.push_back(v->name);
  EXPECT_EQ(seen, (std::vector<std::string>{"@A", "@C", "@E", "@Z0", "@Z1", "@Z2", "@Z3", "@Z4", "@Z5", "@Z6", "@Z7"}));
}

TEST_F(VarTest, Subscripts) {
  put("@B[2]", "x");
  VarHandle ax = ins("@A[@B[2]]");
  EXPECT_EQ(name_of(ax), "x");
  EXPECT_EQ(ins("@a[X]"), ax);
  EXPECT_EQ(find("@A[@B[2]]"), ax);

  // A missing index variable is created without value: the element "" of A.
  VarHandle empty = ins("@A[@I]");
  EXPECT_EQ(name_of(empty), "");
  EXPECT_NE(find("@I"), VAR_NONE);
  EXPECT_EQ(VARget_vlink(find("@I"))->value, nullptr);

  EXPECT_EQ(ins("@A[1][2]"), ins("@A[1]"));   // only the first group counts
  EXPECT_EQ(ins("@A[]"), find("@A"));         // malformed groups name the variable
  EXPECT_EQ(ins("@A]"), find("@A"));

  put("@K", "abcdefghijklmnopqrstuvwxy");
  EXPECT_EQ(name_of(ins("@A[@K]")), "abcdefghijklmnopqrs");
  VARset_sys_var(SV_SELECTION, "pick");
  EXPECT_EQ(name_of(ins("@A[@_SELECTION]")), "pick");

  put("@C[1]", "k");
  put("@D[k]", "m");
  EXPECT_EQ(name_of(ins("@A[@D[@C[1]]]")), "m");

  // Looking up creates nothing.
  EXPECT_EQ(find("@Q[1]"), VAR_NONE);
  EXPECT_EQ(find("@Q"), VAR_NONE);
  EXPECT_EQ(find("@A[@NOPE]"), VAR_NONE);
  EXPECT_EQ(find("@NOPE"), VAR_NONE);
  EXPECT_EQ(find("@A[zzz]"), VAR_NONE);
  EXPECT_EQ(find("A"), VAR_NONE);   // used as given: no "@" is added
}

TEST_F(VarTest, Arrays) {
  for (const char *e : {"@L[2]", "@L[10]", "@L[1]"}) put(e, e);
  put("@L", "own");
  VarHandle l = find("@L");

  EXPECT_EQ(VARlocate_array_variable("L", 0), find("@L[1]"));
  EXPECT_EQ(VARlocate_array_variable("@L[9]", 1), find("@L[2]"));
  EXPECT_EQ(VARlocate_array_variable("L", 4), VAR_NONE);
  VarHandle five = VARmake_array_variable("L", 4);
  EXPECT_EQ(name_of(five), "5");

  EXPECT_EQ(VARlocate_subs(l, nullptr), find("@L[1]"));
  EXPECT_EQ(VARget_nth_node(l, 3), find("@L[2]"));   // 1, 10, 2, 5
  EXPECT_EQ(VARget_nth_node(l, 4), five);
  EXPECT_EQ(VARget_nth_node(l, 5), VAR_NONE);
  EXPECT_STREQ(VARfix_array_name("L[3]"), "@L");

  // Deleting an array keeps the variable and its own value, whatever
  // subscript the caller wrote.
  EXPECT_EQ(VARdlc_array("@L[2]"), l);
  EXPECT_EQ(VARget_vlink(l)->elements, VAR_NONE);
  EXPECT_STREQ(VARget_vvalue(l), "own");
  EXPECT_EQ(VARdlc_array("@_SELECTION"), VAR_SYS_BASE + SV_SELECTION);
  EXPECT_GE(VARdlc_array("fresh"), 0x10000u);
  EXPECT_NE(find("@fresh"), VAR_NONE);
}

TEST_F(VarTest, TranslateVariable) {
  put("@T", "hello world");
  char buf[6];
  EXPECT_EQ(VARTranslateVariable(buf, "T", sizeof buf), 1);
  EXPECT_STREQ(buf, "hello");
  EXPECT_EQ(VARTranslateVariable(buf, "@MISSING", sizeof buf), 1);
  EXPECT_STREQ(buf, "");
  EXPECT_NE(find("@MISSING"), VAR_NONE);
  EXPECT_EQ(VARTranslateVariable(buf, "   ", sizeof buf), 0);

  char *copy = VARMallocTranslateVariable("@t");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "hello world");
  std::free(copy);
  EXPECT_EQ(VARMallocTranslateVariable(""), nullptr);
}

// The path file is read again as a variable file at start-up; its path keys
// set the variables without feeding the directories back to the path table
// (which takes a key's first occurrence, while the reader takes every one).
TEST_F(VarTest, BuildSysvarReadsThePathFileAsVariables) {
  testkit::TempDir dir;
  std::string first = dir.file("first"), second = dir.file("second"), pics = dir.file("pics");
  testkit::write_file(dir.file("start.pth"),
                      "Path file of the start-up test.\n"
                      "@_TEXT_PATH\n" + first + "\n"
                      "@_GRAPHIC_PATH\n" + pics + "\n"
                      "@GREETING\nhello\n"
                      "@_TEXT_PATH\n" + second + "\n");
  std::string saved = testkit::env("BRV_PATHFILE");
  setenv("BRV_PATHFILE", dir.file("start.pth").c_str(), 1);
  cvResetPathTable();

  VARbuild_sysvar();
  EXPECT_EQ(VAR_loading, 0);
  EXPECT_EQ(VARget_vvalue(VAR_SYS_BASE + SV_TEXT_PATH), second + "/");
  EXPECT_EQ(VARget_vvalue(VAR_SYS_BASE + SV_GRAPHIC_PATH), pics + "/");
  EXPECT_STREQ(VARget_vvalue(find("@GREETING")), "hello");
  std::string text_dir = cv_var_get(PK_TEXT) ? cv_var_get(PK_TEXT) : "";
  EXPECT_EQ(text_dir.rfind(first, 0), 0u) << text_dir;

  VARbuild_sysvar();   // all rows start again empty, released
  for (const SysVarRow &r : sv) {
    EXPECT_EQ(r.current, nullptr) << r.name;
    EXPECT_GE(r.capacity, 80u) << r.name;
  }
  EXPECT_STREQ(VARget_vvalue(VAR_SYS_BASE + SV_TIMEOUT), "");

  setenv("BRV_PATHFILE", saved.c_str(), 1);
  cvResetPathTable();
}

}  // namespace
