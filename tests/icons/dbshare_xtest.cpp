// Two runs of the program on one database file at once, as two copies of a
// flow meet on a kiosk's shared file: each keeps what the other wrote. The
// runs are real runshow processes on this test's display; where the test
// needs one run to wait for the other, its flow waits for a file the test
// makes (a loop of EXIST and short pauses). And a run waiting for a lock
// that a stopped program holds ends on the user's escape.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "icons/database.h"
#include "tests/core/qdflow.h"

namespace {

constexpr std::uint16_t T_DATABASE = 4, T_GROUP = 6, T_IF = 68, T_PAUSE = 85, T_EXIT = 89, T_LOOP_START = 101,
                        T_LOOP_END = 102, T_LOOP_INDEX = 2;
constexpr std::uint16_t LOOP_FLAGS = 0x0012, NE = 294, TEXTS = 115, LEAVE_LOOP = 181, RESTART = 264;

std::string in_tmp(const std::string &name) { return rwh::tmp().file(name); }

// A flow of steps, each continuing with the next.
class Course {
 public:
  Course &db(const std::string &command) { return step(f_.add(T_DATABASE, {T(command)})); }
  // A file made, for the test to see how far the run has come.
  Course &signal(const std::string &name) { return db("CREATE " + in_tmp(name) + " FROM " + in_tmp("flag.fmt")); }
  // Waits until the test makes the file.
  Course &wait_for(const std::string &name) {
    const int group = f_.add(T_GROUP, {});
    f_[group].flags = LOOP_FLAGS;
    const int start = f_.add(T_LOOP_START, {});
    const int exist = f_.add(T_DATABASE, {T("EXIST " + in_tmp(name))});
    const int check = f_.add(T_IF, {R("@_FOUND"), W(NE), T(".T."), W(TEXTS)});
    const int pause = f_.add(T_PAUSE, {T("0.02")});
    const int end = f_.add(T_LOOP_END, {});
    const int leave = f_.add(T_EXIT, {W(LEAVE_LOOP)});
    f_[group].child = start;
    f_[start].next = exist;
    f_[exist].next = check;
    f_[check].next = pause;
    f_[check].alt = leave;
    f_[leave].origin = check;
    f_[pause].next = end;
    f_[end].alt = start;
    return step(group);
  }
  // `times` records added, NAME the text given and QTY counting from 1; a
  // pause of `pause` seconds after each lets two runs take turns.
  Course &add_records(int times, const std::string &name, const std::string &pause_s) {
    step(f_.variable("@I", "0"));
    const int group = f_.add(T_GROUP, {});
    f_[group].flags = LOOP_FLAGS;
    const int index = f_.add(T_LOOP_INDEX, {T("@I"), T(std::to_string(times)), W(RESTART)});
    const int add = f_.add(T_DATABASE, {T("ADD")});
    const int name_it = f_.add(T_DATABASE, {T("REPLACE NAME WITH '" + name + "'")});
    const int number = f_.add(T_DATABASE, {T("REPLACE QTY WITH @I")});
    const int pause = f_.add(T_PAUSE, {T(pause_s)});
    const int end = f_.add(T_LOOP_END, {});
    f_[group].child = index;
    f_[index].next = add;
    f_[add].next = name_it;
    f_[name_it].next = number;
    f_[number].next = pause;
    f_[pause].next = end;
    f_[end].alt = index;
    return step(group);
  }
  std::string write(const std::string &name) const { return f_.write(name); }

 private:
  Course &step(int icon) {
    if (last_) f_[last_].next = static_cast<std::uint16_t>(icon);
    last_ = icon;
    return *this;
  }
  Flow f_;
  int last_ = 0;
};

runkit::Run start(const Course &course, const std::string &name) {
  return runkit::Run(course.write(name + ".qd"), testkit::env("DISPLAY"), testkit::free_port(), in_tmp(name + ".err"));
}

// A guard against a run that never ends, far beyond what a busy machine
// takes: then it is killed.
constexpr double GUARD_S = 100;

bool wait_for_file(const std::string &name) { return runkit::wait_for_file(in_tmp(name), GUARD_S); }

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// NAME:QTY of each record dbfread lists (it reads up to the end byte).
std::vector<std::string> dbfread_rows(const std::string &path) {
  const testkit::RunResult r = testkit::run(
      {"/usr/bin/python3", "-c",
       "import sys, dbfread\n"
       "for r in dbfread.DBF(sys.argv[1]): print('%s:%s' % (r['NAME'], r['QTY']))\n",
       path});
  EXPECT_EQ(r.status, 0) << r.err;
  return lines_of(r.out);
}

// NAME:QTY of each live record dbfdump lists (it reads as many as the
// header's count says).
std::vector<std::string> dbfdump_rows(const std::string &path) {
  const testkit::RunResult r = testkit::run({"/usr/bin/dbfdump", path});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> out;
  const std::vector<std::string> lines = lines_of(r.out);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].find("(DELETED)") != std::string::npos) continue;
    char name[64] = "", qty[64] = "";
    if (std::sscanf(lines[i].c_str(), "%63s %63s", name, qty) == 2) out.push_back(std::string(name) + ":" + qty);
  }
  return out;
}

std::string joined(const std::vector<std::string> &v) {
  std::string out;
  for (const std::string &s : v) out += s + " ";
  return out;
}

// A file of three records, R1:1 R2:2 R3:3, made by shapelib; the format
// file the flows make their signal files from.
std::string three_records(const std::string &name) {
  const std::string path = in_tmp(name);
  unlink(path.c_str());
  EXPECT_EQ(testkit::run({"/usr/bin/dbfcreate", path, "-s", "NAME", "10", "-n", "QTY", "5", "0"}).status, 0);
  for (const char *r : {"R1", "R2", "R3"})
    EXPECT_EQ(testkit::run({"/usr/bin/dbfadd", path, r, std::string(1, r[1])}).status, 0);
  testkit::write_file(in_tmp("flag.fmt"), "DBASE\nFLAG,C,1,0\n");
  return path;
}

void forget(const std::vector<std::string> &names) {
  for (const std::string &n : names) unlink(in_tmp(n).c_str());
}

// Run A opens the file and waits; run B adds a record and closes the file
// meanwhile; then A adds its own.
TEST(TwoRuns, AddsOfBothAreKept) {
  const std::string db = three_records("both.dbf");
  forget({"a_ready.dbf", "a_go.dbf"});
  runkit::Run a = start(Course()
                          .db("USE " + db)
                          .signal("a_ready.dbf")
                          .wait_for("a_go.dbf")
                          .db("ADD")
                          .db("REPLACE NAME WITH 'A'")
                          .db("REPLACE QTY WITH 1")
                          .db("CLOSE"),
                      "adds_a");
  ASSERT_TRUE(wait_for_file("a_ready.dbf"));
  runkit::Run b = start(
      Course().db("USE " + db).db("ADD").db("REPLACE NAME WITH 'B'").db("REPLACE QTY WITH 2").db("CLOSE"), "adds_b");
  EXPECT_EQ(b.finish(GUARD_S), 0) << b.errors();
  testkit::write_file(in_tmp("a_go.dbf"), "");
  EXPECT_EQ(a.finish(GUARD_S), 0) << a.errors();
  EXPECT_EQ(joined(dbfread_rows(db)), "R1:1 R2:2 R3:3 B:2 A:1 ");
  EXPECT_EQ(joined(dbfdump_rows(db)), "R1:1 R2:2 R3:3 B:2 A:1 ");
}

// Run A finds R3 and waits; run B deletes R1 and closes the file meanwhile;
// then A changes the record it found. The change reaches the file, at R3.
TEST(TwoRuns, AWriteReachesTheRecordItFoundAfterAnotherRunClosed) {
  const std::string db = three_records("found.dbf");
  forget({"a_ready.dbf", "a_go.dbf"});
  runkit::Run a = start(Course()
                          .db("USE " + db)
                          .db("LOCATE NAME = 'R3'")
                          .signal("a_ready.dbf")
                          .wait_for("a_go.dbf")
                          .db("REPLACE NAME WITH 'fromA'")
                          .db("CLOSE"),
                      "found_a");
  ASSERT_TRUE(wait_for_file("a_ready.dbf"));
  runkit::Run b = start(Course().db("USE " + db).db("LOCATE NAME = 'R1'").db("DELETE").db("CLOSE"), "found_b");
  EXPECT_EQ(b.finish(GUARD_S), 0) << b.errors();
  testkit::write_file(in_tmp("a_go.dbf"), "");
  EXPECT_EQ(a.finish(GUARD_S), 0) << a.errors();
  EXPECT_EQ(joined(dbfread_rows(db)), "R2:2 fromA:3 ");
  EXPECT_EQ(joined(dbfdump_rows(db)), "R2:2 fromA:3 ");
}

// The window of a report box (its title is a blank) once one shows, or 0.
Window report_box() {
  const std::vector<std::string> boxes = runkit::visible_windows(" ");
  return boxes.empty() ? 0 : std::stoul(boxes.front());
}

// Waits for the run to end; a report box it shows meanwhile is answered
// as a person would, with Return. How many were answered, or -1 when the
// run had not ended by the guard (then it is killed); its exit status in
// `status`.
int answer_reports_until_ended(runkit::Run &r, int &status) {
  int answered = 0;
  // A box given Return is counted once it has gone, whenever that is: on a
  // busy machine it may go only after the run has gone on to its end.
  Window pressed = 0;
  auto count_gone = [&](Window box) {
    if (pressed && box != pressed) {
      ++answered;
      pressed = 0;
    }
  };
  const bool ended = runkit::wait_until(
      [&] {
        const Window box = report_box();
        count_gone(box);
        if (r.ended()) return true;
        if (box) {
          // Typed again while the box stays (a key lost on a busy machine).
          runkit::xdo({"windowfocus", "--sync", std::to_string(box)});
          runkit::xdo({"key", "--window", std::to_string(box), "Return"});
          pressed = box;
          runkit::wait_until([&] { return report_box() != box; }, 1);
        }
        return false;
      },
      GUARD_S);
  count_gone(report_box());
  if (!ended) {
    r.stop();
    return -1;
  }
  status = r.status();
  return answered;
}

// Two copies of a flow that starts its database with CREATE: run A
// creates and uses the file, adds A:1 and waits; run B, started meanwhile,
// would create the file anew. A's file is not taken from under it: B is
// told (a report, and its run stops, as after any CREATE that cannot be
// done), and what A adds after the wait reaches the file the name names.
// B's format has the same fields as A's, or others.
TEST(TwoRuns, CreateKeepsAFileAnotherRunHasInUse) {
  const struct {
    const char *what;
    const char *b_format;
  } cases[] = {
      {"the same fields", "DBASE\nNAME,C,10,0\nQTY,N,5,0\n"},
      {"other fields", "DBASE\nNOTE,C,30,0\nNAME,C,4,0\nQTY,N,9,2\n"},
  };
  testkit::write_file(in_tmp("flag.fmt"), "DBASE\nFLAG,C,1,0\n");
  testkit::write_file(in_tmp("kiosk_a.fmt"), "DBASE\nNAME,C,10,0\nQTY,N,5,0\n");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    testkit::write_file(in_tmp("kiosk_b.fmt"), c.b_format);
    const std::string db = in_tmp("kiosk.dbf");
    forget({"kiosk.dbf", "a_ready.dbf", "a_go.dbf", "b_went_on.dbf"});
    runkit::Run a = start(Course()
                                .db("CREATE " + db + " FROM " + in_tmp("kiosk_a.fmt"))
                                .db("USE " + db)
                                .db("ADD")
                                .db("REPLACE NAME WITH 'A'")
                                .db("REPLACE QTY WITH 1")
                                .signal("a_ready.dbf")
                                .wait_for("a_go.dbf")
                                .db("ADD")
                                .db("REPLACE NAME WITH 'A'")
                                .db("REPLACE QTY WITH 2")
                                .db("CLOSE"),
                            "kiosk_a");
    ASSERT_TRUE(wait_for_file("a_ready.dbf"));
    runkit::Run b = start(Course()
                                .db("CREATE " + db + " FROM " + in_tmp("kiosk_b.fmt"))
                                .db("USE " + db)
                                .db("ADD")
                                .db("REPLACE NAME WITH 'B'")
                                .db("REPLACE QTY WITH 1")
                                .db("CLOSE")
                                .signal("b_went_on.dbf"),
                            "kiosk_b");
    int b_status = -1;
    EXPECT_EQ(answer_reports_until_ended(b, b_status), 1) << "B was not told";
    EXPECT_EQ(b_status, 0) << b.errors();
    EXPECT_FALSE(testkit::file_exists(in_tmp("b_went_on.dbf"))) << "B's run went on after its CREATE";
    testkit::write_file(in_tmp("a_go.dbf"), "");
    int a_status = -1;
    EXPECT_EQ(answer_reports_until_ended(a, a_status), 0) << "A was told something";
    EXPECT_EQ(a_status, 0) << a.errors();
    EXPECT_EQ(joined(dbfread_rows(db)), "A:1 A:2 ");
    EXPECT_EQ(joined(dbfdump_rows(db)), "A:1 A:2 ");
  }
}

// A format file of 64 GB (sparse past its first lines) is more than any
// header needs: the program tells that it cannot take memory for it (one
// report, answered as a person would) and ends with status 1 at the
// CREATE, without a crash, leaving no file and running nothing after it.
TEST(OneRun, AFormatFileNoHeaderNeedsEndsTheProgramWithStatusOne) {
  const std::string huge = in_tmp("huge.fmt");
  testkit::write_file(huge, "dbase III\nNAME,C,10,0\n");
  ASSERT_EQ(truncate(huge.c_str(), off_t{64} << 30), 0);
  testkit::write_file(in_tmp("flag.fmt"), "DBASE\nFLAG,C,1,0\n");
  forget({"big.dbf", "went_on.dbf"});
  runkit::Run r = start(Course().db("CREATE " + in_tmp("big.dbf") + " FROM " + huge).signal("went_on.dbf"), "huge");
  int status = -1;
  EXPECT_EQ(answer_reports_until_ended(r, status), 1) << r.errors();
  EXPECT_EQ(status, 1) << r.errors();
  EXPECT_FALSE(testkit::file_exists(in_tmp("big.dbf")));
  EXPECT_FALSE(testkit::file_exists(in_tmp("went_on.dbf"))) << "the run went on after the CREATE";
  unlink(huge.c_str());
}

// Two runs add records at once, taking turns: every record of both is
// there once, for both readers. RUNSHOW_DB_ADDS sets how many each adds
// (a measuring run: RUNSHOW_DB_ADDS=2000), RUNSHOW_DB_PAUSE the pause after
// each in seconds (0: none).
TEST(TwoRuns, ManyAddsAtOnceKeepEveryRecord) {
  const char *wanted = std::getenv("RUNSHOW_DB_ADDS");
  const int adds = wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : 200;
  const char *pause = std::getenv("RUNSHOW_DB_PAUSE");
  const std::string db = three_records("many.dbf");
  forget({"a_ready.dbf", "b_ready.dbf", "go.dbf"});
  std::vector<runkit::Run> runs;
  for (const char *who : {"a", "b"}) {
    const std::string tag = std::string(who);
    std::string upper = tag;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    runs.push_back(start(Course()
                             .db("USE " + db)
                             .signal(tag + "_ready.dbf")
                             .wait_for("go.dbf")
                             .add_records(adds, upper, pause ? pause : "0.001")
                             .db("CLOSE"),
                         "many_" + tag));
  }
  ASSERT_TRUE(wait_for_file("a_ready.dbf"));
  ASSERT_TRUE(wait_for_file("b_ready.dbf"));
  testkit::write_file(in_tmp("go.dbf"), "");
  for (runkit::Run &r : runs) EXPECT_EQ(r.finish(300), 0) << r.errors();

  std::vector<std::string> expected = {"R1:1", "R2:2", "R3:3"};
  for (const char *who : {"A", "B"})
    for (int i = 1; i <= adds; ++i) expected.push_back(std::string(who) + ":" + std::to_string(i));
  std::sort(expected.begin(), expected.end());
  const std::pair<const char *, std::vector<std::string> (*)(const std::string &)> readers[] = {
      {"dbfread", dbfread_rows}, {"dbfdump", dbfdump_rows}};
  for (const auto &[reader, rows_of] : readers) {
    SCOPED_TRACE(reader);
    std::vector<std::string> rows = rows_of(db);
    const std::size_t listed = rows.size();
    // How often the file's order goes from one run's records to the other's.
    int turns = 0;
    for (std::size_t i = 4; i < rows.size(); ++i) turns += rows[i][0] != rows[i - 1][0];
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> missing, extra;
    std::set_difference(expected.begin(), expected.end(), rows.begin(), rows.end(), std::back_inserter(missing));
    std::set_difference(rows.begin(), rows.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    EXPECT_EQ(listed, expected.size());
    EXPECT_EQ(missing.size(), 0u) << "the first missing: " << (missing.empty() ? "" : missing.front());
    EXPECT_EQ(extra.size(), 0u) << "the first too many: " << (extra.empty() ? "" : extra.front());
    std::printf("%d + %d records added at once: %s lists %zu of them, the runs' records alternating %d times\n", adds,
                adds, reader, listed - 3, turns);
  }
}

// A stopped program holds the file's write lock (a run stopped in the
// middle of an ADD): a run whose ADD waits for it ends on Control+Shift+E,
// without waiting for the lock's limit and without a report, and the file
// is as it was.
TEST(LockWait, ControlShiftEEndsAWaitForAStoppedProgram) {
  const std::string db = three_records("stopped.dbf");
  const std::string before = testkit::read_file(db);
  RUNdb_set_lock_limit(60000);
  runkit::Child holder;
  pid_t typist = -1;
  rwh::probe() = [&](const std::string &name, IcoPacket *) {
    if (name != "stop a holder") return;
    holder = runkit::lock_holder(db, F_WRLCK, DB_WRITE_LOCK);
    ASSERT_TRUE(holder.running()) << "the holder did not take the lock";
    // The pointer on the run window, and the keys a moment later, while
    // the ADD waits.
    rwh::point_into_window();
    typist = rwh::escape_later("0.3");
  };
  rwh::Flow flow;
  flow.create("w", "100,100,300,200")
      .add(T_DATABASE, "use", {rwh::Flow::text("USE " + db)})
      .probe("stop a holder")
      .add(T_DATABASE, "add", {rwh::Flow::text("ADD")})
      .probe("after");
  rwh::run_flow(flow);
  rwh::reap(typist);
  EXPECT_EQ(rwh::probes_reached(), std::vector<std::string>{"stop a holder"});
  EXPECT_EQ(rwh::reports(), std::vector<std::string>{});
  EXPECT_EQ(dbase.in_use, 0) << "the end of the run closes the file";
  holder.stop();
  RUNdb_set_lock_limit(0);
  EXPECT_EQ(testkit::read_file(db), before);
}

}  // namespace

int main(int argc, char **argv) { return rwh::main_inside_runtime(argc, argv); }
