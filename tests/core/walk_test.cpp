// The icon walk: groups, loops, If branches, sub-flows, exit requests and
// the state stack, with handlers of the test's own in the dispatch table.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/dispatch.h"
#include "core/globals.h"
#include "core/packet.h"
#include "core/report.h"
#include "core/walk.h"

namespace {

constexpr std::uint16_t T_STEP = 6;     // a type without a handler of its own
// Loop-end icons need a type apart from T_STEP because their handler returns the alt link rather
// than the next link.
constexpr std::uint16_t T_LOOPEND = 102;

// Names of the icons whose handler was called, in call order. An icon the walk passes over leaves
// no entry, so comparing this with an expected list proves both what ran and what did not.
std::vector<std::string> trace;
// Keyed by icon name, not by handle: icons sharing a name share one action, and a later assignment
// under that name replaces the earlier one.
std::map<std::string, std::function<IcoHandle(IcoPacket *)>> actions;

// The name is recorded before the action runs, so an icon that ends the walk still shows up in the
// trace. The action's return value goes straight to the walk as the handler's result; without an
// action the icon simply passes on to its next link.
IcoHandle step_handler(CvHandle, IcoPacket *p) {
  std::string name = p->name ? p->name : "";
  trace.push_back(name);
  auto it = actions.find(name);
  if (it != actions.end()) return it->second(p);
  return p->next;
}

// Jumps back by returning alt, which loop() points at the first icon of the body.
IcoHandle loopend_handler(CvHandle, IcoPacket *p) {
  trace.push_back(p->name ? p->name : "");
  return p->alt;
}

// Each test builds its flow from icons made here and runs it through the real walk with the
// handlers above. The dispatch table and the walk's request flags are globals, so SetUp has to
// bring them to a known state before every test and TearDown has to give the table back.
class Walk : public ::testing::Test {
 protected:
  // Copy of the whole table taken before any row is replaced. It also lets the table row test look
  // at the original flags.
  RunProcEntry saved[RUN_PROC_ROWS];
  // Every handle that icon() returned, each freed once in TearDown. A packet that the walk itself
  // frees must not be entered here.
  std::vector<IcoHandle> made;

  void SetUp() override {
    std::copy(run_proc_table, run_proc_table + RUN_PROC_ROWS, saved);
    // The replacement rows carry flags 0, so whatever flags the real rows of these types have play
    // no part in the walk tests.
    run_proc_table[T_STEP] = {step_handler, 0};
    run_proc_table[ICO_T_IF] = {step_handler, 0};
    run_proc_table[ICO_T_SUBROUTINE] = {step_handler, 0};
    run_proc_table[ICO_T_SUBAPP] = {step_handler, 0};
    run_proc_table[T_LOOPEND] = {loopend_handler, 0};
    trace.clear();
    actions.clear();
    // Requests left over from an earlier test would otherwise be acted on by the next walk.
    meta_v = 0;
    exit_loop_count = 0;
    exiting_help = 0;
    USER_ESCAPE = 0;
    stack_index = 0;
  }
  void TearDown() override {
    std::copy(saved, saved + RUN_PROC_ROWS, run_proc_table);
    for (IcoHandle h : made) ICOdlc_packet(h, ICOpacket(h));
  }

  IcoHandle icon(const char *name, std::uint16_t type = T_STEP) {
    IcoHandle h = ICOnew_packet(0);
    ICOpacket(h)->type = type;
    ICOput_name(h, name);
    ICOpacket(h)->next = ICO_NONE;
    made.push_back(h);
    return h;
  }
  // Links the icons as one chain and returns its first icon.
  IcoHandle chain(std::initializer_list<IcoHandle> icons) {
    // Only the links between the listed icons are written. The last icon keeps its own next, which
    // icon() set to ICO_NONE, so the chain ends there. An empty list gives ICO_NONE.
    IcoHandle prev = ICO_NONE, first = ICO_NONE;
    for (IcoHandle h : icons) {
      if (ICOisact(prev)) ICOpacket(prev)->next = h;
      else first = h;
      prev = h;
    }
    return first;
  }
  IcoHandle group(const char *name, std::initializer_list<IcoHandle> contents, bool loop = false) {
    IcoHandle g = icon(name);
    ICOpacket(g)->child = chain(contents);
    // Sets the flag only. No loop-end icon is added, so nothing jumps back; loop() builds a body
    // that repeats.
    if (loop) ICOpacket(g)->flags |= ICO_F_LOOP;
    return g;
  }
  // A loop group whose body runs `body` and jumps back from a loop-end icon.
  IcoHandle loop(const char *name, std::initializer_list<IcoHandle> body) {
    IcoHandle end = icon((std::string(name) + ".end").c_str(), T_LOOPEND);
    // chain() takes an initializer list, which cannot be made from a vector filled at run time, so
    // the body with its added end icon is linked by the same steps here.
    std::vector<IcoHandle> all(body);
    all.push_back(end);
    IcoHandle g = icon(name);
    ICOpacket(g)->flags |= ICO_F_LOOP;
    IcoHandle first = ICO_NONE, prev = ICO_NONE;
    for (IcoHandle h : all) {
      if (ICOisact(prev)) ICOpacket(prev)->next = h;
      else first = h;
      prev = h;
    }
    ICOpacket(g)->child = first;
    // Closes the cycle. The end icon always jumps back, so something in the body has to request an
    // exit or the walk would not finish.
    ICOpacket(end)->alt = first;
    return g;
  }
  static std::vector<std::string> seq(std::initializer_list<const char *> names) {
    return std::vector<std::string>(names.begin(), names.end());
  }
};

// A counter that leaves `loops` loops on its n-th call.
std::function<IcoHandle(IcoPacket *)> exit_after(int n, int loops) {
  // The count lives behind a shared pointer so that the lambda, whose captures are read-only, can
  // still change it, and so that copies of the std::function go on counting together.
  auto count = std::make_shared<int>(0);
  return [=](IcoPacket *p) -> IcoHandle {
    // With n = 2 the first call counts to 1 and passes on to the next icon; the second counts to 2
    // and makes the request.
    if (++*count < n) return p->next;
    exit_loop_count = loops;
    meta_v |= META_LOOPS;
    return ICO_NONE;
  };
}

// A walk that reaches the end of its top chain returns ICO_NONE.
TEST_F(Walk, ChainRunsInOrder) {
  IcoHandle head = chain({icon("a"), icon("b"), icon("c")});
  EXPECT_EQ(RUNmeta_p(head), ICO_NONE);
  EXPECT_EQ(trace, seq({"a", "b", "c"}));
}

TEST_F(Walk, GroupContentsRunAndTheGroupItselfDoesNot) {
  IcoHandle head = chain({icon("a"), group("G", {icon("c1"), icon("c2")}), icon("b")});
  RUNmeta_p(head);
  EXPECT_EQ(trace, seq({"a", "c1", "c2", "b"}));
}

TEST_F(Walk, SwitchedOffGroupIsPassedOverWithItsContents) {
  IcoHandle g = group("G", {icon("c1")});
  ICOpacket(g)->flags |= ICO_F_OFF;
  IcoHandle off = icon("off");
  ICOpacket(off)->flags |= ICO_F_OFF;
  RUNmeta_p(chain({icon("a"), g, off, icon("b")}));
  EXPECT_EQ(trace, seq({"a", "b"}));
}

TEST_F(Walk, IfAlternativeIsALevelOfItsOwn) {
  IcoHandle i = icon("if", ICO_T_IF);
  ICOpacket(i)->alt = chain({icon("x1"), icon("x2")});
  // ICO_ALTERNATIVE is not an icon to go to but asks the walk to enter the alt chain. When x2 ends
  // that chain, the walk resumes at the If's own next, z, and the level is off the stack again.
  actions["if"] = [](IcoPacket *) { return ICO_ALTERNATIVE; };
  RUNmeta_p(chain({i, icon("z")}));
  EXPECT_EQ(trace, seq({"if", "x1", "x2", "z"}));
  EXPECT_EQ(stack_index, 0);
}

TEST_F(Walk, IfWithoutAlternativeGoesOn) {
  IcoHandle i = icon("if", ICO_T_IF);
  actions["if"] = [](IcoPacket *) { return ICO_ALTERNATIVE; };
  RUNmeta_p(chain({i, icon("z")}));
  EXPECT_EQ(trace, seq({"if", "z"}));
}

TEST_F(Walk, SwitchedOffIfReachedAsAlternativePassesToTheNextAlternative) {
  IcoHandle i = icon("if", ICO_T_IF);
  IcoHandle x1 = icon("x1", ICO_T_IF), x2 = icon("x2", ICO_T_IF);
  ICOpacket(i)->alt = x1;
  // The origin link marks x1 as part of a branch. That is what makes the walk follow its alt to x2
  // when it is switched off, rather than its next, x1.next.
  ICOpacket(x1)->origin = i;
  ICOpacket(x1)->flags |= ICO_F_OFF;
  ICOpacket(x1)->alt = x2;
  ICOpacket(x1)->next = icon("x1.next");
  ICOpacket(x2)->origin = i;
  actions["if"] = [](IcoPacket *) { return ICO_ALTERNATIVE; };
  RUNmeta_p(chain({i, icon("z")}));
  EXPECT_EQ(trace, seq({"if", "x2", "z"}));

  // First of its chain (no branch origin): it continues at its next link.
  trace.clear();
  IcoHandle lone = icon("lone", ICO_T_IF);
  ICOpacket(lone)->flags |= ICO_F_OFF;
  ICOpacket(lone)->alt = icon("never");
  RUNmeta_p(chain({lone, icon("after")}));
  EXPECT_EQ(trace, seq({"after"}));
}

TEST_F(Walk, LeaveOneLoopFromInsideAGroupAndAnIf) {
  IcoHandle i = icon("if", ICO_T_IF);
  IcoHandle ex = icon("exit");
  ICOpacket(i)->alt = ex;
  actions["if"] = [](IcoPacket *) { return ICO_ALTERNATIVE; };
  // On the first pass the exit icon returns its empty next, so the If level and the group end
  // normally and L.end jumps back. On the second pass it requests one loop, which must drop the If
  // level and the group as well before "after" runs.
  actions["exit"] = exit_after(2, 1);
  IcoHandle body_group = group("G", {icon("b1"), i});
  RUNmeta_p(chain({loop("L", {body_group}), icon("after")}));
  EXPECT_EQ(trace, seq({"b1", "if", "exit", "L.end", "b1", "if", "exit", "after"}));
  EXPECT_EQ(meta_v & META_LOOPS, 0);
  EXPECT_EQ(stack_index, 0);
}

TEST_F(Walk, LeaveTwoNestedLoopsContinuesAfterTheOuter) {
  // One request for two loops: neither inner.end nor the "never" icon behind the inner loop may
  // run.
  actions["exit"] = exit_after(1, 2);
  IcoHandle inner = loop("inner", {icon("exit")});
  RUNmeta_p(chain({loop("outer", {inner, icon("never")}), icon("after")}));
  EXPECT_EQ(trace, seq({"exit", "after"}));
  EXPECT_EQ(stack_index, 0);
}

TEST_F(Walk, LeavingMoreLoopsThanThereAreEndsTheWalk) {
  // Five loops are requested and only two exist. The walk does not stop at the outermost one and
  // go on; "after" is skipped too, and the stack still ends empty.
  actions["exit"] = exit_after(1, 5);
  IcoHandle inner = loop("inner", {icon("exit")});
  RUNmeta_p(chain({loop("outer", {inner}), icon("after")}));
  EXPECT_EQ(trace, seq({"exit"}));
  EXPECT_EQ(stack_index, 0);
}

TEST_F(Walk, LeaveGroupAbandonsIfBranchesAndContinuesAfterTheGroup) {
  IcoHandle i = icon("if", ICO_T_IF);
  ICOpacket(i)->alt = chain({icon("leave"), icon("never1")});
  actions["if"] = [](IcoPacket *) { return ICO_ALTERNATIVE; };
  // The request is made one If level inside G, so both the rest of the branch (never1) and the
  // rest of the group (never2) have to be dropped.
  actions["leave"] = [](IcoPacket *) {
    meta_v |= META_GROUP;
    return ICO_NONE;
  };
  RUNmeta_p(chain({group("G", {i, icon("never2")}), icon("after")}));
  EXPECT_EQ(trace, seq({"if", "leave", "after"}));
  EXPECT_EQ(meta_v & META_GROUP, 0);
}

TEST_F(Walk, StopUnwindsEverything) {
  actions["stop"] = [](IcoPacket *) {
    meta_v |= META_STOP;
    return ICO_NONE;
  };
  RUNmeta_p(chain({group("G", {group("H", {icon("stop"), icon("never")}), icon("never")}), icon("never")}));
  EXPECT_EQ(trace, seq({"stop"}));
  EXPECT_EQ(stack_index, 0);
}

TEST_F(Walk, EscapeEndsTheWalkAfterTheIcon) {
  // The action returns a valid next icon, yet c must not run: the escape is noticed after the
  // handler returns and turns into META_STOP.
  actions["b"] = [](IcoPacket *p) {
    USER_ESCAPE = 1;
    return p->next;
  };
  RUNmeta_p(chain({group("G", {icon("a"), icon("b"), icon("c")}), icon("d")}));
  EXPECT_EQ(trace, seq({"a", "b"}));
  EXPECT_NE(meta_v & META_STOP, 0);
  // Cleared by hand because TearDown does not touch it.
  USER_ESCAPE = 0;
}

TEST_F(Walk, SubFlowsArePushedAndReturnToTheCallersNext) {
  IcoHandle sub_head = chain({icon("s1"), icon("s2")});
  IcoHandle app_head = chain({icon("q1")});
  // For these two types the returned handle is the head of a sub-flow, and the caller's next is
  // taken up when that flow ends. ICO_NONE means there is no sub-flow to enter, so "nocall" goes
  // directly to "end".
  actions["call"] = [=](IcoPacket *) { return sub_head; };
  actions["app"] = [=](IcoPacket *) { return app_head; };
  actions["nocall"] = [](IcoPacket *) { return ICO_NONE; };
  RUNmeta_p(chain({icon("call", ICO_T_SUBROUTINE), icon("app", ICO_T_SUBAPP), icon("nocall", ICO_T_SUBROUTINE),
                   icon("end")}));
  EXPECT_EQ(trace, seq({"call", "s1", "s2", "app", "q1", "nocall", "end"}));
}

TEST_F(Walk, LeaveSubApplicationContinuesAfterItsIcon) {
  IcoHandle app_head = chain({group("G", {icon("leave"), icon("never")}), icon("never")});
  actions["app"] = [=](IcoPacket *) { return app_head; };
  actions["leave"] = [](IcoPacket *) {
    meta_v |= META_SUBAPP;
    return ICO_NONE;
  };
  RUNmeta_p(chain({icon("app", ICO_T_SUBAPP), icon("after")}));
  EXPECT_EQ(trace, seq({"app", "leave", "after"}));
  EXPECT_EQ(meta_v & META_SUBAPP, 0);
}

TEST_F(Walk, AnObjectApplicationsOwnIconIsFreedWhenItsLevelEndsAndAFlowsIconNever) {
  struct Case {
    const char *name;
    bool leave;  // ends by the leave-object-application exit, else runs to its end
  } cases[] = {{"runs to its end", false}, {"leave exit", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    trace.clear();
    IcoHandle app_head = chain({icon("q1"), icon(c.leave ? "leave" : "q2")});
    // Assigned again in each case because the lambda holds this case's app_head by value.
    actions["objapp"] = [=](IcoPacket *) { return app_head; };
    actions["leave"] = [](IcoPacket *) {
      meta_v |= META_SUBAPP;
      exiting_objapp = 1;
      return ICO_NONE;
    };
    // Made without icon(), so it is not in `made`. RUNown_packet hands it to the walk, which frees
    // it when its level ends; listing it in the fixture too would free it twice.
    IcoHandle synth = ICOnew_packet(0);
    ICOpacket(synth)->type = ICO_T_SUBAPP;
    ICOput_name(synth, "objapp");
    ICOpacket(synth)->next = icon("after");
    RUNown_packet(synth);
    RUNmeta_p(synth);
    EXPECT_EQ(trace, seq({"objapp", "q1", c.leave ? "leave" : "q2", "after"}));
    EXPECT_FALSE(RUNowns_packet(synth));  // freed (ASan reports a leak otherwise)
    EXPECT_EQ(exiting_objapp, 0);
  }

  // The same exit inside an ordinary sub-application of the flow leaves its
  // icon alone: the flow still owns it (the fixture frees it).
  trace.clear();
  IcoHandle app_head = chain({icon("leave")});
  actions["app"] = [=](IcoPacket *) { return app_head; };
  IcoHandle app = icon("app", ICO_T_SUBAPP);
  // The "leave" action is still the one set in the loop above, so it raises exiting_objapp here as
  // well.
  RUNmeta_p(chain({app, icon("after")}));
  EXPECT_EQ(trace, seq({"app", "leave", "after"}));
  EXPECT_STREQ(ICOpacket(app)->name, "app");
  EXPECT_EQ(exiting_objapp, 0);
}

TEST_F(Walk, TheHundredAndFirstLevelOverflowsTheStack) {
  IcoHandle inner = icon("deep");
  // Each turn wraps one more group around the icon, so "deep" lies 101 levels down and the
  // overflow comes before it can run.
  for (int i = 0; i < 101; ++i) inner = group("G", {inner});
  IcoHandle end = RUNmeta_p(chain({inner, icon("after")}));
  EXPECT_TRUE(trace.empty());
  EXPECT_STREQ(CVerr_text, "STACK OVERFLOW!");
  // Unlike a walk that runs to its end, the overflowing one returns an active handle.
  EXPECT_TRUE(ICOisact(end));

  // A hundred levels still fit.
  trace.clear();
  // The second walk has to start from an empty stack, whatever depth the first one stopped at.
  stack_index = 0;
  IcoHandle ok = icon("deep");
  for (int i = 0; i < 100; ++i) ok = group("G", {ok});
  RUNmeta_p(ok);
  EXPECT_EQ(trace, seq({"deep"}));
}

TEST_F(Walk, DispatchPassesOverTypesWithoutHandlers) {
  IcoHandle a = icon("a", 13), b = icon("b", 127), c = icon("c", 130), d = icon("d");
  RUNmeta_p(chain({a, b, c, d}));
  EXPECT_EQ(trace, seq({"d"}));
  EXPECT_EQ(CURRENT_WINDOW, -1);
}

TEST_F(Walk, DispatchTableRowsKeepTheirFlags) {
  // Table rows as the handlers expect them, whether or not built yet.
  struct Row {
    int type;
    std::uint32_t flags;
  } rows[] = {{0, 0x13}, {1, 0x01}, {14, 0x13}, {36, 0x14}, {55, 0x10}, {74, 0x08},
              {82, 0x11}, {103, 0x11}, {106, 0x01}, {121, 0x10}, {6, 0}, {127, 0}};
  // SetUp has put rows with flags 0 over several types, so the original rows must come back before
  // their flags can be compared.
  std::copy(saved, saved + RUN_PROC_ROWS, run_proc_table);
  for (const Row &r : rows) EXPECT_EQ(run_proc_table[r.type].flags, r.flags) << "type " << r.type;
}

TEST_F(Walk, ARunClearsALeftOverEndHelpRequest) {
  // An end-help exit met outside help leaves the request set; the next run
  // must still walk past its first group.
  exiting_help = 1;
  IcoHandle head = chain({group("G", {icon("a")}), icon("b")});
  RUNcall_meta(head);
  EXPECT_EQ(trace, seq({"a", "b"}));
  EXPECT_EQ(doing_run, 0);
}

TEST_F(Walk, ASecondRunIsRefusedWhileOneIsActive) {
  // Stands in for an active run. The refused call leaves the flag alone, so the test clears it at
  // the end; otherwise later runs would be refused too.
  doing_run = 1;
  RUNcall_meta(chain({icon("a")}));
  EXPECT_TRUE(trace.empty());
  EXPECT_STREQ(CVerr_text, "Quendal is already executing ...");
  doing_run = 0;
}

}  // namespace
