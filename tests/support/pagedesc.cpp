// The readable description of a page file that the `pagewrite` command and
// the page fuzz targets' mutators turn into bytes (its form is given in
// pagewrite.cpp). A description is an author's text or a fuzzer's: nothing
// in it throws, and a statement that cannot be taken names its line.
#include <sstream>
#include <string>

#include "tests/support/pagewriter.h"

namespace pagewriter {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Any other character counts as 0, so bad hex still yields bytes and never an error.
  return 0;
}

std::string hex_bytes(const std::string &hex) {
  std::string out;
  // Digits are taken in pairs and an odd last one is dropped: "4a6" gives the single byte 0x4a.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(hex_digit(hex[i]) * 16 + hex_digit(hex[i + 1]));
  return out;
}

std::string rest_of(std::istringstream &in) {
  std::string rest;
  // Blanks before the text are skipped, those after it stay. With nothing left the result is empty
  // and the stream is marked failed.
  std::getline(in >> std::ws, rest);
  return rest;
}

bool fail(int line, const std::string &why, std::string &error) {
  error = "line " + std::to_string(line) + ": " + why;
  return false;
}

// Reads the operands after `word` into `v`. Apart from `str`, only an unknown word returns false:
// numbers that are missing or malformed come out as 0.
bool value_of(const std::string &word, std::istringstream &in, Value &v) {
  int tag = 0;
  if (word == "str") {
    int type = 0;
    in >> type >> tag;
    v = short_text(tag, type, rest_of(in));
    // An empty text runs into the end of the line and is accepted. A type or tag that is no number
    // stops the stream earlier, and the statement is refused.
    return bool(in) || in.eof();
  }
  in >> tag;
  // Here the tag comes first, whereas `str` has its type before the tag. `u32` and `u32t` differ
  // only in the type passed on, 4 or 13, and a negative number wraps: -1 becomes 0xffffffff.
  if (word == "bool") { int on = 0; in >> on; v = boolean(tag, on != 0); }
  else if (word == "u8") { unsigned n = 0; in >> n; v = u8(tag, n); }
  else if (word == "u16") { unsigned n = 0; in >> n; v = u16(tag, n); }
  else if (word == "u32" || word == "u32t") { long long n = 0; in >> n; v = u32(tag, static_cast<std::uint32_t>(n), word == "u32" ? 4 : 13); }
  else if (word == "text") v = text(tag, rest_of(in));
  else if (word == "hex") { std::string h; in >> h; v = blob(tag, hex_bytes(h)); }
  else if (word == "color") { unsigned r = 0, g = 0, b = 0; in >> r >> g >> b; v = color(tag, r, g, b); }
  else if (word == "word") { unsigned id = 0; in >> id; v = pagewriter::word(tag, id); }
  else if (word == "time") { unsigned h = 0, m = 0, s = 0, f = 0; in >> h >> m >> s >> f; v = timecode(tag, h, m, s, f); }
  else if (word == "quad") { long a = 0, b = 0, c = 0, d = 0; in >> a >> b >> c >> d;
    v = quad(tag, static_cast<unsigned>(a), static_cast<unsigned>(b), static_cast<unsigned>(c), static_cast<unsigned>(d)); }
  else if (word == "raw") {
    int type = 0;
    std::string fixed, var;
    in >> type >> fixed >> var;
    // Tag and type keep their low 16 bits, and hex left out gives empty data.
    v = Value{static_cast<std::uint16_t>(tag), static_cast<std::uint16_t>(type), hex_bytes(fixed), hex_bytes(var)};
  } else {
    return false;
  }
  return true;
}

}  // namespace

// Collects the statements line by line into pages, each going to the last page, object or item
// opened, and builds the bytes only at the end. A refused statement therefore leaves `bytes` as it
// was and sets `error`.
bool from_description(const std::string &description, std::string &bytes, std::string &error) {
  std::istringstream in(description);
  std::vector<Page> pages;
  std::vector<OldPage> old_pages;
  bool old = false, big = false;
  std::uint32_t version = 0;
  // Points at the last item of the last object, or is null while values belong to the object
  // itself. It must be cleared or set again whenever a page, object or item is added, since a
  // growing vector may move what it points to.
  Item *item = nullptr;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before blank lines and comments are skipped, so errors name the line as the author
    // sees it.
    ++number;
    std::istringstream s(line);
    std::string word;
    if (!(s >> word) || word[0] == '#') continue;
    if (word == "old") {
      std::string order;
      s >> version >> order;
      // From here on pages go to `old_pages`, and only those are written, so this statement
      // belongs before the first page.
      old = true;
      big = order == "big";
    } else if (word == "page") {
      if (old)
        old_pages.push_back({rest_of(s), {}});
      else
        pages.push_back({rest_of(s), {}});
      item = nullptr;
    } else if (old && word == "object") {
      if (old_pages.empty()) return fail(number, "object before page", error);
      OldObject o;
      s >> o.cls >> o.x >> o.y >> o.x2 >> o.y2 >> o.width >> o.height;
      old_pages.back().objects.push_back(o);
    } else if (old && word == "prop") {
      if (old_pages.empty() || old_pages.back().objects.empty()) return fail(number, "prop before object", error);
      OldProp p;
      s >> p.old_tag >> p.file_type;
      p.value = rest_of(s);
      old_pages.back().objects.back().props.push_back(p);
    } else if (word == "object") {
      if (pages.empty()) return fail(number, "object before page", error);
      Object o;
      s >> o.cls >> o.x >> o.y >> o.width >> o.height;
      // Code and area are optional: "object 3 10 20 100 50" gets code 1 and area 0. The default is
      // set again on failure because a failed read can store 0.
      if (!(s >> o.code)) o.code = 1;
      if (!(s >> o.area)) o.area = 0;
      pages.back().objects.push_back(o);
      item = nullptr;
    } else if (pages.empty() || pages.back().objects.empty()) {
      // This check guards the back() calls in the branches below.
      return fail(number, "'" + word + "' before an object", error);
    } else if (word == "name") {
      pages.back().objects.back().name = rest_of(s);
    } else if (word == "item") {
      pages.back().objects.back().items.push_back({rest_of(s), {}});
      item = &pages.back().objects.back().items.back();
    } else {
      Value v;
      if (!value_of(word, s, v)) return fail(number, "unknown statement '" + word + "'", error);
      (item ? item->props : pages.back().objects.back().props).push_back(v);
    }
  }
  // A description without statements is no error: it gives a file built from an empty list of
  // pages.
  bytes = old ? old_file(version, old_pages, big) : page_file(pages);
  return true;
}

}  // namespace pagewriter
