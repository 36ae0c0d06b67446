// Variable data texts: load, remove and save against a small variable store
// installed through the variable-access table, and the limits of the form.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib/cvu.h"
#include "smo/smovalid.h"
#include "smo/vardata.h"

namespace {

// Names ignore case, as the run time's store does; a name is kept in the
// case it was first set with. Elements are "@t[1]".
struct Store {
  // Two spellings of one name share a slot here, because the key is lowered: setting "@a" and then
  // "@A" leaves one variable, spelled "@a", holding the later value.
  std::map<std::string, std::pair<std::string, std::string>> vars;   // lowered -> (name, value)
  // Names are recorded exactly as passed in, and nothing is merged. This lets a test check
  // spelling, order and repeated sets that the map above would hide.
  std::vector<std::pair<std::string, std::string>> sets;             // every set, in order
} store;

std::string low(std::string s) {
  // tolower is undefined for negative arguments other than EOF, so the character goes through
  // unsigned char before the call.
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The whole text is looked up as one name. An unknown name gives an empty string, and the result
// is cut to fit size. The return value is measured on the name, not on the value: its length plus
// one.
int s_translate(const char *text, int, char *dest, int size) {
  auto it = store.vars.find(low(text));
  std::string v = it == store.vars.end() ? "" : it->second.second;
  std::snprintf(dest, static_cast<std::size_t>(size), "%s", v.c_str());
  return static_cast<int>(std::strlen(text)) + 1;
}
int s_set(const char *name, const char *value) {
  store.sets.emplace_back(name, value);
  auto &slot = store.vars[low(name)];
  // A new slot starts with an empty name, so only the first set fills it in; later sets change
  // just the value.
  if (slot.first.empty()) slot.first = name;
  slot.second = value;
  return 1;
}
// Returns the element names one after another, each ended by a NUL, with the extra zeroed byte
// from calloc closing the list: "@t[1]\0@t[2]\0\0". No pointer is kept here, so the block belongs
// to the caller. An array without elements gives null.
char *s_array_names(const char *name) {
  std::string block;
  // The bracket is part of the prefix, so asking for "@t" does not also match "@tx[1]".
  const std::string prefix = low(name) + "[";
  for (const auto &[key, nv] : store.vars)
    if (key.compare(0, prefix.size(), prefix) == 0) block += nv.first + '\0';
  if (block.empty()) return nullptr;
  char *p = static_cast<char *>(std::calloc(block.size() + 1, 1));
  std::memcpy(p, block.data(), block.size());
  return p;
}
// The callback gets the array name, the subscript without brackets and the value; a null subscript
// marks the variable's own value. A zero return ends the walk at once.
void s_all(CvuEnumProc callback) {
  // Elements first, then the variable's own value, as the store walks them.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> elements;
  std::vector<std::pair<std::string, std::string>> own;
  for (const auto &[key, nv] : store.vars) {
    // For "@t[12]" the bracket is at 2 and the size is 6, so the subscript starts at 3 and has 6 -
    // 2 - 2 = 2 characters: "12".
    const auto open = nv.first.find('[');
    if (open == std::string::npos)
      own.push_back(nv);
    else
      elements[low(nv.first.substr(0, open))].emplace_back(
          nv.first.substr(open + 1, nv.first.size() - open - 2), nv.second);
  }
  // The walk is driven by plain variables, so elements are reported only when the array itself has
  // been set too. A test that wants "@t[1]" enumerated must also set "@t".
  for (const auto &[name, value] : own) {
    for (const auto &[sub, v] : elements[low(name)])
      if (!callback(name.c_str(), sub.c_str(), v.c_str())) return;
    if (!callback(name.c_str(), nullptr, value.c_str())) return;
  }
}

std::vector<int> reported;
void record(int id, const MsgArg *, int) { reported.push_back(id); }

class VarData : public ::testing::Test {
 protected:
  // The store and the list of reports are globals shared by the tests, so both are emptied before
  // each one. The callbacks not assigned here stay null.
  void SetUp() override {
    store = Store{};
    reported.clear();
    SMOsetMessageRecorder(record);
    CvuCallbacks t{};
    t.translate = s_translate;
    t.set = s_set;
    t.get_array_names = s_array_names;
    t.get_all_names = s_all;
    cvuInit(&t);
  }
  void TearDown() override {
    cvuShutdown();
    SMOsetMessageRecorder(nullptr);
  }
};

// The tests never free a text they pass in, only the one that comes back, so an input must be a
// malloc block of its own and not a literal.
char *heap(const std::string &s) { return strdup(s.c_str()); }
// Frees the text after copying it. A null result becomes "(none)", which keeps "no text" apart
// from an empty one.
std::string take(char *p) {
  std::string s = p ? p : "(none)";
  std::free(p);
  return s;
}
using Sets = std::vector<std::pair<std::string, std::string>>;

// A line end inside the value becomes a backslash and "n", and a backslash is doubled. Without the
// doubling, a value that really holds a backslash and "n" would come back as a line end.
TEST(VarDataCoding, EncodeAndDecodeFollowTheLineRules) {
  const struct {
    const char *value, *encoded;
  } cases[] = {
      {"plain", "plain"},
      {"a\r\nb", "a\\nb"},
      {"a\nb", "a\\nb"},
      {"a\\b", "a\\\\b"},
      {"a\\nb", "a\\\\nb"},
      {"end\r\n", "end\r\n"},      // a line end at the very end stays
      {"end\n", "end\n"},
      {"cr\ronly", "cr\ronly"},
      {"", ""},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SmoVr_EncodeValue(c.value), c.encoded) << c.value;
  }
  // The ten characters cover each path: the escaped line end becomes CR LF, the doubled backslash
  // becomes one, and both the unknown escape before "x" and the lone backslash at the end are kept
  // as they are.
  EXPECT_EQ(SmoVr_DecodeValue("a\\nb\\\\c\\x\\", 10), "a\r\nb\\c\\x\\");
}

TEST_F(VarData, LoadTakesTheEntriesEachActionNames) {
  // The name in "junk @a" starts in mid-line and still counts, "between" is passed over, and
  // "@last" has no line end after it, so it is no entry.
  const std::string text = "junk @a\r\n1\r\nbetween\r\n@A\r\n2\r\n@t[1]\r\nx\r\n@t[2]\nY\n@T[3]\r\nz\r\n@t\r\nown\r\n@last";
  // Loading one variable ignores case, so "@T" finds "@t". Loading an array compares case: "@t"
  // takes elements 1 and 2 but not "@T[3]", and "@T" takes only that one.
  const struct {
    int id;
    const char *name;
    Sets sets;
  } cases[] = {
      {VA_LOAD_ONE, "@a", {{"@a", "1"}, {"@A", "2"}}},
      {VA_LOAD_ONE, "@T", {{"@t", "own"}}},
      {VA_LOAD_ARRAY, "@t", {{"@t[1]", "x"}, {"@t[2]", "Y"}}},
      {VA_LOAD_ARRAY, "@T", {{"@T[3]", "z"}}},
      {VA_LOAD_ALL, nullptr,
       {{"@a", "1"}, {"@A", "2"}, {"@t[1]", "x"}, {"@t[2]", "Y"}, {"@T[3]", "z"}, {"@t", "own"}}},
      {VA_LOAD_ONE, "", {}},
      {VA_LOAD_ARRAY, nullptr, {}},
      {VA_SAVE_ONE, "@a", {}},
  };
  for (const auto &c : cases) {
    store = Store{};
    const SmoVarRequest r{c.name};
    SmoVr_LoadVariableData(&r, c.id, text.c_str());
    EXPECT_EQ(store.sets, c.sets) << c.id << " " << (c.name ? c.name : "(none)");
  }
  // The second of two entries of one name wins.
  store = Store{};
  const SmoVarRequest a{"@A"};
  SmoVr_LoadVariableData(&a, VA_LOAD_ONE, text.c_str());
  EXPECT_EQ(store.vars["@a"].second, "2");
}

TEST_F(VarData, BareLineFeedsLoadLikeCarriageReturnLineFeed) {
  const SmoVarRequest r{nullptr};
  SmoVr_LoadVariableData(&r, VA_LOAD_ALL, "@a\n1\n@b\nline\\nnext\n");
  // This copy must be taken before the store is reset for the second run.
  Sets lf = store.sets;
  store = Store{};
  SmoVr_LoadVariableData(&r, VA_LOAD_ALL, "@a\r\n1\r\n@b\r\nline\\nnext\r\n");
  EXPECT_EQ(store.sets, lf);
  EXPECT_EQ(lf, (Sets{{"@a", "1"}, {"@b", "line\r\nnext"}}));
}

TEST_F(VarData, RemoveKeepsWhatTheActionDoesNotName) {
  // The text is rebuilt from the entries that stay, so "head" and "@last" disappear even when
  // "@nothere" matches nothing. Removing an array ignores case, unlike loading one, and takes
  // "@T[3]" and "@t x[1]" as well. A null name or an action that is no removal returns the text
  // untouched.
  const std::string text = "head\r\n@a\r\n1\r\n@t[1]\r\nx\r\n@T[3]\r\nz\r\n@t\r\nown\r\n@t x[1]\r\nq\r\n@last";
  const struct {
    int id;
    const char *name;
    const char *left;
  } cases[] = {
      {VA_REMOVE_ONE, "@A", "@t[1]\r\nx\r\n@T[3]\r\nz\r\n@t\r\nown\r\n@t x[1]\r\nq\r\n"},
      {VA_REMOVE_ARRAY, "@t", "@a\r\n1\r\n@t\r\nown\r\n"},
      {VA_REMOVE_ONE, "@nothere", "@a\r\n1\r\n@t[1]\r\nx\r\n@T[3]\r\nz\r\n@t\r\nown\r\n@t x[1]\r\nq\r\n"},
      {VA_REMOVE_ALL, nullptr, "(none)"},
      {VA_REMOVE_ONE, nullptr, text.c_str()},
      {VA_LOAD_ALL, "@a", text.c_str()},
  };
  for (const auto &c : cases) {
    const SmoVarRequest r{c.name};
    EXPECT_EQ(take(SmoVr_ClearVariableData(&r, c.id, heap(text))), c.left) << c.id;
  }
  // Taking out the last entry gives null, not an empty string.
  const SmoVarRequest only{"@a"};
  EXPECT_EQ(take(SmoVr_ClearVariableData(&only, VA_REMOVE_ONE, heap("@a\r\n1\r\n"))), "(none)");
}

TEST_F(VarData, SaveReplacesInPlaceOrAppendsAfterALineEnd) {
  s_set("@a", "new");
  s_set("@b", "two\nlines");
  // The first case replaces both entries of the name, keeps the spelling each has in the text and
  // leaves "y" and "z" alone. When appending, a final bare line feed or a missing line end is
  // first turned into CR LF, so the new name starts on its own line.
  const struct {
    const char *name;
    const char *before, *after;
  } cases[] = {
      {"@A", "x @a\r\nold\r\ny\r\n@b\r\n2\r\n@A\r\nold2\r\nz", "x @a\r\nnew\r\ny\r\n@b\r\n2\r\n@A\r\nnew\r\nz"},
      {"@b", "@a\r\n1\r\n", "@a\r\n1\r\n@b\r\ntwo\\nlines\r\n"},
      {"@b", "@a\r\n1\n", "@a\r\n1\r\n@b\r\ntwo\\nlines\r\n"},
      {"@b", "@a\r\n1", "@a\r\n1\r\n@b\r\ntwo\\nlines\r\n"},
      {"@b", nullptr, "@b\r\ntwo\\nlines\r\n"},
      {"@gone", "", "@gone\r\n\r\n"},   // a variable that cannot be read is saved empty
  };
  for (const auto &c : cases) {
    const SmoVarRequest r{c.name};
    EXPECT_EQ(take(SmoVr_SaveVariableData(&r, VA_SAVE_ONE, c.before ? heap(c.before) : nullptr)), c.after)
        << c.name;
  }
  EXPECT_TRUE(reported.empty());
}

TEST_F(VarData, SaveArrayAndSaveAllWriteElementsBeforeTheArrayItself) {
  s_set("@t", "own");
  s_set("@t[1]", "x");
  s_set("@t[2]", "y\\n");
  s_set("@u", "u");
  // Element 2 is replaced where it stands and element 1 is appended after it. The array's own
  // value is not written by this action.
  const SmoVarRequest t{"@t"};
  EXPECT_EQ(take(SmoVr_SaveVariableData(&t, VA_SAVE_ARRAY, heap("@t[2]\r\nold\r\n"))),
            "@t[2]\r\ny\\\\n\r\n@t[1]\r\nx\r\n");
  const SmoVarRequest none{nullptr};
  EXPECT_EQ(take(SmoVr_SaveVariableData(&none, VA_SAVE_ALL, nullptr)),
            "@t[1]\r\nx\r\n@t[2]\r\ny\\\\n\r\n@t\r\nown\r\n@u\r\nu\r\n");
  // And back: the backslash and "n" of a value survive.
  store = Store{};
  char *text = SmoVr_SaveVariableData(&none, VA_SAVE_ALL, nullptr);
  EXPECT_EQ(text, nullptr);   // nothing to save, no text
}

TEST_F(VarData, AValueWithLineEndsSurvivesSaveAndLoadExceptAFinalOne) {
  // The encoder leaves a final line end as it is, so "final\n" is written with a real line feed,
  // and loading ends the value there. Inner line ends are escaped and come back as CR LF.
  const struct {
    const char *value, *back;
  } cases[] = {
      {"one\ntwo", "one\r\ntwo"},
      {"keep \\n this", "keep \\n this"},
      {"final\n", "final"},
  };
  for (const auto &c : cases) {
    store = Store{};
    s_set("@v", c.value);
    const SmoVarRequest r{"@v"};
    char *text = SmoVr_SaveVariableData(&r, VA_SAVE_ONE, nullptr);
    // The store is emptied so that the value checked below can only have come from the text.
    store = Store{};
    SmoVr_LoadVariableData(&r, VA_LOAD_ONE, text);
    std::free(text);
    EXPECT_EQ(store.vars["@v"].second, c.back) << c.value;
  }
}

TEST_F(VarData, ASavePastALimitKeepsTheTextAndReportsIt) {
  s_set("@big", std::string(SMO_VARVALUE_MAX + 1, 'v').c_str());
  s_set("@fits", std::string(SMO_VARVALUE_MAX, 'v').c_str());
  s_set("@slashes", std::string(1000, '\\').c_str());   // 2,000 characters once encoded
  // The "@" counts towards the name limit, so this name is one character too long.
  s_set(("@" + std::string(SMO_VARNAME_MAX, 'n')).c_str(), "long name");
  const std::string before = "@a\r\n1\r\n";
  // The value limit applies to the encoded form, which is why 1,000 backslashes are refused.
  // Saving all is refused as a whole because "@big" is among the variables; no partial text comes
  // back.
  const struct {
    std::string name;
    int id;
    bool refused;
  } cases[] = {
      {"@big", VA_SAVE_ONE, true},
      {"@slashes", VA_SAVE_ONE, true},
      {"@fits", VA_SAVE_ONE, false},
      {"@" + std::string(SMO_VARNAME_MAX, 'n'), VA_SAVE_ONE, true},
      {"", VA_SAVE_ALL, true},
  };
  for (const auto &c : cases) {
    reported.clear();
    const SmoVarRequest r{c.name.c_str()};
    const std::string after = take(SmoVr_SaveVariableData(&r, c.id, heap(before)));
    EXPECT_EQ(after == before, c.refused) << c.name;
    EXPECT_EQ(reported, c.refused ? std::vector<int>{SMO_MSG_VARDATA_LIMIT} : std::vector<int>{}) << c.name;
  }
  // The whole text: 33 entries of 1,999 characters pass 65,535.
  store = Store{};
  std::string text;
  const std::string value(SMO_VARVALUE_MAX, 'w');
  for (int i = 0; i < 40; ++i) {
    const std::string name = "@w" + std::to_string(i);
    s_set(name.c_str(), value.c_str());
    const SmoVarRequest r{name.c_str()};
    reported.clear();
    // A refused save hands back the text it was given, so after the break text still holds the
    // last accepted state.
    text = take(SmoVr_SaveVariableData(&r, VA_SAVE_ONE, heap(text)));
    ASSERT_LE(text.size(), SMO_VARTEXT_MAX);
    if (!reported.empty()) break;
  }
  EXPECT_EQ(reported, std::vector<int>{SMO_MSG_VARDATA_LIMIT});
  // An entry takes 2,006 characters, or 2,007 with a two-digit number. After 32 entries the text
  // has 64,214, and one more would make 66,221, so the loop stops within one entry of the limit.
  EXPECT_GT(text.size(), SMO_VARTEXT_MAX - 2100);
}

TEST_F(VarData, LoadingPassesOverEntriesBeyondTheLimitsAndStopsAtTheEnd) {
  const std::string long_name = "@" + std::string(SMO_VARNAME_MAX, 'n');
  const std::string text = "@a\r\n" + std::string(SMO_VARVALUE_MAX + 1, 'v') + "\r\n" + long_name + "\r\nx\r\n@b\r\n" +
                           std::string(SMO_VARVALUE_MAX, 'b') + "\r\n@c\r";
  const SmoVarRequest r{nullptr};
  // The text ends on a name's CR: its value is empty, and nothing past the
  // end is read (the sanitizer build watches the exact-sized copy).
  std::vector<char> exact(text.begin(), text.end());
  exact.push_back('\0');
  SmoVr_LoadVariableData(&r, VA_LOAD_ALL, exact.data());
  // Of four entries, the one with the long value and the one with the long name are skipped
  // without stopping the load; "@b", exactly at the value limit, is taken.
  ASSERT_EQ(store.sets.size(), 2u);
  EXPECT_EQ(store.sets[0].first, "@b");
  EXPECT_EQ(store.sets[1], (std::pair<std::string, std::string>{"@c", ""}));
  // A name whose CR ends the text: its value is empty.
  store = Store{};
  SmoVr_LoadVariableData(&r, VA_LOAD_ALL, "@c\r");
  EXPECT_EQ(store.sets, (Sets{{"@c", ""}}));
}

TEST_F(VarData, SaveAllOfManyVariablesRoundTrips) {
  // Within the text limit: 5,000 short entries.
  for (int i = 0; i < 5000; ++i) s_set(("@v" + std::to_string(i)).c_str(), "x");
  const SmoVarRequest r{nullptr};
  // An entry is 7 characters plus its digits, so the 5,000 need 35,000 + 18,890 = 53,890
  // characters, below the limit.
  char *text = SmoVr_SaveVariableData(&r, VA_SAVE_ALL, nullptr);
  text = SmoVr_SaveVariableData(&r, VA_SAVE_ALL, text);   // every entry replaced in place
  store = Store{};
  SmoVr_LoadVariableData(&r, VA_LOAD_ALL, text);
  std::free(text);
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(store.vars.size(), 5000u);
  // The map would hide duplicates, but the list of sets would not: had the second save appended
  // instead of replacing, more than 5,000 sets would show up here.
  EXPECT_EQ(store.sets.size(), 5000u);
}

}  // namespace
