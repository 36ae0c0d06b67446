// The readable word table (data/words.txt) and the ".tri" trie files built
// from it. Shared by the build tool and the tests, which check the built
// files against the same table.
//
// Table: one word id a line, then its display text, then optional further
// words for the same id, separated by " | ":
//
//   102   Animation | ani
//
// The first word of an id is its display text in lower case; lookups fold
// A to Z, so the text converts to its id and back. Blank lines and lines
// starting with '#' are skipped.
//
// Trie file: 16-bit little-endian header words: [0] the number of words,
// [1] the end offset of the trie data, [2 + k] the start of the region of
// words whose first letter is letter k (0 when none), [28] the end of the z
// region. Then the nodes of each region in depth-first pre-order; a node is
// one byte (bits 0-4 the letter, 31 for a literal character in the next
// byte; 0x20 a word ends here and its id follows; 0x40 a later sibling
// follows the node's subtree; 0x80 the node is a later sibling or starts its
// region), the literal byte when bits 0-4 are 31, and the id when 0x20 is
// set.
#pragma once
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace wordtab {

// The five tables and their id ranges.
struct TableInfo {
  const char *file;
  int low, high;
};
inline const TableInfo kTables[] = {
    {"colors.tri", 2, 24},
    {"verbs.tri", 100, 373},
    {"prop.tri", 4000, 4397},
    {"pval.tri", 6000, 6281},
    {"event.tri", 8000, 8065},
};
constexpr int kTableCount = 5;

// Index of the table an id belongs to, or -1.
inline int table_of(int id) {
  for (int t = 0; t < kTableCount; ++t)
    if (id >= kTables[t].low && id <= kTables[t].high) return t;
  return -1;
}

// Value words beyond the property-value table, which is full: texts that
// class code compares, given as message texts of the word-to-text file
// only. No word table holds them (page files store value words by their
// table ids, 6000-6281, so these ids never reach a file).
constexpr int kTextOnlyLow = 6300, kTextOnlyHigh = 6399;
inline bool text_only(int id) { return id >= kTextOnlyLow && id <= kTextOnlyHigh; }

struct Entry {
  int id = 0;
  std::string text;                // display text
  std::vector<std::string> words;  // lookup words, lower case; the first is the text's
  int line = 0;
};

constexpr std::size_t kMaxText = 63;   // word texts are fetched into 64 bytes

inline std::string lower(std::string s) {
  for (char &c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

inline std::string trim(const std::string &s) {
  std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// A word can be looked up only when it starts with a letter; its characters
// must be printable ASCII, since the trie holds single bytes.
inline std::string word_problem(const std::string &w) {
  if (w.empty()) return "empty word";
  if (!std::isalpha(static_cast<unsigned char>(w[0])) || static_cast<unsigned char>(w[0]) > 0x7f)
    return "a word must start with a letter: '" + w + "'";
  for (unsigned char c : w)
    if (c < 0x20 || c > 0x7e) return "a word holds a character that is not printable ASCII: '" + w + "'";
  if (w.size() > kMaxText) return "word longer than 63 characters: '" + w + "'";
  return "";
}

// Reads the table; throws std::runtime_error naming the line of a mistake.
inline std::vector<Entry> read_table(const std::string &path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<Entry> out;
  std::map<int, int> id_line;
  std::map<std::pair<int, std::string>, int> word_line;
  std::string line;
  int lineno = 0;
  auto fail = [&](const std::string &what) {
    throw std::runtime_error(path + ":" + std::to_string(lineno) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++lineno;
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    std::size_t i = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    if (i == 0 || i > 5 || i == t.size() || (t[i] != ' ' && t[i] != '\t')) fail("expected an id and a text");
    Entry e;
    e.id = std::stoi(t.substr(0, i));
    e.line = lineno;
    int table = table_of(e.id);
    if (table < 0 && !text_only(e.id)) fail("id " + std::to_string(e.id) + " lies in no word table");
    if (auto it = id_line.find(e.id); it != id_line.end())
      fail("id " + std::to_string(e.id) + " already on line " + std::to_string(it->second));
    id_line[e.id] = lineno;
    std::string rest = t.substr(i);
    std::vector<std::string> parts;
    for (std::size_t pos = 0;;) {
      std::size_t bar = rest.find(" | ", pos);
      parts.push_back(trim(rest.substr(pos, bar == std::string::npos ? std::string::npos : bar - pos)));
      if (bar == std::string::npos) break;
      pos = bar + 3;
    }
    e.text = parts[0];
    for (const std::string &p : parts) {
      std::string problem = word_problem(p);
      if (!problem.empty()) fail(problem);
      std::string w = lower(p);
      auto key = std::make_pair(table, w);
      if (auto it = word_line.find(key); it != word_line.end())
        fail("word '" + w + "' already on line " + std::to_string(it->second) + " of the same table");
      word_line[key] = lineno;
      e.words.push_back(w);
    }
    out.push_back(e);
  }
  return out;
}

// ---- Trie files ------------------------------------------------------------

constexpr int kHeaderSize = 58;   // word count, end offset, 26 region starts, z end
constexpr std::uint8_t kLiteral = 31;
constexpr std::uint8_t kEnds = 0x20;
constexpr std::uint8_t kHasNext = 0x40;
constexpr std::uint8_t kIsNext = 0x80;

struct Node {
  unsigned char c = 0;
  int id = 0;   // 0: no word ends here
  std::map<unsigned char, std::unique_ptr<Node>> kids;   // ascending characters
};

inline void put16(std::string &out, std::size_t at, unsigned v) {
  out[at] = static_cast<char>(v & 0xff);
  out[at + 1] = static_cast<char>((v >> 8) & 0xff);
}

inline void emit(std::string &out, const Node &n, bool is_next, bool has_next) {
  std::uint8_t b = (n.c >= 'a' && n.c <= 'z') ? static_cast<std::uint8_t>(n.c - 'a') : kLiteral;
  if (n.id) b |= kEnds;
  if (has_next) b |= kHasNext;
  if (is_next) b |= kIsNext;
  out.push_back(static_cast<char>(b));
  if ((b & 0x1f) == kLiteral) out.push_back(static_cast<char>(n.c));
  if (n.id) {
    out.push_back(static_cast<char>(n.id & 0xff));
    out.push_back(static_cast<char>((n.id >> 8) & 0xff));
  }
  std::size_t i = 0, count = n.kids.size();
  for (const auto &kid : n.kids) {
    emit(out, *kid.second, i > 0, i + 1 < count);
    ++i;
  }
}

// The file image of one table from (word, id) pairs; words in lower case.
// Throws when the image would not fit the 16-bit offsets.
inline std::string build_trie(const std::vector<std::pair<std::string, int>> &words) {
  Node roots[26];
  for (int k = 0; k < 26; ++k) roots[k].c = static_cast<unsigned char>('a' + k);
  for (const auto &[word, id] : words) {
    Node *n = &roots[word[0] - 'a'];
    for (std::size_t i = 1; i < word.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(word[i]);
      auto &slot = n->kids[c];
      if (!slot) {
        slot = std::make_unique<Node>();
        slot->c = c;
      }
      n = slot.get();
    }
    n->id = id;
  }
  std::string out(kHeaderSize, '\0');
  bool used[26] = {};
  for (const auto &w : words) used[w.first[0] - 'a'] = true;
  for (int k = 0; k < 26; ++k) {
    if (!used[k]) continue;
    put16(out, 4 + 2 * k, static_cast<unsigned>(out.size()));
    // A region holds one top-level node, its first letter.
    emit(out, roots[k], true, false);
  }
  if (out.size() > 0xffff) throw std::runtime_error("word table larger than 65,535 bytes");
  put16(out, 0, static_cast<unsigned>(words.size()));
  put16(out, 2, static_cast<unsigned>(out.size()));
  if (used[25]) put16(out, 56, static_cast<unsigned>(out.size()));
  return out;
}

// The (word, id) pairs of one table.
inline std::vector<std::pair<std::string, int>> table_words(const std::vector<Entry> &entries, int table) {
  std::vector<std::pair<std::string, int>> out;
  for (const Entry &e : entries)
    if (table_of(e.id) == table)
      for (const std::string &w : e.words) out.emplace_back(w, e.id);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace wordtab
