/*
 * Looks up help topics in plain-text module files and lets a reader browse them in a Motif dialog.
 * help() splits the topic string into words, has a HelpLibrary load and index the modules they
 * lead to, and passes the topic found to help_browse, which keeps the opened levels and reaches
 * the window through HelpView alone. DialogView implements that interface over the shared hv:
 * callbacks write hv.state, and wait() turns it into a step. help_init must run before help(),
 * which builds the dialog when first needed; help_kill destroys it, also under a help() that is
 * still waiting.
 */
#include "lib/help.h"

#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>

#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "lib/xutil.h"

namespace {

constexpr int MSG_TOO_MANY = 60054, MSG_MALFORMED = 60055, MSG_NO_FILE = 60058, MSG_NO_DIALOG = 60059,
              MSG_NO_MEMORY = 60060, MSG_NO_TOPIC = 60064;

std::string lower(std::string s) {
  // tolower is undefined for negative values, so bytes above 127 go through unsigned char first.
  for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
// The carriage return counts as blank so that files with CR LF line ends parse like the others.
bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool blank_line(const std::string &l) {
  for (char c : l)
    if (!is_blank_char(c)) return false;
  return true;
}

// "<1-9><blank or tab>..." starts a topic; "10 x" and "1x" do not.
bool is_header(const std::string &l) {
  return l.size() >= 2 && l[0] >= '1' && l[0] <= '9' && (l[1] == ' ' || l[1] == '\t');
}

}  // namespace

// Null or all-blank text gives an empty request. "  Edit  Copy " gives {"edit", "copy"}.
HelpRequest help_split_request(const char *text, bool *more) {
  HelpRequest words;
  if (more) *more = false;
  std::string s = text ? lower(text) : "";
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    std::size_t b = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i == b) continue;
    // Reached only when an eleventh word really begins, so blanks after the tenth do not set
    // `more`. The first ten words are kept.
    if (static_cast<int>(words.size()) == HELP_MAX_WORDS) {
      if (more) *more = true;
      break;
    }
    words.push_back(s.substr(b, i - b));
  }
  return words;
}

// Walks the lines once, collecting body lines for the current topic until the next header closes
// it. Topics stay in file order and their levels alone carry the tree, which find_in and related
// rely on.
int help_build_index(const std::string &text, int module, std::vector<HelpTopic> &topics, int *line_no) {
  topics.clear();
  // Lines, each with whether a line feed ended it.
  std::vector<std::pair<std::string, bool>> lines;
  // "a\nb" gives ("a", true) and ("b", false); a line feed at the very end adds no empty line
  // after it.
  for (std::size_t b = 0; b < text.size();) {
    std::size_t e = text.find('\n', b);
    if (e == std::string::npos) {
      lines.emplace_back(text.substr(b), false);
      break;
    }
    lines.emplace_back(text.substr(b, e - b), true);
    b = e + 1;
  }
  std::size_t i = 0;
  while (i < lines.size() && (lines[i].first.empty() || lines[i].first[0] == '#' || blank_line(lines[i].first))) ++i;

  bool may_head = true;   // the first line, or the first after an empty one
  // Points into `topics`, whose growth may move the elements: close_body has to run before the
  // push_back below, and `cur` is set again right after it.
  HelpTopic *cur = nullptr;
  std::vector<std::string> body;
  auto close_body = [&] {
    if (!cur) return;
    while (!body.empty() && blank_line(body.back())) body.pop_back();
    // Lines are joined by line feeds with none after the last one.
    for (std::size_t k = 0; k < body.size(); ++k) cur->body += body[k] + (k + 1 < body.size() ? "\n" : "");
    body.clear();
  };
  for (; i < lines.size(); ++i) {
    const std::string &l = lines[i].first;
    // Counted from 1 and kept up to date here and at each directive, so on an error return it
    // names the offending line.
    if (line_no) *line_no = static_cast<int>(i + 1);
    if (blank_line(l)) {
      may_head = true;
      if (cur) body.push_back("");
      continue;
    }
    // A line such as "2 eggs" directly below body text stays body text; after an empty line it
    // would start a topic. Text before the first header belongs to no topic and is dropped.
    if (!(may_head && is_header(l))) {
      may_head = false;
      if (cur) body.push_back(l);
      continue;
    }
    may_head = false;
    close_body();
    HelpTopic t;
    t.module = module;
    // '1' gives level 0 and '9' gives level 8.
    t.level = l[0] - '1';
    // is_header has made sure of two characters, so the name is looked for from the third. It ends
    // at the next blank and the rest of the line is ignored: "1 Edit menu" is named "edit".
    std::size_t p = 2;
    while (p < l.size() && is_blank_char(l[p])) ++p;
    std::size_t e = p;
    while (e < l.size() && !is_blank_char(l[e])) ++e;
    t.name = lower(l.substr(p, e - p));
    if (t.name.empty()) return MSG_MALFORMED;
    // Stands until a title directive replaces it; unlike the name, that title keeps its case.
    t.title = t.name;
    topics.push_back(std::move(t));
    cur = &topics.back();
    // Directives directly below the header.
    while (i + 1 < lines.size() && !lines[i + 1].first.empty() && lines[i + 1].first[0] == '=') {
      // Moving the outer index consumes the directive, so the main loop does not take it for body
      // text.
      ++i;
      if (line_no) *line_no = static_cast<int>(i + 1);
      // Trailing white space goes first, which also removes a carriage return. The '=' itself
      // remains, so `d` is not empty and the scan can start at 1.
      std::string d = lines[i].first;
      while (!d.empty() && std::isspace(static_cast<unsigned char>(d.back()))) d.pop_back();
      std::size_t we = 1;
      while (we < d.size() && !std::isspace(static_cast<unsigned char>(d[we]))) ++we;
      const std::string word = lower(d.substr(1, we - 1));
      // Refuses a lone "=", a blank straight after the '=', and a directive on a last line that no
      // line feed ends.
      if (word.empty() || !lines[i].second) return MSG_MALFORMED;
      std::size_t rest = we;
      while (rest < d.size() && std::isspace(static_cast<unsigned char>(d[rest]))) ++rest;
      if (word == "title") {
        cur->title = d.substr(rest);
      } else if (word == "include") {
        HelpRequest r = help_split_request(d.c_str() + rest);
        // An include without words is ignored. Every stored include thus has at least one word,
        // which inc[0] and inc.back() in the lookups depend on.
        if (r.empty()) continue;
        if (static_cast<int>(cur->includes.size()) == HELP_MAX_INCLUDES) return MSG_TOO_MANY;
        cur->includes.push_back(std::move(r));
      } else if (word != "keyword") {
        std::printf("invalid '=':%s\n", word.c_str());
      }
    }
    // Leading empty lines of the body are skipped.
    while (i + 1 < lines.size() && blank_line(lines[i + 1].first)) {
      ++i;
      may_head = true;   // an empty topic: the next header follows at once
    }
  }
  // No header follows the last topic, so its body is still to be stored.
  close_body();
  return 0;
}

// Returns the module's index, which is also stored in its topics. A failed load leaves no entry,
// so the next request for that name calls the reader again.
int HelpLibrary::load(const std::string &name_in) {
  const std::string name = lower(name_in);
  for (std::size_t i = 0; i < modules_.size(); ++i)
    if (modules_[i]->name == name) return static_cast<int>(i);
  if (static_cast<int>(modules_.size()) >= HELP_MAX_MODULES) {
    std::printf("Number Of Loaded Modules Exceeds Table Size\n");
    return -1;
  }
  std::string text;
  if (!reader_(name, text)) return -1;
  // Held by pointer so that growth of modules_ does not move a module: topic pointers already
  // handed out stay valid while more modules load.
  auto m = std::make_unique<HelpModule>();
  m->name = name;
  int line = 0;
  // The current size is the index this module gets from the push_back below; nothing may be added
  // to modules_ in between.
  int rc = help_build_index(text, static_cast<int>(modules_.size()), m->topics, &line);
  if (rc) {
    cv_error(static_cast<unsigned>(rc), "help", line);
    std::printf("\nCould not build module index for file=[%s]\n", name.c_str());
    return -1;
  }
  if (m->topics.empty()) {
    std::printf("\nbuild_module_index: entries=0 ...\n");
    return -1;
  }
  modules_.push_back(std::move(m));
  return static_cast<int>(modules_.size() - 1);
}

const HelpTopic *HelpLibrary::find_in(int module, const HelpRequest &request, int guard) {
  // Includes may lead from module to module in a circle.
  if (module < 0 || request.empty() || guard > HELP_MAX_MODULES) return nullptr;
  const std::size_t k = request.size();
  // Number of words matched so far, and so also the level at which the next word is looked for.
  // For {"edit", "copy"}, a level 0 topic "edit" makes it 1, and then a level 1 topic "copy" makes
  // it 2 and is returned.
  std::size_t d = 0;
  const std::vector<HelpTopic> &topics = modules_[static_cast<std::size_t>(module)]->topics;
  for (std::size_t idx = 0; idx < topics.size(); ++idx) {
    const HelpTopic &t = topics[idx];
    if (idx == 0 || t.level >= static_cast<int>(d)) {
      if (t.level != static_cast<int>(d) || t.name != request[d]) continue;
      ++d;
      if (d == k) return &t;
      // Includes are looked at only when exactly one word is still unmatched.
      if (k - d != 1) continue;
      for (const HelpRequest &inc : t.includes) {
        // An include equal to the request itself is passed over, since it would only repeat this
        // search.
        if (inc.back() != request[d] || inc == request) continue;
        int m = load(inc[0]);
        if (m < 0) continue;
        return find_in(m, request, guard + 1);
      }
    } else if (d > 0) {
      --d;
    }
  }
  return nullptr;
}

const HelpTopic *HelpLibrary::find(const HelpRequest &request) {
  if (request.empty()) return nullptr;
  // The first word serves twice: as the module to load and as the name of the level 0 topic in it.
  // A failed load passes -1, which find_in answers with null.
  return find_in(load(request[0]), request, 0);
}

// `topic` must be an element of a module of this library, because its position is computed from
// its address. On false, `message` stays 0 unless the list was full.
bool HelpLibrary::related(const HelpTopic *topic, std::vector<const HelpTopic *> &out, int *message) {
  out.clear();
  if (message) *message = 0;
  auto add = [&](const HelpTopic *t) {
    // A topic already listed counts as added, so one that is both included and a sub-topic appears
    // once and does not use up the limit.
    for (const HelpTopic *o : out)
      if (o == t) return true;
    if (static_cast<int>(out.size()) == HELP_MAX_RELATED) {
      if (message) *message = MSG_TOO_MANY;
      return false;
    }
    out.push_back(t);
    return true;
  };
  // Copies: loading may not move the topic, but the loop must not depend on it.
  const std::vector<HelpRequest> includes = topic->includes;
  for (const HelpRequest &inc : includes) {
    if (load(inc[0]) < 0) return false;
    // An include whose module loads but lacks the topic is left out without failing the list.
    if (const HelpTopic *t = find(inc))
      if (!add(t)) return false;
  }
  const std::vector<HelpTopic> &topics = modules_[static_cast<std::size_t>(topic->module)]->topics;
  for (std::size_t i = static_cast<std::size_t>(topic - topics.data()) + 1; i < topics.size(); ++i) {
    // The first topic at the same or a higher rank ends the subtree. Below a level 0 topic, the
    // levels 1, 2, 1, 0 give the two level 1 entries.
    if (topics[i].level <= topic->level) break;
    if (topics[i].level == topic->level + 1 && !add(&topics[i])) return false;
  }
  return true;
}

// Does not return before the reader leaves, and calls view.close() on every path, also for a null
// topic or one whose first display fails.
void help_browse(HelpLibrary &lib, const HelpTopic *topic, HelpView &view) {
  struct Level {
    const HelpTopic *topic;
    std::vector<const HelpTopic *> related;
  };
  std::vector<Level> levels;
  // Opens a topic as one more level; false when its display cannot be
  // built, which leaves the viewer.
  auto open = [&](const HelpTopic *t) {
    Level l{t, {}};
    int message = 0;
    if (!lib.related(t, l.related, &message)) {
      if (message) cv_error(static_cast<unsigned>(message), "help", __LINE__);
      std::printf("\nBuild display failed !!!\n");
      return false;
    }
    levels.push_back(std::move(l));
    return true;
  };
  if (topic && open(topic)) {
    for (;;) {
      const Level &cur = levels.back();
      view.show(*cur.topic, cur.related, static_cast<int>(levels.size()) - 1);
      const HelpStep step = view.wait();
      if (step.kind == HELP_EXIT) break;
      if (step.kind == HELP_GO_BACK) {
        // Destroys the level that `cur` refers to, so `cur` must not be used after this.
        levels.pop_back();
        if (levels.empty()) break;
      } else if (step.kind == HELP_CHOSEN && step.position >= 1 &&
                 step.position <= static_cast<int>(cur.related.size())) {
        // `cur` goes with the list's next growth: take the entry first.
        const HelpTopic *chosen = cur.related[static_cast<std::size_t>(step.position - 1)];
        if (!open(chosen)) break;
      }
      // Anything else shows the same level again.
    }
  }
  view.close();
}

// ---------------------------------------------------------------- viewer

namespace {

// The first values equal the HelpStepKind ones, so wait() can pass a state on as a step. REPLACED
// has no counterpart there and is translated.
enum { WAITING = 0, EXIT = HELP_EXIT, GO_BACK = HELP_GO_BACK, CHOSEN = HELP_CHOSEN, REPLACED = 4 };

// A request found while the viewer is open, waiting to take its place.
struct Pending {
  // Owns the modules that `topic` points into, so the two must be handed over together.
  std::unique_ptr<HelpLibrary> lib;
  const HelpTopic *topic = nullptr;
};

struct Viewer {
  Widget parent = nullptr;
  // Set by help_init and cleared by help_kill; without it help() does not build a dialog.
  bool usable = false;
  Widget dialog = nullptr, text = nullptr, list = nullptr, back = nullptr, exit = nullptr;
  int level = -1;
  int chosen = 0;
  // Written by the callbacks, help() and help_kill while wait() has given its address to
  // sub_loop_c.
  volatile int state = WAITING;
  bool browsing = false;   // a call of help() is waiting on the viewer
  Pending pending;
};
Viewer hv;

void viewer_cb(Widget w, XtPointer, XtPointer call) {
  if (hv.state == REPLACED) return;   // the next request is on its way
  if (w == hv.exit) hv.state = EXIT;
  else if (w == hv.back) hv.state = GO_BACK;
  else if (w == hv.list) {
    // Motif counts list rows from 1, as help_browse expects.
    hv.chosen = static_cast<XmListCallbackStruct *>(call)->item_position;
    hv.state = CHOSEN;
  } else {
    hv.state = WAITING;
  }
  CVTimerEnd(XtDisplay(w), 0);
}

// The window manager's close leaves the viewer as Exit does.
void close_cb(Widget w, XtPointer, XtPointer) {
  if (hv.state != REPLACED) hv.state = EXIT;
  CVTimerEnd(XtDisplay(w), 0);
}

// The caller frees the result with XmStringFree. Line feeds in the text become separators.
XmString cs(const char *s) { return XmStringCreateLtoR(const_cast<char *>(s), const_cast<char *>("ISO8859-1")); }

// Works from the bottom up: buttons, list, label, then the text in the space left. Each attachment
// names a widget that must already exist, so the order of creation matters.
bool build_dialog() {
  if (!hv.parent) return false;
  // The text widget below fills all four entries; a further resource there needs a larger array.
  Arg a[4];
  int n = 0;
  // By default a form dialog unmanages itself when one of its buttons is pressed, which would hide
  // the viewer on Go Back.
  XtSetArg(a[n], XmNautoUnmanage, False), ++n;
  hv.dialog = XmCreateFormDialog(hv.parent, const_cast<char *>("Help"), a, n);
  if (!hv.dialog) return false;
  XmString s = cs("  Go Back  ");
  hv.back = XtVaCreateManagedWidget("Goback_btn", xmPushButtonWidgetClass, hv.dialog, XmNlabelString, s,
                                    XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 8, XmNleftAttachment,
                                    XmATTACH_FORM, XmNleftOffset, 8, nullptr);
  XmStringFree(s);
  s = cs("    Exit    ");
  hv.exit = XtVaCreateManagedWidget("Exit_btn", xmPushButtonWidgetClass, hv.dialog, XmNlabelString, s,
                                    XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 8, XmNrightAttachment,
                                    XmATTACH_FORM, XmNrightOffset, 8, nullptr);
  XmStringFree(s);
  n = 0;
  XtSetArg(a[n], XmNselectionPolicy, XmBROWSE_SELECT), ++n;
  XtSetArg(a[n], XmNvisibleItemCount, 6), ++n;
  hv.list = XmCreateScrolledList(hv.dialog, const_cast<char *>("HelpList"), a, n);
  // The list sits in a scrolled window, and that parent is the form's child, so the attachments go
  // on it. The same holds for the text below.
  XtVaSetValues(XtParent(hv.list), XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, hv.back, XmNbottomOffset,
                8, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 8, XmNrightAttachment, XmATTACH_FORM,
                XmNrightOffset, 8, nullptr);
  XtManageChild(hv.list);
  s = cs("Additional Topics");
  Widget label = XtVaCreateManagedWidget("HelpLabel", xmLabelWidgetClass, hv.dialog, XmNlabelString, s,
                                         XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, XtParent(hv.list),
                                         XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 8, nullptr);
  XmStringFree(s);
  n = 0;
  XtSetArg(a[n], XmNeditable, False), ++n;
  XtSetArg(a[n], XmNeditMode, XmMULTI_LINE_EDIT), ++n;
  XtSetArg(a[n], XmNwordWrap, True), ++n;
  // Motif ignores word wrap while horizontal scrolling is on.
  XtSetArg(a[n], XmNscrollHorizontal, False), ++n;
  hv.text = XmCreateScrolledText(hv.dialog, const_cast<char *>("Text"), a, n);
  XtVaSetValues(hv.text, XmNcolumns, 50, XmNrows, 20, XmNcursorPositionVisible, False, nullptr);
  XtVaSetValues(XtParent(hv.text), XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 8, XmNleftAttachment,
                XmATTACH_FORM, XmNleftOffset, 8, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 8,
                XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, label, XmNbottomOffset, 8, nullptr);
  XtManageChild(hv.text);
  XtAddCallback(hv.back, XmNactivateCallback, viewer_cb, nullptr);
  XtAddCallback(hv.exit, XmNactivateCallback, viewer_cb, nullptr);
  XtAddCallback(hv.list, XmNbrowseSelectionCallback, viewer_cb, nullptr);
  // Escape leaves through the Exit button, the close as Exit does.
  CVwaited_box(hv.dialog, close_cb, nullptr, hv.exit);
  return true;
}

// The viewer's dialog as the window of browsing.
class DialogView : public HelpView {
 public:
  void show(const HelpTopic &t, const std::vector<const HelpTopic *> &rel, int level) override {
    hv.level = level;
    if (!hv.dialog) return;
    XtSetSensitive(hv.back, level > 0);
    std::string shown = t.title + "\n\n" + t.body;
    XmTextSetString(hv.text, const_cast<char *>(shown.c_str()));
    XmTextShowPosition(hv.text, 0);
    XmListDeleteAllItems(hv.list);
    // Rows are added in the order of `rel`, since help_browse takes row p as entry p - 1. Position
    // 0 appends.
    for (const HelpTopic *r : rel) {
      XmString s = cs(r->title.c_str());
      XmListAddItemUnselected(hv.list, s, 0);
      XmStringFree(s);
    }
    // False keeps the selection callback from running; otherwise showing a level would count as
    // choosing its first entry.
    if (!rel.empty()) XmListSelectPos(hv.list, 1, False);
    XtManageChild(hv.dialog);
    if (XtIsRealized(hv.dialog)) XRaiseWindow(XtDisplay(hv.dialog), XtWindow(XtParent(hv.dialog)));
  }
  HelpStep wait() override {
    HelpStep step;
    // A fresh step means HELP_EXIT, so browsing ends if the dialog is gone or another request is
    // pending. This has to be tested before the state is reset, or a REPLACED would be lost.
    if (!hv.dialog || hv.pending.lib) return step;
    hv.state = WAITING;
    // Left without a step: the run was left (the user escape).
    if (!sub_loop_c(&hv.state)) return step;
    // Being replaced looks like Exit to help_browse; help() then finds the pending request and
    // goes on with it.
    step.kind = hv.state == REPLACED ? HELP_EXIT : hv.state;
    step.position = hv.chosen;
    return step;
  }
  void close() override {
    hv.level = -1;
    // A request that takes the viewer's place shows it again at once.
    if (!hv.dialog || hv.pending.lib) return;
    XtSetSensitive(hv.back, False);
    XtUnmanageChild(hv.dialog);
  }
};

}  // namespace

// Only notes the parent; no widget is created until help() is called.
void help_init(Widget parent, const char *, const char *) {
  hv.parent = parent;
  hv.usable = true;
}

void help_kill() {
  if (!hv.usable) return;
  // The dialog's parent is its shell; destroying that takes all the widgets with it, hence the
  // clearing of every pointer next.
  if (hv.dialog) XtDestroyWidget(XtParent(hv.dialog));
  hv.dialog = hv.text = hv.list = hv.back = hv.exit = nullptr;
  hv.usable = false;
  hv.level = -1;
  // A request still waiting on the dialog ends with it.
  if (hv.browsing) hv.state = EXIT;
}

Widget help_dialog() { return hv.dialog; }
int help_level() { return hv.level; }

void help(Widget, const char *, const char *library, XmString topic) {
  if (!hv.dialog && (!hv.usable || !build_dialog())) {
    cv_error(MSG_NO_DIALOG);
    return;
  }
  // The configured directory comes first, then the environment variable. With neither, the path is
  // relative to the working directory.
  const char *dir = cv_var_get(PK_HELP);
  if (!dir || !*dir) dir = std::getenv("BRV_HELP");
  std::string path = dir ? dir : "";
  if (!path.empty() && path.back() != '/') path += '/';
  path += library ? library : "";

  char *text = topic ? getcstext(topic) : nullptr;
  bool more = false;
  HelpRequest request = help_split_request(text, &more);
  std::free(text);
  // Only a report: the lookup goes on with the first ten words.
  if (more) cv_error(MSG_TOO_MANY, "help", __LINE__);

  // `path` is captured by value because the library can outlive this call: when a viewer is
  // already open, it is moved to hv.pending and loads further modules later.
  auto lib = std::make_unique<HelpLibrary>([path](const std::string &module, std::string &out) {
    // With directory "/h", library "lib" and module "edit" this is "/h/lib/edit". The module name
    // arrives lower-cased from load.
    const std::string file = path + "/" + module;
    // Only a regular file: a FIFO would hold the viewer up for ever.
    struct stat st;
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
      cv_error(MSG_NO_FILE, file);
      return false;
    }
    // Read whole, so its size is capped before anything is taken for it.
    if (st.st_size > HELP_FILE_MAX) {
      cv_error(MSG_NO_MEMORY, "help", __LINE__);
      std::printf("\nError Loading Help File=[%s]\n", file.c_str());
      return false;
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      cv_error(MSG_NO_FILE, file);
      return false;
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) {
      std::printf("\nError Loading Help File=[%s]\n", file.c_str());
      return false;
    }
    out = ss.str();
    return true;
  });
  // Looked up before the viewer is touched, so a topic that is not found leaves an open one as it
  // was.
  const HelpTopic *t = lib->find(request);
  if (!t) {
    cv_error(MSG_NO_TOPIC);
    return;
  }
  if (hv.browsing) {
    // The viewer is open (the dialog is modeless: the program's own help
    // menu stays usable). The new topic takes the viewer's place, as a
    // nested request would, but in the loop that already waits: a request
    // made again and again must not build up on the stack.
    hv.pending.lib = std::move(lib);
    // Stays valid although the library has just been moved: only the pointer to it changed hands.
    // A later request made before the loop wakes replaces this one.
    hv.pending.topic = t;
    hv.state = REPLACED;
    CVTimerEnd(XtDisplay(hv.dialog), 0);
    return;
  }
  hv.browsing = true;
  // One round for each request shown. It ends when browsing stops with nothing pending, or when
  // help_kill has removed the dialog.
  for (;;) {
    XtVaSetValues(XtParent(hv.dialog), XmNtitle, t->title.c_str(), nullptr);
    hv.level = -1;
    DialogView view;
    help_browse(*lib, t, view);
    if (!hv.pending.lib || !hv.dialog) break;
    // The modules of the request that was shown go with it.
    lib = std::move(hv.pending.lib);
    t = hv.pending.topic;
    hv.pending = Pending{};
  }
  // Drops a request that was still pending when the dialog was destroyed.
  hv.pending = Pending{};
  hv.browsing = false;
}
