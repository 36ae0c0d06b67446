// The editor's help as the editor ships it: Help > Overview... and
// About... show their topics from the built help library, and every topic
// of its modules opens with its title, its text and the entries it lists.
#include "tests/smo/editor/editkit.h"

#include <Xm/List.h>
#include <Xm/Text.h>

#include <fstream>
#include <sstream>

#include "lib/help.h"
#include "lib/pathfile.h"
#include "tests/lib/dialogkit.h"

namespace {

std::string shown_text() {
  char *s = XmTextGetString(XtNameToWidget(help_dialog(), "*Text"));
  std::string out = s ? s : "";
  XtFree(s);
  return out;
}

std::vector<std::string> listed() { return dlgkit::list_items(XtNameToWidget(help_dialog(), "*HelpList")); }

bool showing() { return help_dialog() && XtIsManaged(help_dialog()) && XtIsRealized(help_dialog()); }
void leave() { XtCallCallbacks(XtNameToWidget(help_dialog(), "Exit_btn"), XmNactivateCallback, nullptr); }

// The library as the editor finds it: the help directory of the path file.
std::string library() { return std::string(cv_var_get(PK_HELP)) + "/smo.hlb"; }

// What one topic shows: its title and text, and the titles it lists.
struct Shown {
  std::string request, text;
  std::vector<std::string> list;
};

// Every topic of the library's modules, read with the viewer's own reader,
// each with the request that names it (its name and those of the topics
// above it).
std::vector<Shown> every_topic() {
  HelpLibrary lib([](const std::string &module, std::string &out) {
    std::ifstream in(library() + "/" + module);
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return static_cast<bool>(in);
  });
  std::vector<Shown> all;
  for (const char *module : {"overview", "about"}) {
    const int m = lib.load(module);
    EXPECT_GE(m, 0) << module;
    if (m < 0) continue;
    std::vector<std::string> path;
    for (const HelpTopic &t : lib.module(m).topics) {
      path.resize(static_cast<std::size_t>(t.level));
      path.push_back(t.name);
      Shown s;
      for (const std::string &w : path) s.request += (s.request.empty() ? "" : " ") + w;
      s.text = t.title + "\n\n" + t.body;
      std::vector<const HelpTopic *> related;
      int message = 0;
      EXPECT_TRUE(lib.related(&t, related, &message)) << s.request;
      for (const HelpTopic *r : related)
        if (r) s.list.push_back(r->title);
      all.push_back(s);
    }
  }
  return all;
}

class EditorHelp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NO_FATAL_FAILURE(editkit::start_editor());
    editkit::pump(200);
  }
};

// The two entries of the Help menu each open their topic; the overview
// lists the editor's subjects and leads on to each.
TEST_F(EditorHelp, TheHelpMenuOpensOverviewAndAbout) {
  for (int code : {64, 65}) {
    SCOPED_TRACE(code);
    std::string text;
    std::vector<std::string> list;
    dlgkit::Script script({[&] {
      if (!showing()) return false;
      text = shown_text();
      list = listed();
      leave();
      return true;
    }}, leave);
    testing::internal::CaptureStdout();
    SMOrunMenuCode(code);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(out, "");   // no "file not found" report
    if (code == 64) {
      EXPECT_EQ(text.rfind("The SmartObject Editor\n\n", 0), 0u) << text;
      const std::vector<std::string> subjects = {"About the SmartObject Editor", "The Menus", "Tools and New Objects",
                                                 "Using the Pointer", "The Grid", "Preferences", "Pages", "Objects",
                                                 "Object Properties"};
      EXPECT_EQ(list, subjects);
    } else {
      EXPECT_EQ(text.rfind("About the SmartObject Editor\n\n", 0), 0u) << text;
    }
  }
}

TEST_F(EditorHelp, EveryTopicOpens) {
  const std::vector<Shown> topics = every_topic();
  ASSERT_GE(topics.size(), 16u);
  for (const Shown &want : topics) {
    SCOPED_TRACE(want.request);
    EXPECT_FALSE(want.text.ends_with("\n\n")) << "a topic without text";
    Shown got;
    dlgkit::Script script({[&] {
      if (!showing()) return false;
      got.text = shown_text();
      got.list = listed();
      leave();
      return true;
    }}, leave);
    XmString topic = XmStringCreateLocalized(const_cast<char *>(want.request.c_str()));
    testing::internal::CaptureStdout();
    help(SMOmain_widget, "Smart Object", "smo.hlb", topic);
    const std::string out = testing::internal::GetCapturedStdout();
    XmStringFree(topic);
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(out, "");
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.list, want.list);
  }
}

}  // namespace
