// Help module files: the header rules, directives and bodies of the topic
// index, requests, finding a topic (through includes into other modules),
// what a topic lists, and browsing level by level.
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "lib/help.h"

namespace {

std::string names(const std::vector<HelpTopic> &topics) {
  std::string out;
  for (const HelpTopic &t : topics) out += std::to_string(t.level + 1) + t.name + ";";
  return out;
}

TEST(HelpIndex, Headers) {
  struct Case {
    const char *text, *topics;
  } cases[] = {
      {"1 top\nbody\n", "1top;"},
      {"# comment\n\n  \t\n1 Top more words\nbody\n", "1top;"},
      {"1\ttop\n\n2 sub\n\n3 deeper\n", "1top;2sub;3deeper;"},
      // The number must be below 10 and followed by a blank or a tab.
      {"1 top\n\n10 name\n\n1name\n", "1top;"},
      {"1 top\n\n9 nine\n\n0 zero\n", "1top;9nine;"},
      // A header only after an empty line: this one is body text.
      {"1 top\nbody\n2 sub\n", "1top;"},
      {"text before\n\n1 top\n", "1top;"},
      {"", ""},
  };
  for (const Case &c : cases) {
    std::vector<HelpTopic> topics;
    EXPECT_EQ(help_build_index(c.text, 0, topics, nullptr), 0) << c.text;
    EXPECT_EQ(names(topics), c.topics) << c.text;
  }
}

TEST(HelpIndex, DirectivesAndBodies) {
  std::vector<HelpTopic> topics;
  testing::internal::CaptureStdout();
  ASSERT_EQ(help_build_index("1 top\n=title  The Top  \n=include Other Part\n=keyword x y\n=bogus z\n\n\n"
                             "first line\n\nsecond paragraph\n\n2 sub\nsub body\n",
                             3, topics, nullptr),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "invalid '=':bogus\n");
  ASSERT_EQ(topics.size(), 2u);
  EXPECT_EQ(topics[0].module, 3);
  EXPECT_EQ(topics[0].title, "The Top");
  EXPECT_EQ(topics[0].includes, (std::vector<HelpRequest>{{"other", "part"}}));
  EXPECT_EQ(topics[0].body, "first line\n\nsecond paragraph");
  EXPECT_EQ(topics[1].title, "sub");
  EXPECT_EQ(topics[1].body, "sub body");

  const struct {
    std::string text;
    int message;
  } bad[] = {
      {"1 \n", 60055},                  // a header without a name
      {"1 top\n=\n", 60055},            // a directive without a word
      {"1 top\n=title x", 60055},       // a directive without a line end
      {"1 top\n" + [] {
         std::string s;
         for (int i = 0; i <= HELP_MAX_INCLUDES; ++i) s += "=include m" + std::to_string(i) + "\n";
         return s;
       }(),
       60054},
  };
  for (const auto &b : bad) {
    int line = 0;
    EXPECT_EQ(help_build_index(b.text, 0, topics, &line), b.message) << b.text;
    EXPECT_GT(line, 0);
  }
}

TEST(HelpRequestWords, Split) {
  bool more = true;
  EXPECT_EQ(help_split_request("  Overview\tSub  ", &more), (HelpRequest{"overview", "sub"}));
  EXPECT_FALSE(more);
  HelpRequest r = help_split_request("a b c d e f g h i j k", &more);
  EXPECT_EQ(r.size(), 10u);
  EXPECT_TRUE(more);
  EXPECT_TRUE(help_split_request("", &more).empty());
}

struct Files {
  std::map<std::string, std::string> files;
  std::vector<std::string> read;
  HelpLibrary::Reader reader() {
    return [this](const std::string &m, std::string &text) {
      read.push_back(m);
      auto it = files.find(m);
      if (it == files.end()) return false;
      text = it->second;
      return true;
    };
  }
};

std::string titles(const std::vector<const HelpTopic *> &v) {
  std::string out;
  for (const HelpTopic *t : v) out += t->title + ";";
  return out;
}

TEST(HelpLibraryFind, TopicsIncludesAndRelated) {
  Files f;
  f.files["overview"] =
      "1 overview\n=title Overview\n=include colours red\n=include colours nothing\n\n"
      "2 first\n=title First\n\n3 detail\n\n2 second\n=include other\n\n"
      "1 overview\n\n3 orphan\n";
  f.files["colours"] = "1 colours\n\n2 red\n=title Red\nred body\n";
  f.files["other"] = "1 other\n=title Other\n";
  HelpLibrary lib(f.reader());
  const HelpTopic *top = lib.find({"overview"});
  ASSERT_NE(top, nullptr);
  std::vector<const HelpTopic *> rel;
  int message = -1;
  ASSERT_TRUE(lib.related(top, rel, &message));
  EXPECT_EQ(message, 0);
  // Includes that exist first, then the direct sub-topics.
  EXPECT_EQ(titles(rel), "Red;First;second;");
  ASSERT_NE(lib.find({"overview", "first", "detail"}), nullptr);
  EXPECT_EQ(lib.find({"overview", "detail"}), nullptr);
  EXPECT_EQ(lib.find({"overview", "orphan"}), nullptr);
  EXPECT_EQ(lib.find({"overview", "first", "second"}), nullptr);
  EXPECT_EQ(lib.find({"nomodule"}), nullptr);
  // One word left after a match: an include of that word leads to its
  // module, which is searched with the same request.
  f.files["a"] = "1 a\n=include b x\n";
  f.files["b"] = "1 a\n\n2 x\n=title Found in b\n";
  const HelpTopic *x = lib.find({"a", "x"});
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->title, "Found in b");
  // Includes that lead in a circle end.
  f.files["c"] = "1 c\n=include d y\n";
  f.files["d"] = "1 c\n=include c y\n";
  EXPECT_EQ(lib.find({"c", "y"}), nullptr);
  // A module that cannot be read fails the list.
  f.files["e"] = "1 e\n=include missing\n";
  ASSERT_NE(lib.find({"e"}), nullptr);
  EXPECT_FALSE(lib.related(lib.find({"e"}), rel, &message));
}

TEST(HelpLibraryFind, TooManyRelated) {
  Files f;
  std::string text = "1 big\n";
  for (int i = 0; i <= HELP_MAX_RELATED; ++i) text += "\n2 s" + std::to_string(i) + "\n";
  f.files["big"] = text;
  HelpLibrary lib(f.reader());
  std::vector<const HelpTopic *> rel;
  int message = 0;
  EXPECT_FALSE(lib.related(lib.find({"big"}), rel, &message));
  EXPECT_EQ(message, 60054);
}

// A reader of the viewer by script: each wait asks `next` for the step to
// take; every level shown and the stack address of every wait are kept.
struct ScriptView : HelpView {
  std::function<HelpStep(int level, const HelpTopic &topic, std::size_t listed)> next;
  std::string shown;   // "<level>:<title>;" per level shown, while `keep` is set
  bool keep = true;
  int level = -1, shows = 0, closes = 0;
  std::uintptr_t low = UINTPTR_MAX, high = 0;
  const HelpTopic *topic = nullptr;
  std::size_t listed = 0;

  void show(const HelpTopic &t, const std::vector<const HelpTopic *> &rel, int lv) override {
    level = lv;
    topic = &t;
    listed = rel.size();
    ++shows;
    if (keep) shown += std::to_string(lv) + ":" + t.title + ";";
  }
  HelpStep wait() override {
    const auto at = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    low = std::min(low, at);
    high = std::max(high, at);
    return next(level, *topic, listed);
  }
  void close() override {
    ++closes;
    level = -1;
  }
};

HelpStep chosen(int position) { return {HELP_CHOSEN, position}; }
HelpStep back() { return {HELP_GO_BACK, 0}; }
HelpStep leave() { return {HELP_EXIT, 0}; }

TEST(HelpBrowse, GoBackReturnsLevelByLevelAndExitClosesAll) {
  Files f;
  f.files["overview"] =
      "1 overview\n=title Overview\n=include colours red\n\n2 first\n=title First\n\n3 detail\n=title Detail\n\n"
      "2 second\n=title Second\n";
  f.files["colours"] = "1 colours\n\n2 red\n=title Red\n";
  struct Case {
    const char *name;
    std::vector<HelpStep> steps;
    const char *shown;
    int closes;
  } cases[] = {
      {"down, back, back, exit", {chosen(2), chosen(1), back(), back(), leave()},
       "0:Overview;1:First;2:Detail;1:First;0:Overview;", 1},
      {"exit from deep closes every level", {chosen(1), leave()}, "0:Overview;1:Red;", 1},
      {"back from the first level leaves", {chosen(3), back(), back()}, "0:Overview;1:Second;0:Overview;", 1},
      // A row that is not there (a list that changed under the pointer)
      // shows the same level again.
      {"no such row", {chosen(9), chosen(0), leave()}, "0:Overview;0:Overview;0:Overview;", 1},
  };
  for (const Case &c : cases) {
    HelpLibrary lib(f.reader());
    ScriptView view;
    std::size_t i = 0;
    view.next = [&](int, const HelpTopic &, std::size_t) { return i < c.steps.size() ? c.steps[i++] : leave(); };
    help_browse(lib, lib.find({"overview"}), view);
    EXPECT_EQ(view.shown, c.shown) << c.name;
    EXPECT_EQ(i, c.steps.size()) << c.name;
    EXPECT_EQ(view.closes, c.closes) << c.name;
    EXPECT_EQ(view.level, -1) << c.name;
  }
}

// A topic whose list cannot be made (a module it names is missing) ends
// the viewer when it is chosen, as Exit does.
TEST(HelpBrowse, AChosenTopicThatCannotBeShownClosesTheViewer) {
  Files f;
  f.files["a"] = "1 a\n=title A\n=include b\n";
  f.files["b"] = "1 b\n=title B\n=include missing\n";
  HelpLibrary lib(f.reader());
  ScriptView view;
  int waits = 0;
  view.next = [&](int, const HelpTopic &, std::size_t) {
    ++waits;
    return chosen(1);
  };
  testing::internal::CaptureStdout();
  help_browse(lib, lib.find({"a"}), view);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nBuild display failed !!!\n");
  EXPECT_EQ(view.shown, "0:A;");
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(view.closes, 1);
}

// Tens of thousands of levels down by a topic that lists itself, and all
// the way back, on a thread whose stack is far smaller than one frame per
// level would need: the levels are kept on the heap, and every wait runs
// at the same stack depth.
constexpr int DEEP = 50000;

void *browse_deep(void *arg) {
  auto *view = static_cast<ScriptView *>(arg);
  Files f;
  f.files["loop"] = "1 loop\n=title Round Again\n=include other\n=include loop\n\nOnce more.\n";
  f.files["other"] = "1 other\n=title The Other\n";
  HelpLibrary lib(f.reader());
  bool down = true;
  int expect = 0;
  bool in_order = true;
  view->keep = false;
  view->next = [&](int level, const HelpTopic &t, std::size_t listed) {
    in_order = in_order && level == expect && t.title == "Round Again" && listed == 2;
    if (level == DEEP) down = false;
    if (down) {
      ++expect;
      return chosen(2);
    }
    if (level == 0) return leave();
    --expect;
    return back();
  };
  help_browse(lib, lib.find({"loop"}), *view);
  return reinterpret_cast<void *>(in_order ? 1 : 0);
}

TEST(HelpBrowse, TensOfThousandsOfLevelsInConstantStack) {
  ScriptView view;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Room for the browsing and its library, not for a frame per level.
  ASSERT_EQ(pthread_attr_setstacksize(&attr, 256 * 1024), 0);
  pthread_t th;
  ASSERT_EQ(pthread_create(&th, &attr, browse_deep, &view), 0);
  void *in_order = nullptr;
  pthread_join(th, &in_order);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(in_order, reinterpret_cast<void *>(1)) << "the levels came in another order";
  EXPECT_EQ(view.shows, 2 * DEEP + 1);
  EXPECT_EQ(view.closes, 1);
  EXPECT_EQ(view.high - view.low, 0u) << "the stack grew by " << view.high - view.low << " bytes";
}

}  // namespace
