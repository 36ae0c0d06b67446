// Variable access for library code, through the table the run-time core
// installs, and its reports (warning boxes, hence a display) when the table
// is missing or an argument is.
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool) break its headers.
#include "tests/lib/langkit.h"

#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "core/mem.h"
#include "core/var.h"
#include "core/cvuvar.h"
#include "lib/cvu.h"
#include "lib/msgbox.h"

using langkit::Watch;

namespace {

class Cvu : public ::testing::Test {
 protected:
  // Runs once for all tests of the class, so what one test leaves in the variable table is still
  // there for the next.
  static void SetUpTestSuite() {
    // A message box that nobody answers would wait forever; the signal then ends the process after
    // 100 seconds.
    alarm(100);
    ASSERT_TRUE(langkit::open_language("cvu_xtest"));
    ASSERT_TRUE(MEMinit_pool());
  }
};

// The reports a call makes: each box's message, title and type; OK is
// pressed in each.
struct Report {
  std::string message, title;
  unsigned char type = 0;
};

// Runs the call and answers its message boxes from the outside. A box holds the call up until it
// is closed, so the watcher has to be set before the call starts; it notes the box and presses OK,
// and the call goes on. An empty result means that no box came up.
std::vector<Report> reports_of(const std::function<void()> &call) {
  std::vector<Report> out;
  Watch w{"MessageBox", nullptr};
  w.look = [&](Widget d) {
    Report r;
    XmString m = nullptr, t = nullptr;
    XtVaGetValues(d, XmNmessageString, &m, XmNdialogTitle, &t, XmNdialogType, &r.type, nullptr);
    // The texts are taken before OK is pressed, while the dialog is certain to exist. Both strings
    // are copies that belong to the caller, hence the two frees.
    r.message = langkit::xm_text(m);
    r.title = langkit::xm_text(t);
    XmStringFree(m);
    XmStringFree(t);
    out.push_back(r);
    langkit::press(d, "OK");
    langkit::watch(&w);   // for the next box of the same call
  };
  langkit::watch(&w);
  call();
  return out;
}

// Builds the full text expected without a table. The number picks the middle part and is printed
// at the end; anything but the two constants named here gets the wording about changing variables.
std::string not_installed(int number, const std::string &what) {
  const char *tail = number == CVU_MSG_NO_TRANSLATE ? ": variable references cannot be expanded"
                     : number == CVU_MSG_NO_READ    ? ": variables cannot be read"
                                                    : ": variables cannot be changed";
  return what + tail + ": the variable interface is not installed.\n\nMessage " + std::to_string(number);
}

// code is the argument's position, counted from 1. The message number is the same for every
// function.
std::string missing(int code, const char *function) {
  return "Argument " + std::to_string(code) + " of " + function + " is missing or empty.\n\nMessage 11000";
}

int collect(const char *name, const char *element, const char *value);
std::vector<std::tuple<std::string, std::string, std::string>> collected;
// A variable that is not an array element comes with a null element. A std::string must not be
// built from null, so "(none)" stands in for it and can be compared.
int collect(const char *name, const char *element, const char *value) {
  collected.emplace_back(name, element ? element : "(none)", value ? value : "(none)");
  return 1;
}

TEST_F(Cvu, BeforeInstallationEveryCallReportsAndGivesItsEmptyResult) {
  // A table may still be installed when this test starts, so it is taken out first.
  cvuShutdown();
  // Old text in the buffer proves that cvuVarGet really empties it.
  char buffer[16] = "stale";
  struct {
    std::function<bool()> call;   // true when the result is the empty one
    std::string message;
  } cases[] = {
      {[&] { return cvuVarGet("@A", 3, buffer, sizeof buffer) == 1 && buffer[0] == '\0'; },
       not_installed(24001, "cvuVarGet(@A)")},
      {[] { return cvuVarGetAddr("@A") == nullptr; }, not_installed(24001, "cvuVarGetAddr(@A)")},
      {[] { return cvuVarGetAddr(nullptr) == nullptr; }, not_installed(24001, "cvuVarGetAddr()")},
      {[] { return cvuVarTranslateBuf("@A", 0) == nullptr; }, not_installed(24000, "cvuVarTranslateBuf")},
      {[] { return cvuVarSet("@A", "1") == 0; }, not_installed(24002, "cvuVarSet(@A)")},
      {[] { return cvuVarGetArrayAddr("@B", 0) == nullptr; }, not_installed(24001, "cvuVarGetArrayAddr(@B)")},
      {[] { return cvuVarGetArrayCount("@B") == 0; }, not_installed(24001, "cvuVarGetArrayCount(@B)")},
      {[] { return cvuVarGetArrayNames("@B") == nullptr; }, not_installed(24002, "cvuVarGetArrayNames(@B)")},
      {[] { cvuVarGetAllNames(collect); return collected.empty(); }, not_installed(24002, "cvuVarGetAllNames()")},
      {[] { cvuVarDeleteArray("@B"); return true; }, not_installed(24002, "cvuVarDelete(@B)")},
  };
  // cvuVarGetAddr with a null name also gets the report about the missing table, so the table is
  // checked before the arguments. The texts name the function as the library signs it, which for
  // cvuVarDeleteArray is cvuVarDelete.
  for (const auto &c : cases) {
    bool empty_result = false;
    auto reports = reports_of([&] { empty_result = c.call(); });
    EXPECT_TRUE(empty_result) << c.message;
    // An ASSERT, because reports[0] does not exist when no box came up.
    ASSERT_EQ(reports.size(), 1u) << c.message;
    EXPECT_EQ(reports[0].message, c.message);
    EXPECT_EQ(reports[0].title, "runshow");
    EXPECT_EQ(reports[0].type, XmDIALOG_WARNING);
  }
  // Without a message hierarchy there is no text to show: nothing is.
}

TEST_F(Cvu, MissingArgumentsAreReported) {
  // Installs the table. Without it each call would stop at the report about the interface and not
  // reach its argument checks.
  transbuf_setup();
  char buffer[16] = "stale";
  struct {
    std::function<bool()> call;
    std::string message;
  } cases[] = {
      {[&] { return cvuVarGet(nullptr, 0, buffer, sizeof buffer) == 1 && !buffer[0]; }, missing(1, "cvuVarGet")},
      {[] { return cvuVarGet("@A", 0, nullptr, 16) == 1; }, missing(3, "cvuVarGet")},
      {[&] { return cvuVarGet("@A", 0, buffer, 0) == 1; }, missing(4, "cvuVarGet")},
      {[&] { return cvuVarGet("@A", 0, buffer, 0x10000) == 1; }, missing(4, "cvuVarGet")},   // 16 bits
      {[] { return cvuVarGetAddr(nullptr) == nullptr; }, missing(1, "cvuVarGetAddr")},
      {[] { return cvuVarTranslateBuf(nullptr, 0) == nullptr; }, missing(1, "cvuVarTranslateBuf")},
      {[] { return cvuVarSet(nullptr, "1") == 0; }, missing(1, "cvuVarSet")},
      {[] { return cvuVarSet("@A", nullptr) == 0; }, missing(2, "cvuVarSet")},
      {[] { return cvuVarGetArrayAddr(nullptr, 0) == nullptr; }, missing(1, "cvuVarGetArrayAddr")},
      {[] { return cvuVarGetArrayCount(nullptr) == 0; }, missing(1, "cvuVarGetArrayCount")},
      {[] { return cvuVarGetArrayNames(nullptr) == nullptr; }, missing(1, "cvuVarGetArrayNames")},
      {[] { cvuVarDeleteArray(nullptr); return true; }, missing(1, "cvuVarDelete")},
  };
  // The size 0x10000 has nothing but zeros in its low 16 bits, so it is reported like a size of 0.
  for (const auto &c : cases) {
    bool empty_result = false;
    auto reports = reports_of([&] { empty_result = c.call(); });
    EXPECT_TRUE(empty_result) << c.message;
    ASSERT_EQ(reports.size(), 1u) << c.message;
    EXPECT_EQ(reports[0].message, c.message);
  }
  // The exception: enumerating without a callback does nothing and shows no box.
  EXPECT_TRUE(reports_of([] { cvuVarGetAllNames(nullptr); }).empty());
}

TEST_F(Cvu, ReadAndSetThroughTheInstalledTable) {
  transbuf_setup();
  auto reports = reports_of([] {
    EXPECT_EQ(cvuVarSet("@A", "42"), 1);
    EXPECT_STREQ(cvuVarGetAddr("@A"), "42");
    EXPECT_STREQ(cvuVarGetAddr("@NEW"), "");   // made on the way

    char buffer[64] = "stale";
    EXPECT_EQ(cvuVarGet("@A", 3, buffer, sizeof buffer), 2);
    EXPECT_STREQ(buffer, "42");
    // The doubled backslash is one character in the text. It ends the name, so the reference is
    // @A, and the bit 0x10000 in the result goes with the text that follows.
    EXPECT_EQ(cvuVarGet("@A\\th", 0, buffer, sizeof buffer), 2 | 0x10000);
    EXPECT_STREQ(buffer, "42");
    // Filled again, so that the empty string below shows the buffer was cleared and is not left
    // from before.
    std::strcpy(buffer, "stale");
    EXPECT_EQ(cvuVarGet("A", 0, buffer, sizeof buffer), 1);   // no reference at the start
    EXPECT_STREQ(buffer, "");
    cvuVarSet("@LONG", "abcdefgh");
    // A buffer of 4 holds three characters and the NUL, so the value is cut to "abc".
    EXPECT_EQ(cvuVarGet("@LONG", 0, buffer, 4), 5);
    EXPECT_STREQ(buffer, "abc");

    // The backslash that ends a name is dropped, which lets text follow directly: "@A\th" becomes
    // "42th".
    char *t = cvuVarTranslateBuf("Total: @A, @A\\th", 0);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t, "Total: 42, 42th");
    // The translated text is allocated for the caller, who frees it with free. When there is
    // nothing to replace the result is null, not a copy, even if the text ends with a lone "@".
    std::free(t);
    EXPECT_EQ(cvuVarTranslateBuf("no reference", 0), nullptr);
    EXPECT_EQ(cvuVarTranslateBuf("ends with @", 0), nullptr);
  });
  EXPECT_TRUE(reports.empty());
}

TEST_F(Cvu, ArraysThroughTheInstalledTable) {
  transbuf_setup();
  auto reports = reports_of([] {
    cvuVarSet("@B[1]", "x");
    cvuVarSet("@B[2]", "y");
    EXPECT_EQ(cvuVarGetArrayCount("@B"), 2);
    EXPECT_EQ(cvuVarGetArrayCount("B"), 0);   // lookups compare names as given
    EXPECT_EQ(cvuVarGetArrayCount("@NONE"), 0);
    // The index counts the elements from 0 and is not the text in the brackets: index 0 is @B[1].
    // An index past the last element gives null without a box.
    EXPECT_STREQ(cvuVarGetArrayAddr("@B", 0), "x");
    EXPECT_STREQ(cvuVarGetArrayAddr("@B", 1), "y");
    EXPECT_EQ(cvuVarGetArrayAddr("@B", 2), nullptr);
    EXPECT_EQ(cvuVarGetArrayAddr("@NONE", 0), nullptr);
    // Unlike cvuVarGetAddr, which makes a variable it does not find, the array lookups leave the
    // table as it was.
    EXPECT_EQ(VARlocate_variable(VAR_TABLE, "@NONE"), VAR_NONE);   // nothing made

    char *names = cvuVarGetArrayNames("@B");
    ASSERT_NE(names, nullptr);
    // Every name ends with a NUL and one more NUL closes the list: 5 + 1 + 5 + 1 + 1 = 13 bytes. A
    // plain string comparison would stop after the first name.
    EXPECT_EQ(std::string(names, 13), std::string("@B[1]\0@B[2]\0\0", 13));
    std::free(names);
    EXPECT_EQ(cvuVarGetArrayNames("@A"), nullptr);   // no elements
    EXPECT_EQ(cvuVarGetArrayNames("@NONE"), nullptr);

    // The callback adds to a global that other tests fill too.
    collected.clear();
    cvuVarGetAllNames(collect);
    // Searches for single entries and does not compare the whole list, since the table also holds
    // variables from other tests.
    auto has = [](const std::string &n, const std::string &e, const std::string &v) {
      for (const auto &c : collected)
        if (c == std::make_tuple(n, e, v)) return true;
      return false;
    };
    EXPECT_TRUE(has("@B", "1", "x"));
    EXPECT_TRUE(has("@B", "2", "y"));
    // This test does not set @A; the 42 is the value that ReadAndSetThroughTheInstalledTable gave
    // it earlier in the same process.
    EXPECT_TRUE(has("@A", "(none)", "42"));

    cvuVarDeleteArray("@B");
    EXPECT_EQ(cvuVarGetArrayCount("@B"), 0);
  });
  EXPECT_TRUE(reports.empty());
}

TEST_F(Cvu, TranslateIntoABuffer) {
  transbuf_setup();
  cvuVarSet("@S", "42");
  char dest[8] = "stale";
  // The result is the room the full text needs, 7 characters and the NUL, and it stays 8 however
  // small the buffer is. A caller can compare it with its size to notice a cut.
  EXPECT_EQ(cvuVarTranslateBufToBuf("Sum @S!", 0, dest, sizeof dest), 8);
  EXPECT_STREQ(dest, "Sum 42!");
  // Five bytes take four characters and the NUL, so the text ends after the blank.
  EXPECT_EQ(cvuVarTranslateBufToBuf("Sum @S!", 0, dest, 5), 8);   // cut inside the buffer
  EXPECT_STREQ(dest, "Sum ");
  std::strcpy(dest, "stale");
  // With size 0 not even a NUL may be written.
  EXPECT_EQ(cvuVarTranslateBufToBuf("Sum @S!", 0, dest, 0), 8);   // no room: untouched
  EXPECT_STREQ(dest, "stale");
  // 0 says that there was no reference to replace. The text is not copied in that case; the buffer
  // is emptied.
  EXPECT_EQ(cvuVarTranslateBufToBuf("nothing", 0, dest, sizeof dest), 0);
  EXPECT_STREQ(dest, "");
}

TEST_F(Cvu, SystemVariablesAndPartialTables) {
  transbuf_setup();
  // The number is an offset from VAR_SYS_BASE, as the next line shows by reading the same variable
  // directly.
  cvuData.set_system(30, "77");
  EXPECT_STREQ(VARget_vvalue(VAR_SYS_BASE + 30), "77");
  cvuData.set_system(0, "1");   // nothing
  cvuData.set_system(38, "1");
  // A table installed with an empty slot reports like a missing table.
  CvuCallbacks partial = cvuData;
  // The slot is cleared in a copy, so cvuData stays complete and can be installed again.
  partial.get_addr = nullptr;
  cvuInit(&partial);
  auto reports = reports_of([] { EXPECT_EQ(cvuVarGetAddr("@A"), nullptr); });
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].message, not_installed(24001, "cvuVarGetAddr(@A)"));
  // The complete table goes back in, so nothing after this works with the one that lacks a slot.
  transbuf_setup();

  // The message goes to standard output and not into a box, so it is caught there; a blank stands
  // before the line end.
  testing::internal::CaptureStdout();
  EXPECT_EQ(cvHandleErr(nullptr, "trouble"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "trouble \n");
}

}  // namespace
