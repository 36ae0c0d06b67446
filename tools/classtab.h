// The readable class table (data/classes.txt) and the class description
// file "smo.dat" built from it. Shared by the build tool, which writes the
// file and the UIL of the class labels, and by the tests, which check the
// built file against the same table and write small variants of it.
//
// "smo.dat", every number big-endian:
//   header, 20 bytes: magic 65399, property count, offset of the property
//     records, class count, offset of the class records (u32 each);
//   property record, 252 bytes: tag (s16), kind (u8), value type (u8),
//     value-word count (s16, at most 123), the value-word ids (u16 each);
//   class record, 134 bytes: id (s16), menu entry count (s16), property
//     count (s16), hide flag (u8), name (20 bytes), tools-label symbol (8),
//     group-label symbol (8), ten menu symbols (8 each), ten menu flags;
//     then per property 316 bytes: flags (u32), property record index
//     (s16), flag byte (u8), one unused byte, value-word count (s16, at most
//     120), the ids (u16 each), and at offset 250 the default (66 bytes).
#pragma once
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace classtab {

constexpr std::uint32_t kMagic = 65399;
constexpr int kHeaderSize = 20;
constexpr int kPropSize = 252;
constexpr int kClassSize = 134;
constexpr int kClassPropSize = 316;
constexpr int kMaxPropValues = 123;
constexpr int kMaxClassValues = 120;
constexpr int kDefaultOffset = 250;
constexpr int kDefaultSize = 66;
constexpr int kNameSize = 20;
constexpr int kSymbolSize = 8;
constexpr std::size_t kMaxMenus = 10;

struct Prop {
  int tag = 0, kind = 0, type = 0;
  std::vector<int> values;
};

struct ClassProp {
  int tag = 0;
  std::uint32_t flags = 1;
  std::string def;            // as written: "-", True, False, #id or text
  std::vector<int> values;
};

struct Class {
  int id = 0;
  std::string name, tools, group;
  bool hide = false;
  std::vector<ClassProp> props;
  // The entries of the class's editor menu: label symbol and flag byte.
  std::vector<std::pair<std::string, int>> menus;
};

struct Table {
  std::vector<Prop> props;
  std::vector<Class> classes;
  std::vector<std::pair<std::string, std::string>> labels;   // symbol, text

  int prop_index(int tag) const {
    for (std::size_t i = 0; i < props.size(); ++i)
      if (props[i].tag == tag) return static_cast<int>(i);
    return -1;
  }
  const Class *find_class(int id) const {
    for (const Class &c : classes)
      if (c.id == id) return &c;
    return nullptr;
  }
};

inline std::vector<int> parse_ids(std::istringstream &in) {
  std::vector<int> ids;
  for (std::string w; in >> w;) ids.push_back(std::stoi(w));
  return ids;
}

inline Table read_table(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot open " + path);
  Table t;
  Class *cur = nullptr;
  int lineno = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineno;
    auto fail = [&](const std::string &why) {
      throw std::runtime_error(path + ":" + std::to_string(lineno) + ": " + why);
    };
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string word;
    ls >> word;
    if (word == "prop") {
      Prop p;
      if (!(ls >> p.tag >> p.kind >> p.type)) fail("prop TAG KIND TYPE");
      p.values = parse_ids(ls);
      if (static_cast<int>(p.values.size()) > kMaxPropValues) fail("too many value words");
      if (t.prop_index(p.tag) >= 0) fail("property given twice");
      t.props.push_back(p);
      cur = nullptr;
    } else if (word == "label") {
      std::string sym, text;
      ls >> sym;
      std::getline(ls >> std::ws, text);
      if (sym.empty() || sym.size() >= kSymbolSize) fail("label symbol of 1 to 7 characters");
      t.labels.emplace_back(sym, text);
      cur = nullptr;
    } else if (word == "class") {
      Class c;
      if (!(ls >> c.id >> c.name >> c.tools)) fail("class ID NAME TOOLS");
      for (std::string w; ls >> w;) {
        if (w == "hide")
          c.hide = true;
        else
          c.group = w;
      }
      if (c.name.size() >= kNameSize) fail("class name of at most 19 characters");
      if (c.tools.size() >= kSymbolSize || c.group.size() >= kSymbolSize) fail("label symbol too long");
      t.classes.push_back(c);
      cur = &t.classes.back();
    } else if (word == "menu") {
      if (!cur) fail("menu entry outside a class");
      std::string sym;
      int flags = 0;
      if (!(ls >> sym >> flags)) fail("menu SYMBOL FLAGS");
      if (sym.empty() || sym.size() >= kSymbolSize) fail("label symbol too long");
      if (cur->menus.size() >= kMaxMenus) fail("more than ten menu entries");
      cur->menus.emplace_back(sym, flags);
    } else if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
      if (!cur) fail("class property outside a class");
      ClassProp cp;
      if (std::stoi(word) != static_cast<int>(cur->props.size())) fail("position out of order");
      if (!(ls >> cp.tag >> cp.flags)) fail("POS TAG FLAGS DEFAULT");
      std::string rest;
      std::getline(ls >> std::ws, rest);
      auto brace = rest.find(" {");
      if (brace != std::string::npos && rest.back() == '}') {
        std::istringstream vs(rest.substr(brace + 2, rest.size() - brace - 3));
        cp.values = parse_ids(vs);
        rest.erase(brace);
      }
      if (static_cast<int>(cp.values.size()) > kMaxClassValues) fail("too many value words");
      cp.def = rest.empty() ? "-" : rest;
      if (cp.def.size() >= kDefaultSize) fail("default too long");
      if (t.prop_index(cp.tag) < 0) fail("no property record for tag " + std::to_string(cp.tag));
      cur->props.push_back(cp);
    } else {
      fail("unknown line");
    }
  }
  return t;
}

inline void put16(std::string &b, std::size_t at, int v) {
  b[at] = static_cast<char>((v >> 8) & 0xff);
  b[at + 1] = static_cast<char>(v & 0xff);
}
inline void put32(std::string &b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

// The 66 default bytes of a class property of that value type.
inline std::string default_bytes(const ClassProp &cp, int type) {
  std::string d(kDefaultSize, '\0');
  if (type == 1) {
    d[0] = (cp.def == "True") ? 1 : 0;
  } else if (cp.def.size() > 1 && cp.def[0] == '#') {
    put16(d, 0, std::stoi(cp.def.substr(1)));
  } else if (cp.def != "-") {
    d.replace(0, cp.def.size(), cp.def);
  }
  return d;
}

// The whole "smo.dat" image of a table.
inline std::string build_dat(const Table &t) {
  std::string out(kHeaderSize, '\0');
  put32(out, 0, kMagic);
  put32(out, 4, static_cast<std::uint32_t>(t.props.size()));
  put32(out, 8, kHeaderSize);
  for (const Prop &p : t.props) {
    std::string r(kPropSize, '\0');
    put16(r, 0, p.tag);
    r[2] = static_cast<char>(p.kind);
    r[3] = static_cast<char>(p.type);
    put16(r, 4, static_cast<int>(p.values.size()));
    for (std::size_t i = 0; i < p.values.size(); ++i) put16(r, 6 + 2 * i, p.values[i]);
    out += r;
  }
  put32(out, 12, static_cast<std::uint32_t>(t.classes.size()));
  put32(out, 16, static_cast<std::uint32_t>(out.size()));
  for (const Class &c : t.classes) {
    std::string r(kClassSize, '\0');
    put16(r, 0, c.id);
    put16(r, 2, static_cast<int>(c.menus.size()));
    put16(r, 4, static_cast<int>(c.props.size()));
    r[6] = c.hide ? 1 : 0;
    r.replace(7, c.name.size(), c.name);
    r.replace(27, c.tools.size(), c.tools);
    r.replace(35, c.group.size(), c.group);
    for (std::size_t m = 0; m < c.menus.size(); ++m) {
      r.replace(43 + kSymbolSize * m, c.menus[m].first.size(), c.menus[m].first);
      r[123 + m] = static_cast<char>(c.menus[m].second);
    }
    out += r;
    for (const ClassProp &cp : c.props) {
      std::string q(kClassPropSize, '\0');
      put32(q, 0, cp.flags);
      const int index = t.prop_index(cp.tag);
      put16(q, 4, index);
      put16(q, 8, static_cast<int>(cp.values.size()));
      for (std::size_t i = 0; i < cp.values.size(); ++i) put16(q, 10 + 2 * i, cp.values[i]);
      q.replace(kDefaultOffset, kDefaultSize, default_bytes(cp, t.props[index].type));
      out += q;
    }
  }
  return out;
}

// UIL source of the label literals.
inline std::string build_uil(const Table &t) {
  std::string u = "! The SmartObject part's interface file: the labels of the classes and\n"
                  "! of their tool groups. Generated from data/classes.txt.\n"
                  "module smo\n    version = 'v6.01'\n    names = case_sensitive\n\nvalue\n";
  for (const auto &[sym, text] : t.labels) {
    std::string quoted;
    for (char ch : text) {
      if (ch == '\'' || ch == '\\') quoted += '\\';
      quoted += ch;
    }
    u += "    " + sym + " : exported '" + quoted + "';\n";
  }
  // The dialogs the object part fetches by name are written by hand.
  u += "\ninclude file 'smo_dialogs.uil';\n";
  u += "\nend module;\n";
  return u;
}

}  // namespace classtab
