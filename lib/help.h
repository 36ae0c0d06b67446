// The help viewer: help module files of a help library shown as browsable
// topics, one at a time, with their references and sub-topics listed as
// "Additional Topics".
//
// A module file is plain text: leading "#" and blank lines are skipped;
// a topic starts with a header "<level 1-9><blank or tab><name>" on the
// first line or on the first non-empty line after an empty one; directly
// below it "=title <text>", "=include <module> [<sub-topic>...]" and
// "=keyword ..." lines; then its body up to the empty line before the next
// header.
#pragma once
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

constexpr int HELP_MAX_WORDS = 10;      // words of a request
constexpr int HELP_MAX_MODULES = 100;   // modules loaded for one request
constexpr int HELP_MAX_INCLUDES = 100;  // includes of one topic
constexpr int HELP_MAX_RELATED = 100;   // entries listed under one topic
// Bytes of a module file: an author's text of topics, read whole; 16 MiB is
// far beyond any (a topic is shown in a text window, not a book).
constexpr long long HELP_FILE_MAX = 16LL << 20;

using HelpRequest = std::vector<std::string>;

struct HelpTopic {
  int module = 0;
  int level = 0;          // the header's number minus 1
  std::string name, title;
  std::vector<HelpRequest> includes;
  std::string body;
};

struct HelpModule {
  std::string name;
  std::vector<HelpTopic> topics;
};

// 0, or the message number of what is wrong (60054 too many includes,
// 60055 a malformed topic); `line` is the line it was found on.
int help_build_index(const std::string &text, int module, std::vector<HelpTopic> &topics, int *line);

// The lower-cased words of a topic text (at most HELP_MAX_WORDS; `more`
// tells whether there were more).
HelpRequest help_split_request(const char *text, bool *more = nullptr);

// The modules loaded for one request, read through `reader` (a module word
// to the file's text; false when it cannot be read).
class HelpLibrary {
 public:
  using Reader = std::function<bool(const std::string &module, std::string &text)>;
  explicit HelpLibrary(Reader reader) : reader_(std::move(reader)) {}
  // The module of that name, loaded on first use; -1 when it cannot be.
  int load(const std::string &name);
  // The topic a request names (loading the modules it leads to); null
  // when there is none.
  const HelpTopic *find(const HelpRequest &request);
  // What a topic lists: the topics of its includes that exist, then its
  // direct sub-topics. False when a module cannot be loaded or there are
  // more than HELP_MAX_RELATED entries (60054 in `message`).
  bool related(const HelpTopic *topic, std::vector<const HelpTopic *> &out, int *message);
  const HelpModule &module(int i) const { return *modules_[static_cast<std::size_t>(i)]; }

 private:
  const HelpTopic *find_in(int module, const HelpRequest &request, int depth_guard);
  Reader reader_;
  std::vector<std::unique_ptr<HelpModule>> modules_;
};

// One step of a reader in the viewer.
enum HelpStepKind { HELP_EXIT = 1, HELP_GO_BACK = 2, HELP_CHOSEN = 3 };
struct HelpStep {
  int kind = HELP_EXIT;
  int position = 0;   // HELP_CHOSEN: the list row, from 1
};

// What browsing asks of the viewer's window.
class HelpView {
 public:
  virtual ~HelpView() = default;
  // Shows a level: the topic and what it lists (level 0 is the first).
  virtual void show(const HelpTopic &topic, const std::vector<const HelpTopic *> &related, int level) = 0;
  // The reader's next step.
  virtual HelpStep wait() = 0;
  // The reader has left (Exit, Go Back from the first level, or a topic
  // whose display could not be built).
  virtual void close() = 0;
};

// Browses from a topic until the reader leaves: a chosen entry opens one
// more level, Go Back returns to the level before, Exit closes them all.
// The levels are a list on the heap, so however deep a reader goes the
// stack stays as it is.
void help_browse(HelpLibrary &lib, const HelpTopic *topic, HelpView &view);

void help_init(Widget parent, const char *topic, const char *second);
// Shows the topic of the library (a file name in the help directory) and
// returns when the user leaves the viewer.
void help(Widget w, const char *text, const char *library, XmString topic);
void help_kill();

// The viewer's dialog while it exists (for tests), else null.
Widget help_dialog();
// The viewer's level counter (for tests): -1 closed, 0 at the first topic.
int help_level();
