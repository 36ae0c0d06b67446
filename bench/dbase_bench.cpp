// Benchmark of the database icon's search: a file of N records (100,000 by
// default) is created by the icon from a format file and filled in dBASE III
// layout, then LOCATE runs over it with a condition that only the last
// record meets and with one that none meets (the whole file read), and NEXT
// steps through every match of a third. Beside it, in the same run, shapelib's
// dbfdump and python's dbfread read the same file whole. The bar: LOCATE
// over the whole file no slower than dbfdump's full read. Last, sessions of
// one entry each (USE, ADD, REPLACE, CLOSE) as a kiosk keeps a log: on a
// sound header, and the first one after the header's count was spoilt,
// whose CLOSE writes the file whole.
//   dbase_bench [records] [repeats]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "core/mem.h"
#include "core/packet.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/database.h"
#include "lib/pathfile.h"
#include "bench/benchkit.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// One database icon with the command in its slot 0, run and freed.
void db(const std::string &command) {
  IcoHandle h = ICOnew_packet(1);
  IcoPacket *p = ICOpacket(h);
  p->type = 4;
  p->next = p->prev = p->origin = ICO_NONE;
  p->slot[0].id = 0x3fff;
  CvHandle b = MEMpalloc_string(command.size() + 1);
  std::memcpy(reinterpret_cast<char *>(b), command.c_str(), command.size() + 1);
  p->slot[0].data = reinterpret_cast<char *>(b);
  meta_v = 0;
  RUNdatabase_proc(0, p);
  ICOdlc_packet(h, p);
  if (meta_v & META_STOP) {
    std::fprintf(stderr, "dbase_bench: %s failed\n", command.c_str());
    std::exit(1);
  }
}

bool found() {
  VarHandle h = VARis_sys_var("@_FOUND");
  const char *v = h ? VARget_vvalue(h) : nullptr;
  return v && std::strcmp(v, ".T.") == 0;
}

std::string stored(const char *field) {
  db(std::string("STORE ") + field + " TO @S");
  char name[] = "@S\0";
  return VARget_vvalue(VARins_var(&VAR_TABLE, name));
}

// Runs a program with its standard output into `out` (or /dev/null); its
// wall time, or -1 when it did not end with status 0.
double timed_run(const std::vector<std::string> &argv, std::string *out) {
  int pipefd[2] = {-1, -1};
  if (out && pipe(pipefd) != 0) return -1;
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    int fd = out ? pipefd[1] : open("/dev/null", O_WRONLY);
    dup2(fd, 1);
    if (out) close(pipefd[0]);
    std::vector<char *> v;
    for (const std::string &a : argv) v.push_back(const_cast<char *>(a.c_str()));
    v.push_back(nullptr);
    execv(v[0], v.data());
    _exit(127);
  }
  if (out) {
    close(pipefd[1]);
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<std::size_t>(n));
    close(pipefd[0]);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  double s = seconds_since(t0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? s : -1;
}

void put_le32(unsigned char *p, unsigned v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Record k: NAME "N" and six digits, CITY one of five, AGE 18 + k % 60,
// PAY k / 100 with two decimals, OK true for even k.
void record(long k, char *r) {
  static const char *cities[] = {"OSLO", "LIMA", "KYOTO", "QUITO", "PERTH"};
  char text[64];
  std::snprintf(text, sizeof text, " N%06ld   %-12s%3ld%9.2f%c", k, cities[k % 5], 18 + k % 60, k / 100.0,
                k % 2 ? 'F' : 'T');
  std::memcpy(r, text, 36);
}

void remove_dir(const std::string &dir) {
  if (DIR *d = opendir(dir.c_str())) {
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
    closedir(d);
    for (const std::string &n : names) unlink((dir + "/" + n).c_str());
  }
  rmdir(dir.c_str());
}

}  // namespace

int main(int argc, char **argv) {
  benchkit::printLoadAround();
  const long n = argc > 1 ? std::atol(argv[1]) : 100000;
  const int repeats = argc > 2 ? std::atoi(argv[2]) : 3;
  if (n < 1 || repeats < 1) return 2;
  char tmpl[] = "/tmp/dbase_benchXXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  // A path file of the bench's own, so that no other is looked for.
  const std::string pth = dir + "/bench.pth";
  if (std::FILE *f = std::fopen(pth.c_str(), "w")) {
    std::fprintf(f, "Path file of the database bench.\n@_DATA_PATH\n%s\n@_FORMAT_PATH\n%s\n", dir.c_str(),
                 dir.c_str());
    std::fclose(f);
  }
  if (!cvLoadPathFile(pth.c_str())) return 1;
  cvModifyPath(PK_DATA, dir.c_str());
  cvModifyPath(PK_FORMAT, dir.c_str());

  // The header by the icon, the records in the file's own layout.
  {
    std::FILE *f = std::fopen((dir + "/bench.fmt").c_str(), "w");
    std::fputs("DBASE III\nNAME,C,10,0\nCITY,C,12,0\nAGE,N,3,0\nPAY,N,9,2\nOK,L,1,0\n", f);
    std::fclose(f);
  }
  db("CREATE BENCH.DBF FROM bench.fmt");
  const std::string path = dir + "/BENCH.DBF";
  {
    std::FILE *f = std::fopen(path.c_str(), "r+b");
    unsigned char h[32];
    if (!f || std::fread(h, 1, 32, f) != 32 || h[10] != 36) {
      std::fprintf(stderr, "dbase_bench: unexpected header\n");
      return 1;
    }
    std::vector<char> body(static_cast<std::size_t>(n) * 36 + 1);
    for (long k = 0; k < n; ++k) record(k, body.data() + k * 36);
    body.back() = 0x1a;
    std::fseek(f, 0, SEEK_END);
    std::fwrite(body.data(), 1, body.size(), f);
    put_le32(h + 4, static_cast<unsigned>(n));
    std::fseek(f, 0, SEEK_SET);
    std::fwrite(h, 1, 32, f);
    if (std::fclose(f) != 0) return 1;
  }
  struct stat st;
  stat(path.c_str(), &st);
  std::printf("dbase_bench: %ld records, %lld bytes (%s)\n", n, static_cast<long long>(st.st_size), path.c_str());

  char last_name[24];
  std::snprintf(last_name, sizeof last_name, "N%06ld", n - 1);
  double best_last = 1e9, best_end = 1e9, best_steps = 1e9;
  long matches = 0;
  db("USE BENCH.DBF");
  for (int r = 0; r < repeats; ++r) {
    auto t0 = Clock::now();
    db(std::string("LOCATE NAME = '") + last_name + "' .AND. AGE > 17");
    best_last = std::min(best_last, seconds_since(t0));
    if (!found() || stored("NAME") != last_name) {
      std::fprintf(stderr, "dbase_bench: the last record was not found\n");
      return 1;
    }
    t0 = Clock::now();
    db("LOCATE AGE > 200");
    best_end = std::min(best_end, seconds_since(t0));
    if (found()) return 1;
    t0 = Clock::now();
    db("LOCATE AGE = 42 .AND. OK");
    long m = 0;
    while (found()) {
      ++m;
      db("NEXT");
    }
    best_steps = std::min(best_steps, seconds_since(t0));
    matches = m;
  }
  db("CLOSE");

  double best_dump = 1e9, best_python = 1e9;
  std::string dump_out, python_out;
  const char *script =
      "import sys, dbfread\n"
      "n = last = over = 0\n"
      "for r in dbfread.DBF(sys.argv[1]):\n"
      "    n += 1\n"
      "    over += r['AGE'] > 200\n"
      "    if r['NAME'] == sys.argv[2]: last = n\n"
      "print(n, last, over)\n";
  for (int r = 0; r < repeats; ++r) {
    python_out.clear();
    double d = timed_run({"/usr/bin/dbfdump", path}, r == 0 ? &dump_out : nullptr);
    double p = timed_run({"/usr/bin/python3", "-c", script, path, last_name}, &python_out);
    if (d < 0 || p < 0) {
      std::fprintf(stderr, "dbase_bench: dbfdump or python3-dbfread failed\n");
      return 1;
    }
    best_dump = std::min(best_dump, d);
    best_python = std::min(best_python, p);
  }
  // Both peers read every record of the same file.
  long dump_lines = 0;
  for (char c : dump_out) dump_lines += c == '\n';
  char expected[64];
  std::snprintf(expected, sizeof expected, "%ld %ld 0\n", n, n);
  bool agree = dump_lines == n + 1 && python_out == expected;
  if (!agree)
    std::fprintf(stderr, "dbase_bench: dbfdump gave %ld lines, dbfread \"%s\" (expected %ld lines, \"%s\")\n",
                 dump_lines, python_out.c_str(), n + 1, expected);

  std::printf("dbase_bench: best of %d runs\n", repeats);
  std::printf("  LOCATE to the last record (a match)  %8.3f s  %10.0f records/s\n", best_last, n / best_last);
  std::printf("  LOCATE to the end (no match)         %8.3f s  %10.0f records/s\n", best_end, n / best_end);
  std::printf("  LOCATE + NEXT over %5ld matches     %8.3f s\n", matches, best_steps);
  std::printf("  dbfdump full read (to /dev/null)     %8.3f s  %10.0f records/s\n", best_dump, n / best_dump);
  std::printf("  python3 dbfread full read            %8.3f s  %10.0f records/s\n", best_python, n / best_python);
  std::printf("  peers read %ld records: %s\n", n, agree ? "yes" : "NO");
  std::printf("  bar (LOCATE over the whole file no slower than dbfdump's full read): %s (%.2fx)\n",
              best_end <= best_dump ? "holds" : "MISSED", best_dump / best_end);

  // Sessions of one entry each.
  const int sessions = 10 * repeats;
  auto session = [&](int k) {
    auto t0 = Clock::now();
    db("USE BENCH.DBF");
    db("ADD");
    db("REPLACE NAME WITH 'S" + std::to_string(k) + "'");
    db("CLOSE");
    return seconds_since(t0);
  };
  double best_session = 1e9, total_sessions = 0;
  for (int k = 0; k < sessions; ++k) {
    double t = session(k);
    best_session = std::min(best_session, t);
    total_sessions += t;
  }
  // The count spoilt as a crashed writer might leave it; USE says so (on
  // standard output here) and CLOSE writes the file whole.
  {
    std::FILE *f = std::fopen(path.c_str(), "r+b");
    unsigned char ones[4] = {0xff, 0xff, 0xff, 0xff};
    if (!f || std::fseek(f, 4, SEEK_SET) != 0 || std::fwrite(ones, 1, 4, f) != 4 || std::fclose(f) != 0) return 1;
  }
  const double mended = session(sessions);
  unsigned char h[12] = {};
  if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
    if (std::fread(h, 1, sizeof h, f) != sizeof h) h[0] = 0;
    std::fclose(f);
  }
  const unsigned long count = h[4] | h[5] << 8 | h[6] << 16 | static_cast<unsigned long>(h[7]) << 24;
  const bool counted = count == static_cast<unsigned long>(n + sessions + 1);
  std::printf("  session USE, ADD, REPLACE, CLOSE (sound header)  best %8.4f s  mean %8.4f s over %d\n", best_session,
              total_sessions / sessions, sessions);
  std::printf("  the same after the count was spoilt (written whole) %8.4f s\n", mended);
  std::printf("  count after the sessions %lu: %s\n", count, counted ? "right" : "WRONG");
  remove_dir(dir);
  return agree && counted ? 0 : 1;
}
