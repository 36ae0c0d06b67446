// The readable description of a QD file, one record a line:
//
//   # a comment
//   file [version=6.02] [ident=CORVANO] [platform=WS] [access=0] [runonly=0]
//        [badcrc] [extraword]
//   icon type=N [name="..."] [flags=N] [next=L] [prev=L] [origin=L] [alt=L]
//        [child=L] [treepos=N] [off]
//   slot [id=N] [attr=N] [text="..."] [var="@NAME"]
//   slot expr=HEX [length=N] [second=N]
//
// Icons are numbered from 1 in the order they appear; a link L is such a
// number, or "none" (0xffff) or "end" (0xfffe). A slot belongs to the icon
// above it. `var=` stores a variable reference (id 0xbfff: bit 15 and free
// text). `off` switches the icon off. Numbers are decimal or 0x-hex; texts
// take the escapes \" \\ \n \t and \xHH.
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

#include "tests/support/qdwriter.h"

namespace qdw {
namespace {

// A cursor over one line of the description. It keeps a reference to the line, so the string must
// outlive it and stay unchanged; parse() makes a new one for each line. A field is read with
// word(), eat('=') and value() in that order, and done() between fields steps over the blanks.
struct Lexer {
  const std::string &line;
  std::size_t pos = 0;
  int lineno;

  Lexer(const std::string &l, int n) : line(l), lineno(n) {}

  // Never returns, so callers need no value to hand back after a mistake. The exception passes out
  // through parse(), and the File built so far is lost.
  [[noreturn]] void fail(const std::string &what) const {
    throw std::runtime_error("line " + std::to_string(lineno) + ": " + what);
  }
  void skip_blanks() {
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
  }
  // A # starts a comment only here, between fields. Inside a value it is an ordinary character, so
  // platform=W#S gives W#S.
  bool done() {
    skip_blanks();
    return pos >= line.size() || line[pos] == '#';
  }
  std::string word() {
    skip_blanks();
    std::size_t start = pos;
    while (pos < line.size() && (std::isalnum(static_cast<unsigned char>(line[pos])) || line[pos] == '_')) ++pos;
    if (start == pos) fail("expected a word");
    return line.substr(start, pos - start);
  }
  // Skips no blanks first, so the = must touch the key: after the word in `type = 1` the cursor is
  // on a blank and parse() reports the missing =.
  bool eat(char c) {
    if (pos < line.size() && line[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  // Quoted text ends at the next unescaped quote and may hold blanks; a bare value runs to the
  // next blank and takes no escapes. `name=` followed by a blank gives an empty string, which
  // number() rejects but text fields accept.
  std::string value() {
    if (pos < line.size() && line[pos] == '"') {
      ++pos;
      std::string out;
      while (true) {
        if (pos >= line.size()) fail("unterminated text");
        char c = line[pos++];
        if (c == '"') break;
        if (c != '\\') {
          out.push_back(c);
          continue;
        }
        if (pos >= line.size()) fail("bad escape");
        char e = line[pos++];
        switch (e) {
          case 'n': out.push_back('\n'); break;
          case 't': out.push_back('\t'); break;
          case '"': out.push_back('"'); break;
          case '\\': out.push_back('\\'); break;
          case 'x': {
            // The escape takes exactly two characters, so \x41B becomes AB.
            if (pos + 2 > line.size()) fail("bad \\x escape");
            out.push_back(static_cast<char>(std::strtoul(line.substr(pos, 2).c_str(), nullptr, 16)));
            pos += 2;
            break;
          }
          default: fail(std::string("unknown escape \\") + e);
        }
      }
      return out;
    }
    std::size_t start = pos;
    while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos]))) ++pos;
    return line.substr(start, pos - start);
  }
};

// Base 0 lets the prefix choose: 0x10 is 16, 10 is ten and 010 is octal 8. The empty string is
// tested apart because strtoul then leaves end on the terminating NUL, just as after a complete
// number; trailing characters, as in 12x, leave end short of it.
unsigned long number(const Lexer &lx, const std::string &v, unsigned long max) {
  char *end = nullptr;
  unsigned long n = std::strtoul(v.c_str(), &end, 0);
  if (v.empty() || *end) lx.fail("not a number: " + v);
  if (n > max) lx.fail("number too large: " + v);
  return n;
}

// The position is not compared with the number of icons: a link may name an icon further down,
// which has not been read yet. A plain 65535 gives the same word as none.
std::uint16_t link(const Lexer &lx, const std::string &v) {
  if (v == "none") return 0xffff;
  if (v == "end") return 0xfffe;
  return static_cast<std::uint16_t>(number(lx, v, 0xffff));
}

// Blanks and colons are dropped before pairing, so "12:3 4" gives the two bytes 0x12 and 0x34; a
// value with blanks has to be quoted. The even count, checked first, keeps digits[i + 1] in range.
std::string hex_bytes(const Lexer &lx, const std::string &v) {
  std::string out;
  std::string digits;
  for (char c : v)
    if (!std::isspace(static_cast<unsigned char>(c)) && c != ':') digits.push_back(c);
  if (digits.size() % 2) lx.fail("odd number of hex digits");
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(digits[i])) || !std::isxdigit(static_cast<unsigned char>(digits[i + 1])))
      lx.fail("bad hex: " + v);
    out.push_back(static_cast<char>(std::strtoul(digits.substr(i, 2).c_str(), nullptr, 16)));
  }
  return out;
}

}  // namespace

File parse(const std::string &text) {
  File f;
  std::istringstream in(text);
  std::string line;
  int lineno = 0;
  while (std::getline(in, line)) {
    ++lineno;
    Lexer lx(line, lineno);
    if (lx.done()) continue;
    std::string kind = lx.word();
    if (kind == "file") {
      while (!lx.done()) {
        std::string key = lx.word();
        if (key == "badcrc") { f.bad_crc = true; continue; }
        if (key == "extraword") { f.extra_word = true; continue; }
        if (!lx.eat('=')) lx.fail("expected = after " + key);
        std::string v = lx.value();
        // access and runonly hold one character each; a longer or empty value fails their tests
        // and ends in the unknown field error.
        if (key == "version") f.version = v;
        else if (key == "ident") f.ident = v;
        else if (key == "platform") f.platform = v;
        else if (key == "access" && v.size() == 1) f.access = v[0];
        else if (key == "runonly" && v.size() == 1) f.runonly = v[0];
        else lx.fail("unknown file field " + key);
      }
    } else if (kind == "icon") {
      Icon ic;
      bool has_type = false;
      while (!lx.done()) {
        std::string key = lx.word();
        // Sets one bit and keeps the rest, while flags= replaces the whole word: `flags=2 off`
        // gives 0x2002, `off flags=2` gives 2.
        if (key == "off") { ic.flags |= 0x2000; continue; }
        if (!lx.eat('=')) lx.fail("expected = after " + key);
        std::string v = lx.value();
        if (key == "type") { ic.type = static_cast<std::uint16_t>(number(lx, v, 0xffff)); has_type = true; }
        else if (key == "name") ic.name = v;
        else if (key == "flags") ic.flags = static_cast<std::uint16_t>(number(lx, v, 0xffff));
        else if (key == "next") ic.next = link(lx, v);
        else if (key == "prev") ic.prev = link(lx, v);
        else if (key == "origin") ic.origin = link(lx, v);
        else if (key == "alt") ic.alt = link(lx, v);
        else if (key == "child") ic.child = link(lx, v);
        else if (key == "treepos") ic.treepos = static_cast<std::uint32_t>(number(lx, v, 0xffffffffUL));
        else lx.fail("unknown icon field " + key);
      }
      if (!has_type) lx.fail("icon without type");
      f.icons.push_back(ic);
    } else if (kind == "slot") {
      if (f.icons.empty()) lx.fail("slot before the first icon");
      Slot s;
      while (!lx.done()) {
        std::string key = lx.word();
        if (!lx.eat('=')) lx.fail("expected = after " + key);
        std::string v = lx.value();
        // Fields are applied in the order written, so the later one wins: id= after var= replaces
        // the 0xbfff that var= has set.
        if (key == "id") s.id = static_cast<std::uint16_t>(number(lx, v, 0xffff));
        else if (key == "attr") s.attr = static_cast<std::uint16_t>(number(lx, v, 0xffff));
        else if (key == "text") s.data = v;
        else if (key == "var") { s.id = 0x8000 | 0x3fff; s.data = v; }
        else if (key == "expr") { s.expr = true; s.data = hex_bytes(lx, v); }
        else if (key == "length") { s.raw_length = true; s.length = static_cast<std::uint16_t>(number(lx, v, 0xffff)); }
        else if (key == "second") s.second = static_cast<std::uint16_t>(number(lx, v, 0xffff));
        else lx.fail("unknown slot field " + key);
      }
      f.icons.back().slots.push_back(s);
    } else {
      lx.fail("unknown record " + kind);
    }
  }
  return f;
}

}  // namespace qdw
