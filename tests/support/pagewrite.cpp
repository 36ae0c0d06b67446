// pagewrite DESCRIPTION OUTPUT: writes a SmartObject page file from a
// readable description, one statement a line ('#' starts a comment):
//
//   page NAME                     a page (the name is the rest of the line)
//   object CLASS X Y W H [CODE [AREA]]
//                                 an object record, geometry in virtual units,
//                                 class code 1 unless given
//   name TEXT                     the object's stored name
//   item NAME                     a menu item; the values that follow are its own
//   bool TAG 0|1      u8 TAG N    u16 TAG N    u32 TAG N    u32t TAG N (type 13)
//   text TAG TEXT     hex TAG HEX (type 6)     color TAG R G B (16-bit each)
//   str TYPE TAG TEXT (types 8, 9, 11, 12)     word TAG ID
//   time TAG H M S F  quad TAG A B C D         raw TAG TYPE FIXEDHEX [VARHEX]
//
// A description whose first statement is "old VERSION little|big" writes a
// 5.0 file instead:
//   page NAME
//   object CLASS X Y X2 Y2 W H
//   prop OLDTAG FILETYPE VALUE   (the value is the rest of the line)
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "tests/support/pagewriter.h"

namespace pw = pagewriter;

namespace {

std::string hex_bytes(const std::string &hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

std::string rest_of(std::istringstream &in) {
  std::string rest;
  std::getline(in >> std::ws, rest);
  return rest;
}

bool fail(int line, const std::string &why) {
  std::cerr << "pagewrite: line " << line << ": " << why << "\n";
  return false;
}

bool value_of(const std::string &word, std::istringstream &in, pw::Value &v) {
  int tag = 0;
  if (word == "str") {
    int type = 0;
    in >> type >> tag;
    v = pw::short_text(tag, type, rest_of(in));
    return bool(in) || in.eof();
  }
  in >> tag;
  if (word == "bool") { int on = 0; in >> on; v = pw::boolean(tag, on != 0); }
  else if (word == "u8") { unsigned n = 0; in >> n; v = pw::u8(tag, n); }
  else if (word == "u16") { unsigned n = 0; in >> n; v = pw::u16(tag, n); }
  else if (word == "u32" || word == "u32t") { long long n = 0; in >> n; v = pw::u32(tag, static_cast<std::uint32_t>(n), word == "u32" ? 4 : 13); }
  else if (word == "text") v = pw::text(tag, rest_of(in));
  else if (word == "hex") { std::string h; in >> h; v = pw::blob(tag, hex_bytes(h)); }
  else if (word == "color") { unsigned r = 0, g = 0, b = 0; in >> r >> g >> b; v = pw::color(tag, r, g, b); }
  else if (word == "word") { unsigned id = 0; in >> id; v = pw::word(tag, id); }
  else if (word == "time") { unsigned h = 0, m = 0, s = 0, f = 0; in >> h >> m >> s >> f; v = pw::timecode(tag, h, m, s, f); }
  else if (word == "quad") { long a = 0, b = 0, c = 0, d = 0; in >> a >> b >> c >> d;
    v = pw::quad(tag, static_cast<unsigned>(a), static_cast<unsigned>(b), static_cast<unsigned>(c), static_cast<unsigned>(d)); }
  else if (word == "raw") {
    int type = 0;
    std::string fixed, var;
    in >> type >> fixed >> var;
    v = pw::Value{static_cast<std::uint16_t>(tag), static_cast<std::uint16_t>(type), hex_bytes(fixed), hex_bytes(var)};
  } else {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: pagewrite DESCRIPTION OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "pagewrite: cannot read " << argv[1] << "\n";
    return 1;
  }
  std::vector<pw::Page> pages;
  std::vector<pw::OldPage> old_pages;
  bool old = false, big = false;
  std::uint32_t version = 0;
  pw::Item *item = nullptr;
  std::string line;
  int number = 0;
  bool ok = true;
  while (ok && std::getline(in, line)) {
    ++number;
    std::istringstream s(line);
    std::string word;
    if (!(s >> word) || word[0] == '#') continue;
    if (word == "old") {
      std::string order;
      s >> version >> order;
      old = true;
      big = order == "big";
    } else if (word == "page") {
      if (old)
        old_pages.push_back({rest_of(s), {}});
      else
        pages.push_back({rest_of(s), {}});
      item = nullptr;
    } else if (old && word == "object") {
      if (old_pages.empty()) { ok = fail(number, "object before page"); break; }
      pw::OldObject o;
      s >> o.cls >> o.x >> o.y >> o.x2 >> o.y2 >> o.width >> o.height;
      old_pages.back().objects.push_back(o);
    } else if (old && word == "prop") {
      if (old_pages.empty() || old_pages.back().objects.empty()) { ok = fail(number, "prop before object"); break; }
      pw::OldProp p;
      s >> p.old_tag >> p.file_type;
      p.value = rest_of(s);
      old_pages.back().objects.back().props.push_back(p);
    } else if (word == "object") {
      if (pages.empty()) { ok = fail(number, "object before page"); break; }
      pw::Object o;
      s >> o.cls >> o.x >> o.y >> o.width >> o.height;
      if (!(s >> o.code)) o.code = 1;
      if (!(s >> o.area)) o.area = 0;
      pages.back().objects.push_back(o);
      item = nullptr;
    } else if (pages.empty() || pages.back().objects.empty()) {
      ok = fail(number, "'" + word + "' before an object");
    } else if (word == "name") {
      pages.back().objects.back().name = rest_of(s);
    } else if (word == "item") {
      pages.back().objects.back().items.push_back({rest_of(s), {}});
      item = &pages.back().objects.back().items.back();
    } else {
      pw::Value v;
      if (!value_of(word, s, v)) { ok = fail(number, "unknown statement '" + word + "'"); break; }
      (item ? item->props : pages.back().objects.back().props).push_back(v);
    }
  }
  if (!ok) return 1;
  const std::string bytes = old ? pw::old_file(version, old_pages, big) : pw::page_file(pages);
  std::ofstream out(argv[2], std::ios::binary);
  out << bytes;
  return out ? 0 : 1;
}
