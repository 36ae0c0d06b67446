// The common part of the database fuzz targets: a private directory that is
// both the data and the format directory, database icons made in memory, and
// one session of commands over an opened file (search, step, read, change,
// extend, delete, close and open again). Every failure must be reported by
// the run time; none may crash it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/mem.h"
#include "core/packet.h"
#include "core/var.h"
#include "core/walk.h"
#include "icons/database.h"
#include "lib/msgfile.h"
#include "lib/pathfile.h"
#include "tests/fuzz/fuzztmp.h"

namespace dbfuzz {

inline std::string &dir() {
  static std::string d;
  return d;
}

inline void remove_dir() {
  if (dir().empty()) return;
  if (DIR *d = opendir(dir().c_str())) {
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
        unlink((dir() + "/" + e->d_name).c_str());
    closedir(d);
  }
  rmdir(dir().c_str());
}

// Made once per process; the run time's reports read their texts from the
// message file when RUNSHOW_RUNTIME_DIR names the built run-time directory.
inline void set_up() {
  if (!dir().empty()) return;
  std::string name = fuzztmp::name_template("dbfuzz");
  if (!mkdtemp(name.data())) {
    std::perror("mkdtemp");
    std::abort();
  }
  dir() = name;
  std::atexit(remove_dir);
  // A path file of its own, so that no other is looked for.
  const std::string pth = dir() + "/fuzz.pth";
  if (std::FILE *f = std::fopen(pth.c_str(), "w")) {
    std::fprintf(f, "Path file of a database fuzz target.\n@_DATA_PATH\n%s\n@_FORMAT_PATH\n%s\n", dir().c_str(),
                 dir().c_str());
    std::fclose(f);
  }
  if (!cvLoadPathFile(pth.c_str())) std::abort();
  unlink(pth.c_str());
  cvModifyPath(PK_DATA, dir().c_str());
  cvModifyPath(PK_FORMAT, dir().c_str());
  if (const char *rt = std::getenv("RUNSHOW_RUNTIME_DIR")) {
    std::string slb = std::string(rt) + "/system/cv_strings.slb";
    load_msg_file(slb.c_str());
  }
}

inline void write_file(const char *name, const std::uint8_t *data, std::size_t size) {
  std::FILE *f = std::fopen((dir() + "/" + name).c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

// Leaves the directory empty for the next input: the database, the format
// file and any temporary file a command left.
inline void clean() {
  if (DIR *d = opendir(dir().c_str())) {
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    closedir(d);
    for (const std::string &n : names) unlink((dir() + "/" + n).c_str());
  }
}

// One database icon with the command in its slot 0, run and freed.
inline void run(const std::string &command) {
  IcoHandle h = ICOnew_packet(1);
  IcoPacket *p = ICOpacket(h);
  p->type = 4;
  p->next = p->prev = p->origin = ICO_NONE;
  p->slot[0].id = 0x3fff;   // free text
  CvHandle b = MEMpalloc_string(command.size() + 1);
  std::memcpy(reinterpret_cast<char *>(b), command.c_str(), command.size() + 1);
  p->slot[0].data = reinterpret_cast<char *>(b);
  meta_v = 0;
  RUNdatabase_proc(0, p);
  meta_v = 0;
  ICOdlc_packet(h, p);
}

inline bool found() {
  VarHandle h = VARis_sys_var("@_FOUND");
  const char *v = h ? VARget_vvalue(h) : nullptr;
  return v && std::strcmp(v, ".T.") == 0;
}

// The field names of the current work area as a command would give them:
// up to the first blank or NUL (a name that holds a blank cannot be
// written in a command).
inline std::vector<std::pair<std::string, char>> fields() {
  std::vector<std::pair<std::string, char>> out;
  if (!dbase.in_use) return out;
  const DbArea &a = dbase.areas[dbase.current];
  for (int i = 0; i < a.field_count && i < 6; ++i) {
    std::string n(a.fields[i].name, strnlen(a.fields[i].name, sizeof a.fields[i].name));
    n = n.substr(0, n.find(' '));
    if (!n.empty()) out.emplace_back(n, static_cast<char>(a.fields[i].type));
  }
  return out;
}

// A condition on the field that suits its type (and one that does not).
inline std::string condition(const std::string &name, char type) {
  switch (type) {
    case 'C': case 'c': case 'D': case 'd': return name + " = 'A'";
    case 'N': case 'n': case 'F': case 'f': return name + " > 0";
    case 'L': case 'l': return name;
    default: return name + " = " + name;
  }
}

// Steps through every match of the current condition (at most `limit`).
inline void step(int limit) {
  for (int i = 0; i < limit && found(); ++i) run("NEXT");
}

// After CLOSE wrote the file: the count in its header is the number of
// whole records it holds (a record of one byte, the mark alone, is not the
// end byte), nothing but the end byte follows them, and each record's mark
// is blank or "*" (other readers stop at any other mark, or skip the
// record). Anything else loses records for the next reader, and ends the
// run as a find.
inline void check_count(const std::string &name) {
  std::FILE *f = std::fopen((dir() + "/" + name).c_str(), "rb");
  if (!f) return;
  std::vector<unsigned char> b;
  unsigned char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) b.insert(b.end(), chunk, chunk + n);
  std::fclose(f);
  auto u16 = [&](std::size_t at) { return static_cast<unsigned>(b[at] | b[at + 1] << 8); };
  if (b.size() < 12) {
    std::fprintf(stderr, "dbfuzz: CLOSE left %zu bytes\n", b.size());
    std::abort();
  }
  const std::uint64_t count = u16(4) | static_cast<std::uint64_t>(u16(6)) << 16;
  const std::size_t h = u16(8), r = u16(10);
  if (r == 0 || h > b.size()) {
    std::fprintf(stderr, "dbfuzz: CLOSE wrote header length %zu, record length %zu for %zu bytes\n", h, r, b.size());
    std::abort();
  }
  std::uint64_t held = (b.size() - h) / r, tail = (b.size() - h) % r;
  const bool end_byte = b.size() > h && b.back() == 0x1a;
  if (r == 1 && end_byte) {
    --held;
    tail = 1;
  }
  if (count != held || tail > 1 || (tail == 1 && !end_byte)) {
    std::fprintf(stderr, "dbfuzz: CLOSE wrote count %llu; the file holds %llu records and %llu bytes more\n",
                 static_cast<unsigned long long>(count), static_cast<unsigned long long>(held),
                 static_cast<unsigned long long>(tail));
    std::abort();
  }
  for (std::uint64_t i = 0; i < held; ++i) {
    const unsigned char mark = b[h + i * r];
    if (mark != ' ' && mark != '*') {
      std::fprintf(stderr, "dbfuzz: CLOSE left record %llu with the mark 0x%02X\n",
                   static_cast<unsigned long long>(i + 1), mark);
      std::abort();
    }
  }
}

// One session over the file `name` of the data directory.
inline void session(const std::string &name) {
  run("USE " + name);
  if (!dbase.in_use) return;
  run("LOCATE .T.");
  step(40);
  for (const auto &[field, type] : fields()) {
    run("LOCATE " + condition(field, type));
    run("STORE " + field + " TO @V");
    step(3);
    run("LOCATE .T.");
    run("STORE " + field + " TO @V");
    for (const char *value : {"'A'", "-12.5", "2.349", ".T.", "'.F.'", "'-7.1'", "123456.7", "@V"})
      run("REPLACE " + field + " WITH " + value);
    run("NEXT");
    run("ADD");
    run("REPLACE " + field + " WITH 'B'");
    run("STORE " + field + " TO @W");
    run("LOCATE " + field + " = " + field);
    run("DELETE");
  }
  run("ADD");
  run("LOCATE .T.");
  run("DELETE");
  run("FROB");
  run("CLOSE");
  check_count(name);
  // What CLOSE wrote is read again.
  run("USE " + name);
  run("LOCATE .T.");
  step(40);
  run("CLOSE");
  check_count(name);
}

inline void tear_down() {
  RUNclose_data_bases();
  VARdlc_vall(VAR_TABLE);
  VAR_TABLE = VAR_NONE;
  clean();
#ifdef FUZZ_FINDS
  // Each find runs in a child of its own that ends without running atexit.
  remove_dir();
  dir().clear();
#endif
}

}  // namespace dbfuzz
