// An animation file of a kind this program does not know: the yes/no box
// asks, naming the kind and the file; "yes" reads it as the current kind
// (the type map applies, nothing is converted), "no" reads nothing.
#include "tests/icons/rwharness.h"

#include <Xm/MessageB.h>

#include <string>

#include "tests/support/aniwriter.h"
#include "tests/support/testkit.h"
#include "zoetra/anifile.h"
#include "zoetra/ascii_lists.h"

namespace {

namespace aw = aniwriter;

pid_t clicker = -1;
int which_button = XmDIALOG_OK_BUTTON;
std::string asked;

// Clicks a button of the box once it is up, from a time-out: the reader
// waits in the box's own event loop meanwhile.
void click_when_shown(XtPointer, XtIntervalId *) {
  Widget box = yes_box();
  if (!box || !XtIsManaged(box) || !XtIsRealized(box)) {
    XtAppAddTimeOut(AppContext, 50, click_when_shown, nullptr);
    return;
  }
  XmString text = nullptr;
  XtVaGetValues(box, XmNmessageString, &text, nullptr);
  char *s = getcstext(text);
  asked = s ? s : "";
  XtFree(s);
  XmStringFree(text);
  Widget button = XmMessageBoxGetChild(box, which_button);
  XSync(XtDisplayOfObject(button), False);
  Position x = 0, y = 0;
  XtTranslateCoords(button, 5, 5, &x, &y);
  clicker = rwh::xdo_later({"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.1", "click", "1"});
}

TEST(AniFileKind, UnknownKindAsks) {
  yes_init(top_level);
  testkit::TempDir dir;
  std::string path = dir.file("odd.ani");
  // Kind byte 7; the records are those of a current file, one of which
  // would be converted in an older kind.
  testkit::write_file(path, aw::header(7, 5) + aw::record(0, aw::type_word(6), aw::fields({"", "2"})) +
                                aw::record(0, aw::type_word(0), aw::fields({"c", "", "A.GIF"})));
  struct Case {
    int button;
    bool read;
  } cases[] = {{XmDIALOG_OK_BUTTON, true}, {XmDIALOG_CANCEL_BUTTON, false}};
  for (const Case &c : cases) {
    which_button = c.button;
    asked.clear();
    XtAppAddTimeOut(AppContext, 100, click_when_shown, nullptr);
    AniRecord *chain = data_read_file(path.c_str());
    rwh::reap(clicker);
    // The first line of the question (the path follows on the next).
    EXPECT_NE(asked.find("kind 7"), std::string::npos) << asked;
    if (!c.read) {
      EXPECT_EQ(chain, nullptr);
      continue;
    }
    ASSERT_NE(chain, nullptr);
    ASSERT_NE(chain->next, nullptr);
    EXPECT_EQ(chain->type, ANI_PAUSE);
    EXPECT_EQ(chain->next->type, ANI_PICTURE);
    EXPECT_EQ(std::string(chain->next->data, chain->next->length), aw::fields({"c", "", "A.GIF"}));
    EXPECT_EQ(chain->next->next, nullptr);
    data_destroy(chain);
  }
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
