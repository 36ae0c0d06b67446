// Transition words, keyword tables, file names and the yes/no box, with the
// run time's own message file: the words of an effect text become the four
// numbers of a transition; the tables are filled once; the yes/no box is
// answered by a click on its buttons and kept for the next question.
#include "tests/icons/rwharness.h"

#include <Xm/MessageB.h>

#include <cstring>

#include "lib/msgfile.h"
#include "zoetra/ascii_lists.h"
#include "zoetra/effect.h"

namespace {

// The null-able speed word decides how the fourth word is read. With a speed word present, the
// fourth is a duration in seconds: "3" and "1.5" give speed 3 and duration 1500. With a null
// speed, the fourth is the speed itself: "7" gives speed 7 and duration 0.
struct Words {
  const char *effect, *direction, *speed, *fourth;
};
// Expected numbers in the order translate() returns them; the duration is in milliseconds.
struct Want {
  int effect, direction, speed, duration;
};

// Runs one set of words through a zeroed EffectSpec and keeps just the four numbers the table
// compares. The width of 7 is a marker set beforehand, so each row also checks that a translation
// leaves it alone.
Want translate(const Words &w) {
  EffectSpec spec{};
  spec.width = 7;   // fields beyond the first four are the caller's
  translate_effects(w.effect, w.direction, w.speed, w.fourth, &spec);
  EXPECT_EQ(spec.width, 7);
  return {spec.effect, spec.direction, spec.speed, spec.duration};
}

TEST(EffectWords, TranslateTable) {
  // A typed null for the speed column, distinct from the empty string: it selects the reading in
  // which the fourth word supplies the speed.
  const char *no = nullptr;
  struct Case {
    const char *name;
    // A row matches when its whole text begins the given word, so "WIPEOUT" still finds WIPE and
    // gives 10, while "WIP" finds nothing and falls back to effect 7. An unmatched direction gives
    // 0, an unmatched speed 1 and an unmatched duration 0.
    Words words;
    Want want;
  } cases[] = {
      {"unknown effect: the plain copy, defaults", {"FLY", "", no, ""}, {7, 0, 1, 0}},
      {"unknown effect, known direction", {"FLY", "UP", no, ""}, {7, 5, 1, 0}},
      {"lower and mixed case", {"wIpE", "down", no, ""}, {10, 2, 1, 0}},
      {"a longer word beginning with a row's text", {"WIPEOUT", "LEFTWARDS", no, ""}, {10, 3, 1, 0}},
      {"a shorter word matches no row", {"WIP", "LEF", no, ""}, {7, 0, 1, 0}},
      {"the earlier row wins over a later one", {"DOUBLE BOX", "OUTSIDE IN", no, ""}, {0, 0, 1, 0}},
      {"the later row alone", {"BOX", "INSIDE OUT", no, ""}, {9, 1, 1, 0}},
      {"every effect row: 1", {"DOUBLE WIPE", "", no, ""}, {1, 0, 1, 0}},
      {"2", {"DOUBLE SPLIT", "", no, ""}, {2, 0, 1, 0}},
      {"3", {"CUT", "", no, ""}, {3, 0, 1, 0}},
      {"4", {"DISSOLVE", "", no, ""}, {4, 0, 1, 0}},
      {"5", {"SLIDE", "", no, ""}, {5, 0, 1, 0}},
      {"6", {"PUSH", "", no, ""}, {6, 0, 1, 0}},
      {"7", {"COPY", "", no, ""}, {7, 0, 1, 0}},
      {"8", {"REVEAL", "", no, ""}, {8, 0, 1, 0}},
      {"11", {"SPLIT", "VERTICAL OUT", no, ""}, {11, 9, 1, 0}},
      {"the last direction word is direction 10", {"WIPE", "NONE", no, ""}, {10, 10, 1, 0}},
      {"directions 4, 6, 7, 8", {"WIPE", "RIGHT", no, ""}, {10, 4, 1, 0}},
      {"6", {"SPLIT", "HORIZONTAL IN", no, ""}, {11, 6, 1, 0}},
      {"7", {"SPLIT", "HORIZONTAL OUT", no, ""}, {11, 7, 1, 0}},
      {"8", {"SPLIT", "VERTICAL IN", no, ""}, {11, 8, 1, 0}},
      {"speed digits then letters", {"WIPE", "UP", "12abc", ""}, {10, 5, 12, 0}},
      {"unknown speed word", {"WIPE", "UP", "ZIPPY", ""}, {10, 5, 1, 0}},
      {"speed words", {"WIPE", "UP", "SLOWEST", "0"}, {10, 5, 1, 0}},
      {"SLOWER", {"WIPE", "UP", "slower", "0"}, {10, 5, 3, 0}},
      {"MEDIUM", {"WIPE", "UP", "MEDIUM", "0"}, {10, 5, 6, 0}},
      {"FASTER", {"WIPE", "UP", "FASTER", "0"}, {10, 5, 10, 0}},
      {"FASTEST", {"WIPE", "UP", "FASTEST", "0"}, {10, 5, 16, 0}},
      {"speed rows 6 and 7 step by 1", {"WIPE", "UP", "NORMAL", "0"}, {10, 5, 1, 0}},
      {"NONE as a speed", {"WIPE", "UP", "NONE", "0"}, {10, 5, 1, 0}},
      {"the digit word 0 is raised to 1", {"WIPE", "UP", "0", ""}, {10, 5, 1, 0}},
      {"fourth word .5 with a speed word", {"WIPE", "UP", "3", ".5"}, {10, 5, 3, 500}},
      {"1.5 seconds", {"WIPE", "UP", "3", "1.5"}, {10, 5, 3, 1500}},
      {"2 seconds", {"WIPE", "UP", "3", "2"}, {10, 5, 3, 2000}},
      {"2.0009 truncated", {"WIPE", "UP", "3", "2.0009"}, {10, 5, 3, 2000}},
      {"a lone full stop: duration 0", {"WIPE", "UP", "3", "."}, {10, 5, 3, 0}},
      {"duration words", {"WIPE", "UP", "3", "VERY SLOW"}, {10, 5, 3, 120000}},
      {"SLOW", {"WIPE", "UP", "3", "SLOW"}, {10, 5, 3, 60000}},
      {"MEDIUM", {"WIPE", "UP", "3", "MEDIUM"}, {10, 5, 3, 30000}},
      {"FAST", {"WIPE", "UP", "3", "FAST"}, {10, 5, 3, 15000}},
      {"VERY FAST", {"WIPE", "UP", "3", "VERY FAST"}, {10, 5, 3, 0}},
      {"duration row 6: 1 s", {"WIPE", "UP", "3", "NORMAL"}, {10, 5, 3, 1000}},
      {"duration row 7: 3 s", {"WIPE", "UP", "3", "NONE"}, {10, 5, 3, 3000}},
      {"unknown duration word", {"WIPE", "UP", "3", "LATER"}, {10, 5, 3, 0}},
      {"empty speed and fourth words", {"COPY", "", "", ""}, {7, 0, 1, 0}},
      {"no speed word: .5 is a word, unmatched", {"WIPE", "UP", no, ".5"}, {10, 5, 1, 0}},
      {"no speed word: digits give the speed", {"WIPE", "UP", no, "7"}, {10, 5, 7, 0}},
      {"no speed word: the digit 0 is raised to 1", {"WIPE", "UP", no, "0"}, {10, 5, 1, 0}},
      {"no speed word: VERY SLOW gives speed 1", {"WIPE", "UP", no, "VERY SLOW"}, {10, 5, 1, 0}},
      {"SLOW gives 3", {"WIPE", "UP", no, "SLOW"}, {10, 5, 3, 0}},
      {"MEDIUM gives 6", {"WIPE", "UP", no, "MEDIUM"}, {10, 5, 6, 0}},
      {"FAST gives 10", {"WIPE", "UP", no, "FAST"}, {10, 5, 10, 0}},
      {"VERY FAST gives 16", {"WIPE", "UP", no, "VERY FAST"}, {10, 5, 16, 0}},
      {"rows 6 and 7 as speeds: 1", {"WIPE", "UP", no, "NORMAL"}, {10, 5, 1, 0}},
      {"the display icon's NONE", {"WIPE", "NONE", no, "NONE"}, {10, 10, 1, 0}},
      {"a word past the working copy", {"WIPE                                          X", "", no, ""}, {10, 0, 1, 0}},
      {"a huge digit speed stays positive", {"WIPE", "UP", "99999999999999", "99999999999"}, {10, 5, 2147483647, 2147483647}},
  };
  for (const Case &c : cases) {
    // Some names occur twice, such as "MEDIUM" for a speed and for a duration, so read a failure's
    // trace together with the expected numbers.
    SCOPED_TRACE(c.name);
    Want got = translate(c.words);
    EXPECT_EQ(got.effect, c.want.effect);
    EXPECT_EQ(got.direction, c.want.direction);
    EXPECT_EQ(got.speed, c.want.speed);
    EXPECT_EQ(got.duration, c.want.duration);
  }
}

// The message file's words: upper case, and in each table no row's text
// begins with an earlier row's, which would make the later row unreachable.
TEST(EffectWords, EveryRowCanBeChosen) {
  EffectSpec spec{};
  // Called only so that the tables are filled before they are walked; this keeps the test
  // independent of which tests ran earlier.
  translate_effects("", "", nullptr, "", &spec);
  const MsgKeywordRow *tables[] = {effect_words, direction_words, speed_words, duration_words};
  for (const MsgKeywordRow *t : tables) {
    // A row numbered 0 ends each table.
    for (int i = 0; t[i].number; ++i) {
      SCOPED_TRACE(t[i].number);
      // Fatal, because the loops below read through the pointer.
      ASSERT_NE(t[i].text, nullptr);
      EXPECT_STRNE(t[i].text, "");
      for (const char *p = t[i].text; *p; ++p) EXPECT_FALSE(*p >= 'a' && *p <= 'z');
      // Only earlier rows are compared, since the first match wins. If "SLOW" stood before
      // "SLOWER", the four compared characters would be equal and "SLOWER" could never be chosen;
      // the opposite order passes.
      for (int j = 0; j < i; ++j)
        EXPECT_NE(std::strncmp(t[i].text, t[j].text, std::strlen(t[j].text)), 0)
            << t[j].number << " hides " << t[i].number;
    }
  }
}

TEST(EffectWords, TablesAreFilledOnce) {
  EffectSpec spec{};
  translate_effects("WIPE", "UP", nullptr, "", &spec);
  EXPECT_EQ(effect_words_unloaded, 0);
  // Holds the addresses of the texts, not their characters, so the comparison below notices fresh
  // copies even when the words are the same.
  std::vector<char *> first;
  for (const MsgKeywordRow *t : {effect_words, direction_words, speed_words, duration_words})
    for (int i = 0; t[i].number; ++i) first.push_back(t[i].text);
  // These calls pass a speed word while the first one passed null, so both ways of reading the
  // fourth word run against the filled tables.
  for (int n = 0; n < 5; ++n) translate_effects("BOX", "DOWN", "3", "1", &spec);
  std::vector<char *> later;
  for (const MsgKeywordRow *t : {effect_words, direction_words, speed_words, duration_words})
    for (int i = 0; t[i].number; ++i) later.push_back(t[i].text);
  EXPECT_EQ(first, later) << "the texts were copied again";
  EXPECT_STREQ(effect_words[9].text, get_msg(60029));
  // Speed and duration share message 60045 at row 2, yet the same word yields different numbers:
  // MEDIUM is speed 6 but duration 30000.
  EXPECT_EQ(speed_words[2].number, 60045);
  EXPECT_EQ(duration_words[2].number, 60045);
  EXPECT_EQ(direction_words[10].number, 60042);
}

// A row that a failed load left empty matches nothing, not every word.
TEST(EffectWords, EmptyRowsMatchNothing) {
  EffectSpec spec{};
  // Fills the tables first; otherwise a later first load could overwrite the row emptied below.
  translate_effects("", "", nullptr, "", &spec);
  char *saved = effect_words[0].text;
  effect_words[0].text = nullptr;
  translate_effects("ANYTHING", "", nullptr, "", &spec);
  EXPECT_EQ(spec.effect, EFFECT_COPY);
  char empty[] = "";
  // An empty text is a prefix of every word, so a plain prefix test would stop at row 0 and give
  // effect 0. WIPE must still reach its own row and give 10.
  effect_words[0].text = empty;
  translate_effects("WIPE", "", nullptr, "", &spec);
  EXPECT_EQ(spec.effect, 10);
  // The table is shared by the whole program and now points at a local array, so the real text has
  // to go back before the test returns. The checks above are non-fatal, so a failure still gets
  // here.
  effect_words[0].text = saved;
}

TEST(KeywordTables, LoadAndFree) {
  // Message 1 is not in the message file; its row receives the "Not Found" text rather than
  // staying null. The final row, numbered 0, is the terminator.
  MsgKeywordRow table[] = {{60018, nullptr}, {60014, nullptr}, {1, nullptr}, {0, nullptr}};
  load_ascii_msg_table(table, 0);   // never loaded: nothing to free
  EXPECT_EQ(table[0].text, nullptr);
  load_ascii_msg_table(table, 1);
  ASSERT_NE(table[0].text, nullptr);
  EXPECT_STREQ(table[0].text, "YES");
  EXPECT_STREQ(table[1].text, "NO");
  EXPECT_STREQ(table[2].text, "Message #1 Not Found");
  // A second argument of 0 releases the texts and must also null the pointers, so that a freed
  // table looks like one never loaded.
  load_ascii_msg_table(table, 0);
  for (const MsgKeywordRow &r : table) EXPECT_EQ(r.text, nullptr);
}

TEST(MakeFilename, Table) {
  struct Case {
    const char *name, *directory, *extension;
    // The size counts the closing NUL. "/anim/logo.ani" has 14 characters, so 15 is just enough
    // and 14 is refused.
    std::size_t size;
    // A slash in the name drops the directory, and a full stop after the last slash keeps the
    // extension from being added. The stop in "dir.d/logo" comes before the slash, so ".ani" is
    // still appended.
    const char *want;   // null: refused
  } cases[] = {
      {"logo", "/anim/", "ani", 256, "/anim/logo.ani"},
      {"logo", "/anim", "ani", 256, "/anim/logo.ani"},
      {"a/logo", "/anim/", "ani", 256, "a/logo.ani"},
      {"logo.gif", "/anim/", "ani", 256, "/anim/logo.gif"},
      {"logo", "", "ani", 256, "logo.ani"},
      {"logo", nullptr, nullptr, 256, "logo"},
      {"dir.d/logo", "", "ani", 256, "dir.d/logo.ani"},
      {"logo", "/anim/", "ani", 15, "/anim/logo.ani"},
      {"logo", "/anim/", "ani", 14, nullptr},
      {"logo", "/a/very/long/directory/name", "ani", 16, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name + std::string(" size ") + std::to_string(c.size));
    char out[256];
    // The filler makes stray writes visible: after a refusal, byte 0 must be NUL and byte 1 still
    // 'x'.
    std::memset(out, 'x', sizeof out);
    char *r = make_filename(c.name, c.directory, c.extension, out, c.size);
    if (c.want) {
      EXPECT_EQ(r, out);
      EXPECT_STREQ(out, c.want);
    } else {
      EXPECT_EQ(r, nullptr);
      EXPECT_STREQ(out, "");
      EXPECT_EQ(out[1], 'x') << "nothing written past the empty result";
    }
  }
}

// Clicks a button of the box once it is up: from a time-out, because yes()
// waits in its own event loop meanwhile.
pid_t clicker = -1;
int which_button = XmDIALOG_OK_BUTTON;
void click_when_shown(XtPointer, XtIntervalId *) {
  Widget box = yes_box();
  if (!box || !XtIsManaged(box) || !XtIsRealized(box)) {
    // Xt time-outs fire once, so the callback sets itself again every 50 ms until the box is up.
    XtAppAddTimeOut(AppContext, 50, click_when_shown, nullptr);
    return;
  }
  Widget button = XmMessageBoxGetChild(box, which_button);
  // The buttons may be gadgets, without windows of their own.
  XSync(XtDisplayOfObject(button), False);
  Position x = 0, y = 0;
  // Turns a point 5 pixels inside the button into root window coordinates, which the pointer move
  // needs.
  XtTranslateCoords(button, 5, 5, &x, &y);
  // The click comes from a separate process after this callback has returned, so the box's event
  // loop is free to receive it. The test reaps that process by the stored id.
  clicker = rwh::xdo_later({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
}

TEST(YesBox, ButtonsAnswerAndTheBoxIsKept) {
  yes_init(top_level);
  yes_init(nullptr);   // only the first call counts
  struct Case {
    // Yes, no, then yes again shows that an earlier answer does not carry over to the next
    // question.
    int button, want;
  } cases[] = {{XmDIALOG_OK_BUTTON, 1}, {XmDIALOG_CANCEL_BUTTON, 0}, {XmDIALOG_OK_BUTTON, 1}};
  Widget first = nullptr;
  for (const Case &c : cases) {
    which_button = c.button;
    // Must be set before yes() is called, since yes() does not return until a button is pressed.
    XtAppAddTimeOut(AppContext, 100, click_when_shown, nullptr);
    EXPECT_EQ(yes(60058, "file.ani"), c.want);
    rwh::reap(clicker);
    ASSERT_NE(yes_box(), nullptr);
    if (!first) first = yes_box();
    EXPECT_EQ(yes_box(), first) << "the second question reuses the box";
    // The kept box has to be unmanaged between questions; click_when_shown takes a managed,
    // realized box as the sign that the next question is up.
    EXPECT_FALSE(XtIsManaged(yes_box()));
    EXPECT_STREQ(XtName(yes_box()), "yes_box");
    XmString label = nullptr;
    // Motif hands out a copy of a compound string resource, so the label is freed below,
    // separately from the C text made from it.
    XtVaGetValues(yes_box(), XmNokLabelString, &label, nullptr);
    char *text = getcstext(label);
    EXPECT_STREQ(text, "YES");
    XtFree(text);
    XmStringFree(label);
  }
  EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(first, XmDIALOG_HELP_BUTTON)));
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
