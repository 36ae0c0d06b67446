// Subroutines and sub-applications in flows: a fresh variable scope with
// arguments and results passed by list, nesting to ten levels, flows kept
// loaded by name and read again only after an unload, and the tables' limits.
#include "tests/core/qdflow.h"

#include "core/subr.h"

namespace {

using flowkit::get;

constexpr std::uint16_t T_SUBR = 7, T_ASSIGN = 32, T_SUBAPP = 88, T_EXIT = 89, T_PROGRAM = 90;
constexpr std::uint16_t RUN = 137, LOAD = 176, UNLOAD = 218, LEAVE_SUBR = 244;

struct Subroutines : ::testing::Test {
  static void SetUpTestSuite() { flowkit::load_messages(); }
  void SetUp() override { flowkit::clear_variables(); }
  void TearDown() override { flowkit::clear_variables(); }
};

TEST_F(Subroutines, FreshScopeArgumentsAndResults) {
  Flow sub;
  int asgn = sub.add(T_ASSIGN, {T("@P1, @P2 ,@P3,@PA")});
  int seen = sub.variable("@SEEN", "@KEEP");   // the caller's variable is not visible
  int out = sub.variable("@OUT", "@P1 + @P2");
  int change = sub.variable("@PA[1]", "'changed'");
  int ex = sub.add(T_EXIT, {W(LEAVE_SUBR), T("@OUT,@PA,@SEEN,@P3")});
  sub[asgn].next = seen;
  sub[seen].next = out;
  sub[out].next = change;
  sub[change].next = ex;
  std::string path = sub.write("sub.qd");

  Flow main;
  int call = main.add(T_SUBR, {T(path), T("@A,37,@ARR[2],@ARR"), T("@R1,@R2,@R3,@R4"), W(RUN)});
  main[call].next = main.variable("@AFTER", "@R1 + 1");
  flowkit::set("@A", "5");
  flowkit::set("@KEEP", "k");
  flowkit::set("@ARR[1]", "x");
  flowkit::set("@ARR[2]", "y");
  run_course(main);
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  EXPECT_EQ(get("@R1"), "42");
  EXPECT_EQ(get("@AFTER"), "43");
  EXPECT_EQ(get("@R2[1]"), "changed");   // the whole array came back
  EXPECT_EQ(get("@R2[2]"), "y");
  EXPECT_EQ(get("@R3"), "");
  EXPECT_EQ(get("@R4"), "y");            // an element passed in
  EXPECT_EQ(get("@ARR[1]"), "x");        // the caller's array is its own
  EXPECT_EQ(get("@KEEP"), "k");
  EXPECT_EQ(get("@P1"), "(missing)");    // the subroutine's scope has gone
  EXPECT_EQ(RUNsubroutine_depth(), 0);
}

TEST_F(Subroutines, TenLevelsDeepTheEleventhRefused) {
  // A subroutine that calls itself; each level counts one more.
  Flow self;
  std::string path = rwh::tmp().file("self.qd");
  int asgn = self.add(T_ASSIGN, {T("@N")});
  int inc = self.variable("@M", "@N + 1");
  int again = self.add(T_SUBR, {T(path), T("@M"), T("@DEEPEST"), W(RUN)});
  int ex = self.add(T_EXIT, {W(LEAVE_SUBR), T("@M")});
  self[asgn].next = inc;
  self[inc].next = again;
  self[again].next = ex;
  self.write("self.qd");
  Flow main;
  main.add(T_SUBR, {T(path), T("0"), T("@TOP"), W(RUN)});
  std::string out = flowkit::reports([&] { run_course(main); });
  EXPECT_EQ(out, "RUNERR-E-ERROR: Variable stack table is full.\n");
  EXPECT_EQ(get("@TOP"), "1");
  EXPECT_EQ(RUNsubroutine_depth(), 0);
}

TEST_F(Subroutines, ArgumentListLongerThanParameters) {
  Flow sub;
  sub.add(T_ASSIGN, {T("@P1")});
  std::string path = sub.write("short.qd");
  Flow main;
  int call = main.add(T_SUBR, {T(path), T("1,2"), T(""), W(RUN)});
  main[call].next = main.variable("@AFTER", "'yes'");
  std::string out = flowkit::reports([&] { run_course(main); });
  EXPECT_EQ(out, "RUNERR-E-ERROR : (SUBR) Variable not found.\n");
  EXPECT_EQ(get("@AFTER"), "yes");   // the caller goes on
}

TEST_F(Subroutines, SubApplicationsLoadedOnceByName) {
  Flow one;
  one.variable("@COUNT", "@COUNT + 1");
  std::string app = one.write("app.qd");
  Flow other;
  other.variable("@COUNT", "100");
  std::string replacement = other.write("app2.qd");

  Flow main;
  int a = main.add(T_SUBAPP, {T(app), W(RUN)});
  // The file changes on disk; the loaded flow is what runs until unloaded.
  int cp = main.add(T_PROGRAM, {T("/bin/cp " + replacement + " " + app)});
  main[cp].name = "EXEC/W";
  int b = main.add(T_SUBAPP, {T(app), W(RUN)});
  int check = main.variable("@SECOND", "@COUNT");
  int unload = main.add(T_SUBAPP, {T(app), W(UNLOAD)});
  int c = main.add(T_SUBAPP, {T("APP.QD"), W(RUN)});   // names compare without case
  main[a].next = cp;
  main[cp].next = b;
  main[b].next = check;
  main[check].next = unload;
  main[unload].next = c;
  flowkit::set("@COUNT", "0");
  std::string out = flowkit::reports([&] { run_course(main); });
  EXPECT_EQ(get("@SECOND"), "2");
  (void)out;
}

TEST_F(Subroutines, TableLimitsAndMissingFiles) {
  Flow one;
  one.variable("@X", "1");
  std::string base = one.write("t.qd");
  Flow main;
  int prev = main.add(T_SUBAPP, {T(rwh::tmp().file("missing.qd")), W(RUN)});
  int first = prev;
  for (int i = 0; i < QD_TABLE_SIZE + 1; ++i) {
    std::string name = 't' + std::to_string(i) + ".qd";
    one.write(name);
    int next = main.add(T_SUBAPP, {T(rwh::tmp().file(name)), W(LOAD)});
    main[prev].next = next;
    prev = next;
  }
  main[prev].next = main.variable("@NOT_REACHED", "1");
  (void)first;
  (void)base;
  std::string out = flowkit::reports([&] { run_course(main); });
  EXPECT_NE(out.find("missing.qd"), std::string::npos) << out;
  EXPECT_NE(out.find("ERROR Quendal Table is Full."), std::string::npos) << out;
  EXPECT_EQ(get("@NOT_REACHED"), "(missing)");

  Flow unload;
  int u = unload.add(T_SUBAPP, {T(base), W(UNLOAD)});
  unload[u].next = unload.variable("@AFTER", "1");
  out = flowkit::reports([&] { run_course(unload); });
  EXPECT_EQ(out, "RUNERR-E-ERROR Quendal not Loaded.\n");
  EXPECT_EQ(get("@AFTER"), "(missing)");   // the run stopped
}

}  // namespace
