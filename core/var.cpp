// Variable store: the user tree (variables in case-insensitive name order,
// each with its array elements in subscript order) and the 37 system
// variables.
#include "core/var.h"
#include "core/varindex.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/mem.h"
#include "core/report.h"
#include "icons/varfile.h"
#include "lib/pathfile.h"

VarHandle VAR_TABLE = VAR_NONE;
int VAR_loading = 0;

// ORDER SysVar: rows follow the enum in var.h; a row's handle is 0xff00 + row
// and, for the directory rows, its path kind.
SysVarRow sv[SYSVAR_COUNT] = {
    {1, "@_ANIMATE_PATH", nullptr, nullptr, 0},
    {1, "@_COLOR_PATH", nullptr, nullptr, 0},
    {1, "@_CV_SYSTEM_PATH", nullptr, nullptr, 0},
    {1, "@_QUENDAL_PATH", nullptr, nullptr, 0},
    {1, "@_INPUT_PATH", nullptr, nullptr, 0},
    {1, "@_GRAPHIC_PATH", nullptr, nullptr, 0},
    {1, "@_LIB_PATH", nullptr, nullptr, 0},
    {1, "@_TEXT_PATH", nullptr, nullptr, 0},
    {1, "@_UID_PATH", nullptr, nullptr, 0},
    {1, "@_VARIABLE_PATH", nullptr, nullptr, 0},
    {2, "@_TIMEOUT", nullptr, nullptr, 0},
    {2, "@_USERTIME", nullptr, nullptr, 0},
    {2, "@_SELECTION", nullptr, nullptr, 0},
    {2, "@_TEXT_AREAS", nullptr, nullptr, 0},
    {2, "@_NUM_AREAS", nullptr, nullptr, 0},
    {2, "@_INPUT_WINDOW", nullptr, nullptr, 0},
    {2, "@_INPUT_WIN_XY", nullptr, nullptr, 0},
    {2, "@_INPUT_WIN_WH", nullptr, nullptr, 0},
    {2, "@_EXPOSE", nullptr, nullptr, 0},
    {2, "@_AUDIO_PATH", nullptr, nullptr, 0},
    {2, "@_MOVIE_PATH", nullptr, nullptr, 0},
    {2, "@_USER_PATH", nullptr, nullptr, 0},
    {2, "@_FOUND", nullptr, nullptr, 0},
    {2, "@_DATA_PATH", nullptr, nullptr, 0},
    {2, "@_FORMAT_PATH", nullptr, nullptr, 0},
    {2, "@_ADMIN_STATUS", nullptr, nullptr, 0},
    {2, "@_CV_PORTS", nullptr, nullptr, 0},
    {2, "@_HELP_PATH", nullptr, nullptr, 0},
    {2, "@_DISPLAY_DEPTH", nullptr, nullptr, 0},
    {2, "@_DISPLAY_WIDTH", nullptr, nullptr, 0},
    {2, "@_DISPLAY_HEIGHT", nullptr, nullptr, 0},
    {2, "@_DISPLAY_OPEN", nullptr, nullptr, 0},
    {1, "@_OBJECT_WINDOW", nullptr, nullptr, 0},
    {1, "@_OBJECT_EVENT", nullptr, nullptr, 0},
    {1, "@_OBJECT_NAME", nullptr, nullptr, 0},
    {1, "@_CV_INI_FILE", nullptr, nullptr, 0},
    {1, "@_OBJECT_DATA", nullptr, nullptr, 0},
};

namespace {

constexpr int NAME_SIZE = VAR_NAME_MAX + 1;
constexpr std::uint32_t SYS_BUFFER_START = 80;
constexpr int ERR_MEMORY = 22016;

// The rows whose values are directories: a set value always ends in "/" so
// that file names can be appended to it.
bool is_path_row(int row) {
  switch (row) {
    case SV_ANIMATE_PATH: case SV_COLOR_PATH: case SV_QUENDAL_PATH:
    case SV_INPUT_PATH: case SV_GRAPHIC_PATH: case SV_LIB_PATH: case SV_TEXT_PATH:
    case SV_VARIABLE_PATH: case SV_AUDIO_PATH: case SV_DATA_PATH:
    case SV_FORMAT_PATH: case SV_CV_INI_FILE:
      return true;
    default:
      return false;
  }
}

int sys_row(VarHandle h) {
  if (h >= VAR_SYS_BASE && h < VAR_SYS_BASE + SYSVAR_COUNT) return static_cast<int>(h - VAR_SYS_BASE);
  return -1;
}

unsigned char fold(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Names compare byte by byte folded to upper case, as unsigned bytes; the
// order of both lists depends on it.
int compare_folded(const char *a, const char *b) {
  const auto *x = reinterpret_cast<const unsigned char *>(a);
  const auto *y = reinterpret_cast<const unsigned char *>(b);
  for (;; ++x, ++y) {
    int d = fold(*x) - fold(*y);
    if (d != 0 || !*x) return d;
  }
}

// ---------------------------------------------------------------------------
// Name indexes beside the lists. Lookups and inserts would otherwise walk a
// list, which makes loading n variables cost n * n. Each list gets, on first
// use, an index of its names folded to upper case (ordered as
// compare_folded orders them) and its nodes: a top-level list keyed by its
// first node, an element list by its array. The lists stay what the rest of
// the program walks; the indexes only find places in them. Inserts made
// here keep them up to date, and a freed node leaves its own index alone
// (a whole list freed drops its index at once); a subroutine's scope coming
// and going thus never costs the caller's variables a rebuild. Only a
// renaming or an insert made from outside, which may put a list out of
// order behind the index, drops every index; they are rebuilt as used.

// Keys are copies of the names folded to upper case, held in the index
// itself: a search for a place never reaches into a variable's node for its
// name. Folded names compare as unsigned bytes, as compare_folded orders
// the lists.
struct FoldedKey {
  char s[NAME_SIZE];
  explicit FoldedKey(const char *name) {
    std::size_t i = 0;
    for (; i < VAR_NAME_MAX && name[i]; ++i) s[i] = static_cast<char>(fold(static_cast<unsigned char>(name[i])));
    s[i] = '\0';
  }
  bool operator<(const FoldedKey &o) const { return std::strcmp(s, o.s) < 0; }
  bool operator==(const FoldedKey &o) const { return std::strcmp(s, o.s) == 0; }
};
// The index of one list: its names in order, in runs of at most
// 2 * CHUNK entries, each run a contiguous array, with the first name of
// every run beside them, and a hash table of the same nodes. A name that
// is there is found through the hash table: one probe and the node. A new
// name's place is a binary search over the firsts (a few kilobytes even
// for a large store) and one over a run; the insert moves the rest of one
// run. Node-based maps cost a miss per level instead, and an allocation
// per name.
struct IndexEntry {
  FoldedKey key;
  VarHandle node;
};
class ListIndex {
 public:
  static constexpr std::size_t CHUNK = 64;
  struct Place {
    std::size_t run = 0, at = 0;
  };
  // The place of the first entry not less than `key`.
  Place lower_bound(const FoldedKey &key) const {
    if (runs_.empty()) return {};
    auto it = std::upper_bound(firsts_.begin(), firsts_.end(), key);
    const std::size_t r = it == firsts_.begin() ? 0 : static_cast<std::size_t>(it - firsts_.begin()) - 1;
    const std::vector<IndexEntry> &v = runs_[r];
    auto e = std::lower_bound(v.begin(), v.end(), key,
                              [](const IndexEntry &x, const FoldedKey &k) { return x.key < k; });
    return {r, static_cast<std::size_t>(e - v.begin())};
  }
  // The entry at a place (null at the end), and the one before it.
  const IndexEntry *at(Place p) const {
    if (p.run >= runs_.size()) return nullptr;
    if (p.at < runs_[p.run].size()) return &runs_[p.run][p.at];
    return p.run + 1 < runs_.size() ? &runs_[p.run + 1][0] : nullptr;
  }
  const IndexEntry *before(Place p) const {
    if (p.run >= runs_.size()) return nullptr;
    if (p.at > 0) return &runs_[p.run][p.at - 1];
    return p.run > 0 ? &runs_[p.run - 1].back() : nullptr;
  }
  ListIndex(VarHandle owner, bool elements) : owner_(owner), elements_(elements) {}
  VarHandle owner() const { return owner_; }
  bool elements() const { return elements_; }
  void set_owner(VarHandle owner) { owner_ = owner; }
  std::size_t size() const { return count_; }
  template <class F>
  void each_node(F f) const {
    for (const auto &run : runs_)
      for (const IndexEntry &e : run) f(e.node);
  }

  void insert(Place p, VarHandle node) {
    const IndexEntry e{FoldedKey(VARget_vlink(node)->name), node};
    if (runs_.empty()) {
      runs_.emplace_back().push_back(e);
      firsts_.push_back(e.key);
      hash_add(e.key, node);
      return;
    }
    std::vector<IndexEntry> &v = runs_[p.run];
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(p.at), e);
    if (p.at == 0) firsts_[p.run] = e.key;
    hash_add(e.key, node);
    if (v.size() > 2 * CHUNK) {
      std::vector<IndexEntry> upper(v.begin() + CHUNK, v.end());
      v.erase(v.begin() + CHUNK, v.end());
      const FoldedKey first = upper.front().key;
      runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(p.run) + 1, std::move(upper));
      firsts_.insert(firsts_.begin() + static_cast<std::ptrdiff_t>(p.run) + 1, first);
    }
  }
  // Appends a node that sorts after every entry (building from a list).
  void append(VarHandle node) {
    const IndexEntry e{FoldedKey(VARget_vlink(node)->name), node};
    if (runs_.empty() || runs_.back().size() >= CHUNK) {
      runs_.emplace_back().reserve(CHUNK);
      firsts_.push_back(e.key);
    }
    runs_.back().push_back(e);
    hash_add(e.key, node);
  }
  // Takes a node out: a binary search for its run and an erase inside the
  // run, and its slot of the hash table. False when the node is not here.
  bool erase(VarHandle node) {
    const VarNode *n = VARget_vlink(node);
    if (!n || runs_.empty()) return false;
    const FoldedKey key(n->name);
    Place p = lower_bound(key);
    // Names are unique within a list; the place found holds the node, or
    // the run's end when it sorts first in the next run.
    if (p.at >= runs_[p.run].size() && p.run + 1 < runs_.size()) p = {p.run + 1, 0};
    if (p.run >= runs_.size() || p.at >= runs_[p.run].size() || runs_[p.run][p.at].node != node) return false;
    std::vector<IndexEntry> &v = runs_[p.run];
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(p.at));
    if (v.empty()) {
      runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(p.run));
      firsts_.erase(firsts_.begin() + static_cast<std::ptrdiff_t>(p.run));
    } else if (p.at == 0) {
      firsts_[p.run] = v.front().key;
    }
    hash_remove(key, node);
    return true;
  }

  // The node holding exactly `key`, through the hash table; VAR_NONE when
  // the table has no such name. The node's own name is the one compared:
  // the caller reads the node anyway.
  VarHandle exact(const FoldedKey &key) const { return exact(key, hash(key)); }
  VarHandle exact(const FoldedKey &key, std::uint64_t h) const {
    if (slots_.empty()) return VAR_NONE;
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot &s = slots_[i];
      if (s.node == VAR_NONE) return VAR_NONE;
      if (s.hash == h) {
        const VarNode *n = VARget_vlink(s.node);
        if (n && compare_folded(n->name, key.s) == 0) return s.node;
      }
    }
  }

 private:
  // Open addressing, at most half full: a name found costs one probe into
  // the table and the node, where the ordered runs cost a binary search.
  struct Slot {
    std::uint64_t hash;
    VarHandle node;
  };
 public:
  // Asks for the hash table's line of a key early, so that fetching it
  // overlaps the search for the key's place.
  void prefetch(std::uint64_t h) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[h & (slots_.size() - 1)]);
  }
  static std::uint64_t hash(const FoldedKey &key) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char *c = key.s; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return h ^ (h >> 29);
  }

 private:
  void hash_add(const FoldedKey &key, VarHandle node) {
    if (2 * (count_ + 1) > slots_.size()) {
      std::vector<Slot> old(slots_.empty() ? 16 : 2 * slots_.size(), Slot{0, VAR_NONE});
      old.swap(slots_);
      for (const Slot &s : old)
        if (s.node != VAR_NONE) place(s);
    }
    place(Slot{hash(key), node});
    ++count_;
  }
  void place(const Slot &s) {
    std::size_t i = s.hash & (slots_.size() - 1);
    while (slots_[i].node != VAR_NONE) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = s;
  }
  // Linear probing without tombstones: the entries after the freed slot
  // that could sit there move back, so every search still ends at the first
  // empty slot.
  void hash_remove(const FoldedKey &key, VarHandle node) {
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash(key) & mask;
    while (slots_[i].node != node) {
      if (slots_[i].node == VAR_NONE) return;
      i = (i + 1) & mask;
    }
    slots_[i] = Slot{0, VAR_NONE};
    --count_;
    for (std::size_t j = (i + 1) & mask; slots_[j].node != VAR_NONE; j = (j + 1) & mask) {
      const std::size_t home = slots_[j].hash & mask;
      // The entry at j may move to the hole at i when its home slot is not
      // cyclically inside (i, j].
      const bool stays = i <= j ? (home > i && home <= j) : (home > i || home <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      slots_[j] = Slot{0, VAR_NONE};
      i = j;
    }
  }

  std::vector<std::vector<IndexEntry>> runs_;
  std::vector<FoldedKey> firsts_;
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
  VarHandle owner_;
  bool elements_;
};
// The indexes live on the heap so that the index a node names in its block
// stays where it is while a top-level index moves to a new first node.
std::unordered_map<VarHandle, std::unique_ptr<ListIndex>> top_indexes;       // by first node
std::unordered_map<VarHandle, std::unique_ptr<ListIndex>> element_indexes;   // by array

// The index a node is in, kept in the node's block: every indexed node names
// its index there, every other node null, so that freeing a node touches
// only its own index.
ListIndex *holder_of(VarHandle node) {
  return static_cast<ListIndex *>(reinterpret_cast<VarCell *>(node)->index);
}
void set_holder(VarHandle node, ListIndex *ix) { reinterpret_cast<VarCell *>(node)->index = ix; }
void clear_holders(const ListIndex &ix) {
  ix.each_node([](VarHandle node) { set_holder(node, nullptr); });
}
long builds = 0;

void forget_indexes() {
  for (auto *indexes : {&top_indexes, &element_indexes}) {
    for (const auto &[owner, ix] : *indexes) clear_holders(*ix);
    indexes->clear();
  }
}

// Drops one index whole (its list is going away).
void drop_index(std::unordered_map<VarHandle, std::unique_ptr<ListIndex>> &indexes, VarHandle owner) {
  auto at = indexes.find(owner);
  if (at == indexes.end()) return;
  clear_holders(*at->second);
  indexes.erase(at);
}

// The index of the list starting at `first` (elements: the list of `array`),
// built when missing.
ListIndex &index_of(VarHandle owner, bool elements) {
  auto &indexes = elements ? element_indexes : top_indexes;
  auto [at, made] = indexes.try_emplace(owner);
  if (made) {
    at->second = std::make_unique<ListIndex>(owner, elements);
    ++builds;
    ListIndex *ix = at->second.get();
    VarHandle h = elements ? VARget_vlink(owner)->elements : owner;
    while (VarNode *n = VARget_vlink(h)) {
      ix->append(h);   // the list is in order
      set_holder(h, ix);
      h = elements ? n->elements : n->next;
    }
  }
  return *at->second;
}

// A node leaves its index as it is freed. A top-level list's first node
// takes the index with it to the node that followed it, which is the
// list's first node now.
void index_forget_node(VarHandle node) {
  drop_index(element_indexes, node);
  ListIndex *ix = holder_of(node);
  if (!ix) return;
  set_holder(node, nullptr);
  ix->erase(node);
  if (ix->elements() || ix->owner() != node) return;
  auto own = top_indexes.find(node);
  if (own == top_indexes.end()) return;
  std::unique_ptr<ListIndex> moved = std::move(own->second);
  top_indexes.erase(own);
  const VarNode *n = VARget_vlink(node);
  const VarHandle next = n ? n->next : VAR_NONE;
  if (next == VAR_NONE || moved->size() == 0 || top_indexes.count(next)) {
    clear_holders(*moved);
    return;
  }
  moved->set_owner(next);
  top_indexes.emplace(next, std::move(moved));
}

// Where a name not in a list goes in its index: kept from the lookup to the
// insert that follows it, so that the insert does not search again.
struct IndexPlace {
  ListIndex *index = nullptr;
  ListIndex::Place at;
};

// Looks `name` up in a list through its index: the node, or VAR_NONE and in
// *prev the last node that sorts before it (VAR_NONE when none does), and
// in *place where it would go. The answer is checked against the list
// itself; false when the index cannot give it (the list changed behind the
// index, which is then dropped, or a name longer than any node's), and the
// caller walks the list.
bool indexed_find(VarHandle owner, bool elements, const char *name, VarHandle *found, VarHandle *prev,
                  IndexPlace *place) {
  *found = *prev = VAR_NONE;
  if (std::strlen(name) > VAR_NAME_MAX) return false;
  ListIndex &ix = index_of(owner, elements);
  const FoldedKey key(name);
  const std::uint64_t h = ListIndex::hash(key);
  // A lookup that may insert searches for the place while the hash table's
  // line comes, and asks for the node before that place: at the first
  // lookup of a new name in a large store the three come from memory
  // together rather than one after the other.
  ix.prefetch(h);
  ListIndex::Place p;
  if (place) {
    p = ix.lower_bound(key);
    if (const IndexEntry *b = ix.before(p)) __builtin_prefetch(VARget_vlink(b->node));
  }
  if (VarHandle node = ix.exact(key, h); node != VAR_NONE) {
    *found = node;
    return true;
  }
  if (!place) p = ix.lower_bound(key);
  const IndexEntry *hit = ix.at(p);
  bool ok;
  if (hit && hit->key == key) {
    *found = hit->node;
    const VarNode *n = VARget_vlink(*found);
    ok = n && compare_folded(n->name, name) == 0;
  } else {
    // The list must link the two neighbours the index gives: a node put
    // between them behind the index shows as another link. Comparing
    // handles spares reading the next node.
    VarHandle after = elements ? VARget_vlink(owner)->elements : owner;
    if (const IndexEntry *b = ix.before(p)) {
      *prev = b->node;
      const VarNode *pn = VARget_vlink(*prev);
      ok = pn && compare_folded(pn->name, name) < 0;
      after = pn ? (elements ? pn->elements : pn->next) : VAR_NONE;
    } else {
      ok = true;
    }
    ok = ok && after == (hit ? hit->node : VAR_NONE);
    if (place) *place = {&ix, p};
  }
  if (!ok) {
    forget_indexes();
    *found = *prev = VAR_NONE;
    if (place) *place = {};
  }
  return ok;
}

// A node inserted where the lookup found its place.
void index_insert(const IndexPlace &place, VarHandle node) {
  if (!place.index) return;
  place.index->insert(place.at, node);
  set_holder(node, place.index);
}

// A top-level list got a new first node: its index follows it.
void index_new_first(VarHandle old_first, VarHandle node) {
  auto at = top_indexes.find(old_first);
  if (at == top_indexes.end()) return;
  std::unique_ptr<ListIndex> moved = std::move(at->second);
  top_indexes.erase(at);
  moved->insert({}, node);
  moved->set_owner(node);
  set_holder(node, moved.get());
  top_indexes.emplace(node, std::move(moved));
}

VarNode *new_node(const char *name, std::size_t n);
VarHandle handle_of(VarNode *n);

// Inserts after `node` in a top-level list (down) or an element list
// (right), leaving the indexes to the caller.
VarHandle insert_down(VarHandle node, const char *name) {
  VarNode *at = VARget_vlink(node);
  if (!at) return VAR_NONE;
  VarNode *n = new_node(name ? name : "", name ? std::strlen(name) : 0);
  if (!n) return VAR_NONE;
  n->next = at->next;
  at->next = handle_of(n);
  return at->next;
}

VarHandle insert_right(VarHandle node, const char *name) {
  VarNode *at = VARget_vlink(node);
  if (!at) return VAR_NONE;
  VarNode *n = new_node(name ? name : "", name ? std::strlen(name) : 0);
  if (!n) return VAR_NONE;
  n->elements = at->elements;
  at->elements = handle_of(n);
  return at->elements;
}

// Copies at most n characters of text into a name field (cut to 19).
void set_name(char *field, const char *text, std::size_t n) {
  if (n > VAR_NAME_MAX) n = VAR_NAME_MAX;
  std::memcpy(field, text, n);
  field[n] = '\0';
}

void report_limit(const char *what, const char *text, std::size_t n) {
  std::string shown(text, n);
  std::snprintf(CVerr, CVERR_SIZE, "Variable %s TOO LONG (%d char limit)\nVAR : %s", what,
                VAR_NAME_MAX, shown.c_str());
  CVbeep(0, CVerr);
}
void report_name(const char *text, std::size_t n) { report_limit("Name", text, n); }
void report_index(const char *text, std::size_t n) { report_limit("Index", text, n); }

// Normalises a name in place (see VARfix_var_name); `report` off keeps
// lookups silent.
int fix_name(char *text, bool report) {
  if (!text) return 0;
  std::size_t skip = std::strspn(text, " ");
  if (skip && !text[skip]) return 0;
  if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
  if (char *blank = std::strchr(text, ' ')) *blank = '\0';

  std::size_t len = std::strlen(text);
  if (len > VAR_NAME_MAX) {
    const char *open = std::strchr(text, '[');
    if (!open || open - text > VAR_NAME_MAX) {
      if (report) report_name(text, open ? static_cast<std::size_t>(open - text) : len);
      return 0;
    }
    // The subscript word right after "[" (a literal, or the name of an index
    // variable) becomes an element name or a variable name: both hold 19
    // characters.
    const char *sub = open + 1;
    std::size_t sublen = std::strcspn(sub, "[]");
    if (sublen > VAR_NAME_MAX) {
      if (report) report_index(sub, sublen);
      return 0;
    }
  }
  if (text[0] != '@') {
    std::memmove(text + 1, text, len + 1);
    text[0] = '@';
  }
  return 1;
}

// A new node holding the name; null when out of memory (reported).
VarNode *new_node(const char *name, std::size_t n) {
  VarNode *node = VARget_vlink(VARnew_vnode());
  if (node) set_name(node->name, name, n);
  return node;
}

VarHandle handle_of(VarNode *n) { return n ? reinterpret_cast<VarHandle>(n) : VAR_NONE; }

void free_value(VarNode *n) {
  if (n->value) MEMpfree_string(reinterpret_cast<CvHandle>(n->value));
  n->value = nullptr;
}

void free_elements(VarNode *var) {
  drop_index(element_indexes, handle_of(var));
  VarHandle e = var->elements;
  var->elements = VAR_NONE;
  while (VarNode *el = VARget_vlink(e)) {
    e = el->elements;
    VARdlc_vnode(reinterpret_cast<VarHandle>(el));
  }
}

// Element `sub` of an array, created in subscript order when `create`.
VarHandle element_of(VarHandle array, const char *sub, bool create) {
  VarNode *a = VARget_vlink(array);
  if (!a) return VAR_NONE;
  VarHandle found = VAR_NONE, prev = VAR_NONE;
  IndexPlace place;
  if (!indexed_find(array, true, sub, &found, &prev, create ? &place : nullptr)) {
    for (VarHandle e = a->elements; VarNode *el = VARget_vlink(e); e = el->elements) {
      int d = compare_folded(el->name, sub);
      if (d == 0) {
        found = e;
        break;
      }
      if (d > 0) break;
      prev = e;
    }
  }
  if (found != VAR_NONE || !create) return found;
  // Inserting right of the array makes the first element.
  VarHandle made = insert_right(prev == VAR_NONE ? array : prev, sub);
  if (made != VAR_NONE) index_insert(place, made);
  return made;
}

// A variable named by part of a subscript (an index variable or an inner
// array), normalised as a name; created when `create`. System names give
// their rows.
VarHandle named_variable(VarHandle *root_ptr, VarHandle root, const char *text, std::size_t n,
                         bool create) {
  std::string buf(text, n);
  buf.push_back('\0');   // room for the "@" the normalisation may add
  char *name = buf.data();
  if (!*name) return VAR_NONE;
  if (create) return VARins_var(root_ptr, name);
  if (!fix_name(name, false)) return VAR_NONE;
  if (VarHandle s = VARis_sys_var(name)) return s;
  return VARlocate_variable(root, name);
}

// The subscript of an outer level: an element's value, cut to a name.
std::string value_as_subscript(VarHandle h) {
  std::string v = VARget_vvalue(h);
  if (v.size() > VAR_NAME_MAX) v.resize(VAR_NAME_MAX);
  return v;
}

// Resolves the first bracket group of `name` to an element of `var`. The
// group may nest (@A[@B[2]]): the innermost subscript is resolved first and
// each element's value becomes the subscript one level out.
VarHandle resolve_subscript(VarHandle *root_ptr, VarHandle root, VarHandle var, const char *name,
                            bool create) {
  const char *close = std::strchr(name, ']');
  if (!close) return VAR_NONE;
  std::vector<const char *> opens;
  for (const char *p = name; p < close; ++p)
    if (*p == '[') opens.push_back(p);
  if (opens.empty()) return VAR_NONE;

  // Innermost subscript: blanks skipped, ended by a blank, "]" or the end.
  const char *s = opens.back() + 1;
  while (*s == ' ') ++s;
  std::size_t slen = std::strcspn(s, " ]");
  std::string sub;
  if (*s == '@') {
    VarHandle index = named_variable(root_ptr, root, s, slen, create);
    if (index == VAR_NONE) return VAR_NONE;
    sub = value_as_subscript(index);
  } else {
    sub.assign(s, slen < VAR_NAME_MAX ? slen : VAR_NAME_MAX);
  }

  for (std::size_t level = opens.size(); level-- > 0;) {
    VarHandle array = var;
    if (level > 0) {
      const char *from = opens[level - 1] + 1;
      array = named_variable(root_ptr, root, from, static_cast<std::size_t>(opens[level] - from),
                             create);
      if (sys_row(array) >= 0) return VAR_NONE;   // system variables have no elements
    }
    VarHandle el = element_of(array, sub.c_str(), create);
    if (el == VAR_NONE || level == 0) return el;
    sub = value_as_subscript(el);
  }
  return VAR_NONE;
}

// Top-level variable named `base`; with `prev_out`, the last smaller one
// (VAR_NONE when the name sorts first).
VarHandle find_top(VarHandle root, const char *base, VarHandle *prev_out, IndexPlace *place = nullptr) {
  VarHandle prev = VAR_NONE;
  if (!VARget_vlink(root)) {
    if (prev_out) *prev_out = VAR_NONE;
    return VAR_NONE;
  }
  VarHandle found = VAR_NONE;
  if (indexed_find(root, false, base, &found, &prev, place)) {
    if (found == VAR_NONE && prev_out) *prev_out = prev;
    return found;
  }
  prev = VAR_NONE;
  for (VarHandle h = root; VarNode *n = VARget_vlink(h); h = n->next) {
    int d = compare_folded(n->name, base);
    if (d == 0) return h;
    if (d > 0) break;
    prev = h;
  }
  if (prev_out) *prev_out = prev;
  return VAR_NONE;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names and creation.

int VARfix_var_name(char *text) { return fix_name(text, true); }

VarHandle VARis_sys_var(const char *name) {
  if (!name || name[0] != '@' || name[1] != '_') return 0;
  for (int row = 0; row < SYSVAR_COUNT; ++row)
    if (compare_folded(name, sv[row].name) == 0) return VAR_SYS_BASE + row;
  return 0;
}

VarHandle VARins_var(VarHandle *root, char *name) {
  if (!name || !*name) return VAR_NONE;
  if (!VARfix_var_name(name)) return VAR_NONE;
  if (VarHandle s = VARis_sys_var(name)) return s;
  return VARfind_var(root, name);
}

VarHandle VARfind_var(VarHandle *root, char *name) {
  if (!root || !name) return VAR_NONE;
  char base[NAME_SIZE];
  int cls = VARget_var_base(base, name);
  if (cls < 0) {
    report_name(name, std::strlen(name));
    return VAR_NONE;
  }
  VarHandle prev = VAR_NONE;
  IndexPlace place;
  VarHandle var = find_top(*root, base, &prev, &place);
  if (var == VAR_NONE) {
    if (prev == VAR_NONE) {
      VarNode *first = new_node(base, std::strlen(base));
      if (!first) return VAR_NONE;
      first->next = *root;
      const VarHandle old_first = *root;
      *root = var = handle_of(first);
      index_new_first(old_first, var);
    } else {
      var = insert_down(prev, base);
      if (var == VAR_NONE) return VAR_NONE;
      index_insert(place, var);
    }
  }
  return cls == 1 ? VARmake_var_subs(root, var, name) : var;
}

VarHandle VARnew_vnode() {
  CvHandle h = MEMpalloc_vlink();
  if (h == MEM_FAIL) {
    CVbeep(ERR_MEMORY, "");
    return VAR_NONE;
  }
  reinterpret_cast<VarCell *>(h)->index = nullptr;
  auto *n = reinterpret_cast<VarNode *>(h);
  n->word = 0;
  std::memset(n->name, 0, sizeof n->name);
  n->value = nullptr;
  n->next = VAR_NONE;
  n->elements = VAR_NONE;
  return h;
}

// Inserts from outside: which list they change is not known here.
VarHandle VARins_var_down(VarHandle node, const char *name) {
  forget_indexes();
  return insert_down(node, name);
}

VarHandle VARins_var_right(VarHandle node, const char *name) {
  forget_indexes();
  return insert_right(node, name);
}

int VARget_var_base(char *out, const char *name) {
  if (!name) name = "";
  int i = 0;
  for (; name[i] && name[i] != ' ' && name[i] != '[' && name[i] != ']'; ++i) {
    if (i == VAR_NAME_MAX) {
      out[i] = '\0';
      return -1;
    }
    out[i] = name[i];
  }
  out[i] = '\0';
  if (!name[i]) return 0;

  int opens = 0, closes = 0;
  bool empty = false;   // the bracket pair so far held only blanks
  for (const char *p = name + i; *p; ++p) {
    if (*p == '[') {
      ++opens;
      empty = true;
    } else if (*p == ']') {
      ++closes;
      if (closes > opens || empty) return 2;
    } else if (*p != ' ') {
      empty = false;
    }
  }
  return (opens == closes && opens) ? 1 : 2;
}

VarHandle VARmake_var_subs(VarHandle *root, VarHandle var, const char *name) {
  if (!root || !name) return VAR_NONE;
  return resolve_subscript(root, *root, var, name, true);
}

// ---------------------------------------------------------------------------
// Values.

void VARput_vvalue(VarHandle h, const char *text) {
  if (int row = sys_row(h); row >= 0) {
    VARset_sys_var(row, text);
    return;
  }
  VarNode *n = VARget_vlink(h);
  if (!n) return;
  std::size_t len = text ? std::strlen(text) : 0;
  // The copy is made before the old value goes: the text may be that value.
  char *copy = nullptr;
  if (len > 0) {
    // A text that can never fit a 16-bit block (65,533 characters and more)
    // leaves the variable as it was; running out of memory for a storable
    // one leaves it without value.
    CvHandle block = len > VAR_VALUE_MAX ? MEM_FAIL : MEMpalloc_string(len + 1);
    if (block == MEM_FAIL) {
      std::snprintf(CVerr, CVERR_SIZE, "\nVAR : %s", n->name);
      CVbeep(ERR_MEMORY, CVerr);
      if (len <= VAR_VALUE_MAX) free_value(n);
      return;
    }
    copy = reinterpret_cast<char *>(block);
    std::memcpy(copy, text, len + 1);
  }
  free_value(n);
  n->value = copy;
}

const char *VARget_vvalue(VarHandle h) {
  if (int row = sys_row(h); row >= 0) {
    SysVarRow &r = sv[row];
    if (!r.buffer) return "";
    if (!r.current) r.current = r.buffer;
    return r.current;
  }
  VarNode *n = VARget_vlink(h);
  return (n && n->value) ? n->value : "";
}

int VARset_sys_var(int row, const char *text) {
  if (row < 0 || row >= SYSVAR_COUNT) return 0;
  SysVarRow &r = sv[row];
  std::string value = text ? text : "";
  if (is_path_row(row) && !value.empty() && value.back() != '/') value += '/';

  std::size_t need = value.size() + 1;
  if (r.capacity < need) {
    r.current = nullptr;
    void *grown = GlobalReAlloc(r.buffer, need, 0);
    if (!grown) {
      // The old buffer is untouched: its value stays the variable's value.
      std::snprintf(CVerr, CVERR_SIZE, "\nVAR : %s", r.name);
      CVbeep(ERR_MEMORY, CVerr);
      return 0;
    }
    r.buffer = static_cast<char *>(grown);
    r.capacity = static_cast<std::uint32_t>(need);
  }
  std::memcpy(r.buffer, value.c_str(), need);
  r.current = r.buffer;
  // Values read from the start-up file are the path file's own directories,
  // which the path table already holds.
  if (!VAR_loading) cvModifyPath(row, value.c_str());
  return 1;
}

int VARTranslateVariable(char *dest, const char *name, int size) {
  if (!name) return 0;
  std::string buf(name);
  buf.push_back('\0');
  VarHandle h = VARins_var(&VAR_TABLE, buf.data());
  if (h == VAR_NONE) return 0;
  if (dest && size > 0) {
    const char *v = VARget_vvalue(h);
    std::size_t n = std::strlen(v);
    if (n > static_cast<std::size_t>(size - 1)) n = static_cast<std::size_t>(size - 1);
    std::memcpy(dest, v, n);
    dest[n] = '\0';
  }
  return 1;
}

char *VARMallocTranslateVariable(const char *name) {
  if (!name) return nullptr;
  std::string buf(name);
  buf.push_back('\0');
  VarHandle h = VARins_var(&VAR_TABLE, buf.data());
  if (h == VAR_NONE) return nullptr;
  const char *v = VARget_vvalue(h);
  std::size_t n = std::strlen(v) + 1;
  char *copy = static_cast<char *>(std::malloc(n));
  if (copy) std::memcpy(copy, v, n);
  return copy;
}

// ---------------------------------------------------------------------------
// Lookup without creation.

VarHandle VARlocate_variable(VarHandle root, const char *name) {
  if (!name) return VAR_NONE;
  char base[NAME_SIZE];
  int cls = VARget_var_base(base, name);
  if (cls < 0) return VAR_NONE;
  VarHandle var = find_top(root, base, nullptr);
  if (var == VAR_NONE || cls != 1) return var;
  return resolve_subscript(nullptr, root, var, name, false);
}

VarHandle VARlocate_subs(VarHandle var, const char *subscript) {
  VarNode *n = VARget_vlink(var);
  if (!n) return VAR_NONE;
  if (!subscript) return n->elements;
  return element_of(var, subscript, false);
}

VarHandle VARlocate_array_variable(const char *name, int i) {
  VarHandle var = VARlocate_variable(VAR_TABLE, VARfix_array_name(name));
  char sub[16];
  std::snprintf(sub, sizeof sub, "%d", i + 1);
  return VARlocate_subs(var, sub);
}

VarHandle VARget_nth_node(VarHandle var, int n) {
  VarNode *v = VARget_vlink(var);
  if (!v || n < 1) return VAR_NONE;
  VarHandle e = v->elements;
  for (int k = 1; k < n; ++k) {
    VarNode *el = VARget_vlink(e);
    if (!el) return VAR_NONE;
    e = el->elements;
  }
  return e;
}

// ---------------------------------------------------------------------------
// Arrays and names.

char *VARfix_array_name(const char *name) {
  // Array names are base names (19 characters); the buffer only has to hold
  // what callers pass, cut where it would overflow.
  static char buf[256];
  std::size_t k = 0;
  if (!name || name[0] != '@') buf[k++] = '@';
  if (name) {
    std::size_t n = std::strcspn(name, "[]");
    if (n > sizeof buf - 1 - k) n = sizeof buf - 1 - k;
    std::memcpy(buf + k, name, n);
    k += n;
  }
  buf[k] = '\0';
  return buf;
}

VarHandle VARmake_array_variable(const char *name, int i) {
  std::string full = VARfix_array_name(name);
  full += "[" + std::to_string(i + 1) + "]";
  full.push_back('\0');
  return VARins_var(&VAR_TABLE, full.data());
}

VarHandle VARdlc_array(const char *name) {
  if (!name) return VAR_NONE;
  // The array itself, whatever subscript the caller wrote: deleting from an
  // element would cut its array in the middle.
  std::string buf(name);
  buf.push_back('\0');
  if (!fix_name(buf.data(), true)) return VAR_NONE;
  buf.resize(std::strcspn(buf.c_str(), "[]"));
  buf.push_back('\0');
  VarHandle h = VARins_var(&VAR_TABLE, buf.data());
  if (VarNode *var = VARget_vlink(h)) free_elements(var);
  return h;
}

// ---------------------------------------------------------------------------
// Deletion.

void VARdlc_vnode(VarHandle node) {
  VarNode *n = VARget_vlink(node);
  if (!n) return;
  index_forget_node(node);
  free_value(n);
  MEMpfree_vlink(node);
}

long VARindex_builds() { return builds; }

void VARdlc_vall(VarHandle first) {
  // The whole list goes: its index with it, not node by node.
  drop_index(top_indexes, first);
  for (VarHandle h = first; VarNode *var = VARget_vlink(h);) {
    h = var->next;
    free_elements(var);
    VARdlc_vnode(reinterpret_cast<VarHandle>(var));
  }
}

// ---------------------------------------------------------------------------
// Enumeration.

void VARUserEnum(VarHandle root, VarEnumProc callback) {
  if (!callback) return;
  for (VarHandle h = root; VarNode *var = VARget_vlink(h); h = var->next) {
    int go = 1;
    for (VarHandle e = var->elements; VarNode *el = VARget_vlink(e); e = el->elements) {
      go = callback(var->name, el->name, el->value);
      if (!go) break;
    }
    if (var->value) go = callback(var->name, nullptr, var->value);
    if (!go) return;
  }
}

void VARSysEnum(void *, VarSysEnumProc callback) {
  if (!callback) return;
  for (int row = 0; row < SYSVAR_COUNT; ++row)
    callback(sv[row].name, nullptr, VARget_vvalue(VAR_SYS_BASE + row));
}

// ---------------------------------------------------------------------------
// Start-up and release.

void VARbuild_sysvar() {
  for (SysVarRow &r : sv) {
    MemFree(r.buffer);
    r.buffer = static_cast<char *>(MemAlloc(SYS_BUFFER_START));
    r.capacity = r.buffer ? SYS_BUFFER_START : 0;
    if (r.buffer) r.buffer[0] = '\0';
    r.current = r.buffer;
  }
  // The path file doubles as the start-up variable file: its keys set the
  // path rows, which must not feed the directories back into the path table.
  VAR_loading = 1;
  RUNload_vars(&VAR_TABLE, "CORVANO.VAR", nullptr, 0, -1);
  VARunlock_global_vars();
  VAR_loading = 0;
}

void VARunlock_global_vars() {
  for (SysVarRow &r : sv) r.current = nullptr;
}

VarNode *VARget_vlink(VarHandle h) {
  // Handles below 0x10000 are the special values and system rows, no nodes.
  if (h < 0x10000) return nullptr;
  return reinterpret_cast<VarNode *>(h);
}

void VARrelease_vlink() {}

void VARput_vname(VarHandle h, const char *name) {
  const char *text = name ? name : "";
  if (int row = sys_row(h); row >= 0) {
    set_name(sv[row].name, text, std::strlen(text));
  } else if (VarNode *n = VARget_vlink(h)) {
    forget_indexes();
    set_name(n->name, text, std::strlen(text));
  }
}
