// Variable store: the user tree (variables in case-insensitive name order,
// each with its array elements in subscript order) and the 37 system
// variables.
#include "core/var.h"
#include "core/varindex.h"

#include <algorithm>
#include <bit>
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
// the lists; filled out with zero bytes, the whole arrays compare the same
// way.
struct FoldedKey {
  char s[NAME_SIZE] = {};
  FoldedKey() = default;
  explicit FoldedKey(const char *name) {
    for (std::size_t i = 0; i < VAR_NAME_MAX && name[i]; ++i)
      s[i] = static_cast<char>(fold(static_cast<unsigned char>(name[i])));
  }
  // The first eight bytes as a number that orders as the bytes do.
  std::uint64_t head() const {
    std::uint64_t v;
    std::memcpy(&v, s, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
  }
  bool operator<(const FoldedKey &o) const { return std::memcmp(s, o.s, NAME_SIZE) < 0; }
  bool operator==(const FoldedKey &o) const { return std::memcmp(s, o.s, NAME_SIZE) == 0; }
};
// The index of one list: its names in order, in runs of at most
// 2 * CHUNK entries, with the first name of every run beside them, and a
// hash table of the same nodes. A name that is there is found through the
// hash table: one probe and the node. A new name's place is a binary
// search over the firsts (a few kilobytes even for a large store) and a
// search in one run (IndexRun); the insert moves the rest of that run.
// Node-based maps cost a miss per level instead, and an allocation per
// name.
struct IndexEntry {
  FoldedKey key;
  VarHandle node;
};
// Runs hold between CHUNK and 2 * CHUNK entries (fewer only while a list is
// small).
constexpr std::size_t CHUNK = 64;

// A run holds a directory, the first eight bytes of each key as numbers,
// each with its node, and the whole keys. The search for a place reads the
// directory (the head of every STEP-th entry, in the run's own first lines)
// and then the few lines of one stretch of heads, where it finds the nodes
// on either side too; it reads whole keys only where names share their
// first eight bytes. In a large store that is two fetches from memory, not
// one per step of a binary search. Heads and keys grow with the run, so
// that a short list's index stays small.
//
// Only the heads are kept in order. A key stays where it was put, and its
// head names that place (its slot): an insert moves sixteen bytes an entry
// after its place, not the whole keys as well, which in a large store is
// most of what an insert reads and writes.
struct IndexRun {
  static constexpr std::size_t CAP = 2 * CHUNK + 1, STEP = 8;
  // A node's address fills the low 48 bits of its word (every user-space
  // address does; the index of a list whose nodes do not is not used), its
  // key's slot the bits above.
  static constexpr std::uint64_t ADDRESS = (std::uint64_t{1} << 48) - 1;
  static constexpr int SLOT_SHIFT = 48;
  struct Head {
    std::uint64_t head;
    std::uint64_t node_slot;
  };
  std::uint64_t dir[(CAP + STEP - 1) / STEP] = {};
  std::vector<Head> heads;
  std::vector<FoldedKey> keys;   // by slot, in no order

  static bool fits(VarHandle node) { return (node & ~ADDRESS) == 0; }
  std::size_t size() const { return heads.size(); }
  VarHandle node(std::size_t i) const { return heads[i].node_slot & ADDRESS; }
  const FoldedKey &key(std::size_t i) const { return keys[heads[i].node_slot >> SLOT_SHIFT]; }
  const FoldedKey &first() const { return key(0); }
  const FoldedKey &last() const { return key(size() - 1); }
  // Asks for the run's own lines: its directory, and where its heads are.
  void prefetch() const {
    const auto *block = reinterpret_cast<const char *>(this);
    for (std::size_t b = 0; b < sizeof(IndexRun); b += 64) __builtin_prefetch(block + b);
  }
  // Puts an entry at `at`; its node must fit (fits()).
  void insert(std::size_t at, const IndexEntry &e) {
    const std::uint64_t slot = keys.size();
    keys.push_back(e.key);
    heads.insert(heads.begin() + static_cast<std::ptrdiff_t>(at), Head{e.key.head(), e.node | slot << SLOT_SHIFT});
    refresh(at);
  }
  // Takes entry `at` out; the last slot's key moves into the freed one.
  void erase(std::size_t at) {
    const std::uint64_t slot = heads[at].node_slot >> SLOT_SHIFT, last = keys.size() - 1;
    heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(at));
    if (slot != last) {
      keys[slot] = keys[last];
      for (Head &h : heads)
        if (h.node_slot >> SLOT_SHIFT == last) {
          h.node_slot = (h.node_slot & ADDRESS) | slot << SLOT_SHIFT;
          break;
        }
    }
    keys.pop_back();
    refresh(at);
  }
  // The entries from `from` on move to a new run; both runs' keys are laid
  // out again in the order of their entries.
  std::unique_ptr<IndexRun> split(std::size_t from) {
    auto upper = std::make_unique<IndexRun>();
    upper->heads.assign(heads.begin() + static_cast<std::ptrdiff_t>(from), heads.end());
    heads.erase(heads.begin() + static_cast<std::ptrdiff_t>(from), heads.end());
    std::vector<FoldedKey> all = std::move(keys);
    keys.clear();
    take_keys(all);
    upper->take_keys(all);
    upper->refresh(0);
    return upper;
  }
  // Whether entry i holds `key`: its head first, which the search has at
  // hand; the whole key only when the heads agree.
  bool holds(std::size_t i, const FoldedKey &key) const { return heads[i].head == key.head() && this->key(i) == key; }
  // The first entry not less than `key`.
  std::size_t lower_bound(const FoldedKey &key) const {
    const std::uint64_t h = key.head();
    const std::size_t n = heads.size();
    // The directory gives the stretch: after the last STEP-th entry whose
    // head is below h, up to the first whose head is not.
    const std::uint64_t *d = std::lower_bound(dir, dir + (n + STEP - 1) / STEP, h);
    const auto k = static_cast<std::size_t>(d - dir);
    std::size_t at = k == 0 ? 0 : (k - 1) * STEP + 1;
    const std::size_t end = std::min(k * STEP, n);
    while (at < end && heads[at].head < h) ++at;
    if (at >= n || heads[at].head != h) return at;
    // Names alike in their first eight bytes: their whole keys decide.
    std::size_t to = at;
    while (to < n && heads[to].head == h) ++to;
    while (at < to) {
      const std::size_t mid = at + (to - at) / 2;
      if (this->key(mid) < key) at = mid + 1;
      else to = mid;
    }
    return at;
  }

 private:
  // Keys from `all` (the slots the heads name) into this run's own keys, in
  // the order of its entries.
  void take_keys(const std::vector<FoldedKey> &all) {
    keys.reserve(heads.size());
    for (Head &h : heads) {
      const std::uint64_t slot = keys.size();
      keys.push_back(all[h.node_slot >> SLOT_SHIFT]);
      h.node_slot = (h.node_slot & ADDRESS) | slot << SLOT_SHIFT;
    }
  }
  // The directory from entry `from` on, after entries moved.
  void refresh(std::size_t from) {
    for (std::size_t k = (from + STEP - 1) / STEP; k * STEP < heads.size(); ++k) dir[k] = heads[k * STEP].head;
  }
};
class ListIndex {
 public:
  struct Place {
    std::size_t run = 0, at = 0;
  };
  // The place of the first entry not less than `key`. Names looked up in
  // order (a variable file is loaded so) each fall where the last search
  // ended or right after it: once a search has ended so, those two places
  // are tried before the searches, at the cost of two comparisons of keys
  // at hand. Names in no order do not pay for it: their places seldom
  // follow each other.
  Place lower_bound(const FoldedKey &key) const {
    if (runs_.empty()) return {};
    if (in_order_) {
      for (std::size_t ahead = 0; ahead < 2; ++ahead) {
        const Place p{last_.run, last_.at + ahead};
        if (holds_place(p, key)) return last_ = p;
      }
    }
    const Place p = search(key);
    in_order_ = p.run == last_.run && (p.at == last_.at || p.at == last_.at + 1);
    return last_ = p;
  }
  // The same place, by the searches alone.
  Place search(const FoldedKey &key) const {
    if (runs_.empty()) return {};
    const std::size_t r = run_for(key);
    runs_[r]->prefetch();
    return {r, runs_[r]->lower_bound(key)};
  }
  // The entry at a place (its run null at the end), and the one before it
  // (its run null when none is).
  struct Ref {
    const IndexRun *run = nullptr;
    std::size_t i = 0;
  };
  Ref at(Place p) const {
    if (p.run >= runs_.size()) return {};
    if (p.at < runs_[p.run]->size()) return {runs_[p.run].get(), p.at};
    return p.run + 1 < runs_.size() ? Ref{runs_[p.run + 1].get(), 0} : Ref{};
  }
  Ref before(Place p) const {
    if (p.run >= runs_.size()) return {};
    if (p.at > 0) return {runs_[p.run].get(), p.at - 1};
    return p.run > 0 ? Ref{runs_[p.run - 1].get(), runs_[p.run - 1]->size() - 1} : Ref{};
  }
  // Whether `key` goes at p: the entry before it is less, the one at it not.
  bool holds_place(Place p, const FoldedKey &key) const {
    if (p.run >= runs_.size() || p.at > runs_[p.run]->size()) return false;
    const Ref b = before(p), a = at(p);
    return (!b.run || b.run->key(b.i) < key) && (!a.run || !(a.run->key(a.i) < key));
  }
  ListIndex(VarHandle owner, bool elements) : slots_(16, 0), owner_(owner), elements_(elements) {}
  VarHandle owner() const { return owner_; }
  bool elements() const { return elements_; }
  void set_owner(VarHandle owner) { owner_ = owner; }
  std::size_t size() const { return count_ + pending_.size(); }
  template <class F>
  void each_node(F f) const {
    for (const auto &run : runs_)
      for (std::size_t i = 0; i < run->size(); ++i) f(run->node(i));
  }

  void insert(Place p, VarHandle node) {
    if (!IndexRun::fits(node)) {
      usable_ = false;
      return;
    }
    const IndexEntry e{FoldedKey(VARget_vlink(node)->name), node};
    if (runs_.empty()) {
      runs_.push_back(std::make_unique<IndexRun>());
      runs_.back()->insert(0, e);
      push_first(e.key);
      hash_add(e.key, node);
      return;
    }
    IndexRun &v = *runs_[p.run];
    v.insert(p.at, e);
    if (p.at == 0) set_first(p.run, e.key);
    hash_add(e.key, node);
    last_ = p;
    if (v.size() > 2 * CHUNK) {
      std::unique_ptr<IndexRun> upper = v.split(CHUNK);
      const FoldedKey first = upper->first();
      runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(p.run) + 1, std::move(upper));
      insert_first(p.run + 1, first);
      if (p.at >= CHUNK) last_ = {p.run + 1, p.at - CHUNK};
    }
  }
  // Appends a node that sorts after every entry (building from a list). A
  // list out of order (nodes linked in from outside where they do not
  // sort) cannot be searched in halves: its index is not used, and the
  // list is walked as it stands.
  void append(VarHandle node) {
    if (!IndexRun::fits(node)) {
      usable_ = false;
      return;
    }
    const IndexEntry e{FoldedKey(VARget_vlink(node)->name), node};
    if (!runs_.empty() && !(runs_.back()->last() < e.key)) usable_ = false;
    if (runs_.empty() || runs_.back()->size() >= CHUNK) {
      runs_.push_back(std::make_unique<IndexRun>());
      push_first(e.key);
    }
    runs_.back()->insert(runs_.back()->size(), e);
    hash_add(e.key, node);
  }
  // Takes a node out: a binary search for its run and an erase inside the
  // run, and its slot of the hash table. False when the node is not here.
  bool erase(VarHandle node) {
    const VarNode *n = VARget_vlink(node);
    if (!n || runs_.empty()) return false;
    const FoldedKey key(n->name);
    Place p = search(key);
    // Names are unique within a list; the place found holds the node, or
    // the run's end when it sorts first in the next run.
    if (p.at >= runs_[p.run]->size() && p.run + 1 < runs_.size()) p = {p.run + 1, 0};
    // The index of a list out of order cannot be searched in halves, yet it
    // holds its nodes all the same: it is searched entry by entry, since a
    // node left in it once freed would be written to when the index goes.
    if ((p.run >= runs_.size() || p.at >= runs_[p.run]->size() || runs_[p.run]->node(p.at) != node) &&
        !find_entry(node, &p))
      return false;
    IndexRun &v = *runs_[p.run];
    v.erase(p.at);
    if (v.size() == 0) {
      runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(p.run));
      erase_first(p.run);
    } else if (p.at == 0) {
      set_first(p.run, v.first());
    }
    hash_remove(key, node);
    return true;
  }

  // The place of a node, entry by entry; false when it is not here.
  bool find_entry(VarHandle node, Place *out) const {
    for (std::size_t r = 0; r < runs_.size(); ++r)
      for (std::size_t i = 0; i < runs_[r]->size(); ++i)
        if (runs_[r]->node(i) == node) {
          *out = {r, i};
          return true;
        }
    return false;
  }

  // The node holding exactly `key`, through the hash table; VAR_NONE when
  // the table has no such name. The node's own name is the one compared:
  // the caller reads the node anyway.
  VarHandle exact(const FoldedKey &key, std::uint64_t h) const {
    if (slots_.empty()) return VAR_NONE;
    const Slot tag = h & ~ADDRESS;
    for (std::size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
      const Slot s = slots_[i];
      if (s == 0) return VAR_NONE;
      if ((s & ~ADDRESS) == tag) {
        const VarNode *n = VARget_vlink(s & ADDRESS);
        if (n && compare_folded(n->name, key.s) == 0) return s & ADDRESS;
      }
    }
  }
  // False when the list was out of order when the index was built, or a
  // node's address does not fit a slot; the caller then walks the list.
  bool usable() const { return usable_; }
  void set_unusable() { usable_ = false; }

  // Enters the nodes inserted since the last lookup in the hash table, all
  // at once: while one is entered, the slots of those a few places ahead are
  // already asked for, so that in a large store their fetches from memory
  // overlap rather than each insert waiting for its own. A table that must
  // grow is refilled from the runs, whose keys lie together, not from the
  // nodes.
  void settle() {
    if (pending_.empty()) return;
    std::size_t size = slots_.size();
    while (2 * (count_ + pending_.size()) > size) size *= 2;
    if (size != slots_.size()) {
      slots_.assign(size, 0);
      // The nodes the table held are entered again; only the pending ones
      // are listed with their hashes.
      if (count_ > 0) {
        pending_.clear();
        for (const auto &run : runs_)
          for (std::size_t i = 0; i < run->size(); ++i) pending_.push_back({hash(run->key(i)), run->node(i)});
      }
      count_ = 0;
    }
    constexpr std::size_t AHEAD = 8;
    const std::size_t mask = slots_.size() - 1, n = pending_.size();
    for (std::size_t k = 0; k < n; ++k) {
      // (Made without a condition: GCC drops some prefetches made under one.)
      __builtin_prefetch(slots_.data() + (pending_[std::min(k + AHEAD, n - 1)].hash & mask));
      place(pending_[k].hash, pending_[k].node);
    }
    count_ += n;
    pending_.clear();
    if (pending_.capacity() > 1024) pending_.shrink_to_fit();
  }
  static std::uint64_t hash(const FoldedKey &key) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char *c = key.s; *c; ++c) h = (h ^ static_cast<unsigned char>(*c)) * 1099511628211ull;
    return h ^ (h >> 29);
  }

 private:
  // Open addressing, at most half full: a name found costs one probe into
  // the table and the node, where the ordered runs cost a binary search. A
  // slot is one word, the node's address in its low 48 bits (where every
  // user-space address lies) and the top 16 bits of the name's hash above
  // them; 0 is empty. Eight bytes a slot keep the table of a large store
  // small enough to stay in the processor's cache far more often than the
  // nodes do, and the tag spares reading a node for most other names met on
  // the way.
  using Slot = std::uint64_t;
  static constexpr Slot ADDRESS = IndexRun::ADDRESS;   // as in the runs: one test of a node fits both
  std::size_t home(VarHandle node) const {
    return hash(FoldedKey(VARget_vlink(node)->name)) & (slots_.size() - 1);
  }

  // Enters a node whose entry the runs already hold: at the next lookup.
  // Inserts find their places through the runs, not the hash table, so
  // that a store being filled need not touch the table at every insert.
  void hash_add(const FoldedKey &key, VarHandle node) {
    if (usable_) pending_.push_back({hash(key), node});
  }
  void place(std::uint64_t h, VarHandle node) {
    std::size_t i = h & (slots_.size() - 1);
    while (slots_[i] != 0) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = (h & ~ADDRESS) | node;
  }
  // Linear probing without tombstones: the entries after the freed slot
  // that could sit there move back, so every search still ends at the first
  // empty slot. Their home slots come from their nodes' names: freeing one
  // variable is rare next to finding one.
  void hash_remove(const FoldedKey &key, VarHandle node) {
    settle();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash(key) & mask;
    while ((slots_[i] & ADDRESS) != node) {
      if (slots_[i] == 0) return;
      i = (i + 1) & mask;
    }
    slots_[i] = 0;
    --count_;
    for (std::size_t j = (i + 1) & mask; slots_[j] != 0; j = (j + 1) & mask) {
      const std::size_t h = home(slots_[j] & ADDRESS);
      // The entry at j may move to the hole at i when its home slot is not
      // cyclically inside (i, j].
      const bool stays = i <= j ? (h > i && h <= j) : (h > i || h <= j);
      if (stays) continue;
      slots_[i] = slots_[j];
      slots_[j] = 0;
      i = j;
    }
  }

  // Runs are held by pointer, and firsts apart: a run that splits moves
  // every later run's pointer and first name along, which stays a few
  // kilobytes even for a large store.
  std::vector<std::unique_ptr<IndexRun>> runs_;
  std::vector<FoldedKey> firsts_;
  // The first eight bytes of each first name, as numbers: the search for a
  // run compares these, in registers, and whole names only among runs whose
  // first names agree in those bytes.
  std::vector<std::uint64_t> first_heads_;

  // The run whose entries `key` falls among: the last whose first name is
  // not greater than it (the first run when none is).
  std::size_t run_for(const FoldedKey &key) const {
    const std::uint64_t h = key.head();
    // Past the runs whose first head is below h (without branches: where
    // the search goes is not predictable), then past those with h itself.
    const std::uint64_t *base = first_heads_.data();
    for (std::size_t n = first_heads_.size(); n > 1;) {
      const std::size_t half = n / 2;
      base = base[half] < h ? base + half : base;
      n -= half;
    }
    const std::size_t lo = static_cast<std::size_t>(base - first_heads_.data()) + (*base < h ? 1 : 0);
    const std::size_t hi =
        static_cast<std::size_t>(std::upper_bound(first_heads_.begin() + static_cast<std::ptrdiff_t>(lo),
                                                  first_heads_.end(), h) -
                                 first_heads_.begin());
    const auto b = firsts_.begin();
    const auto it = std::upper_bound(b + static_cast<std::ptrdiff_t>(lo), b + static_cast<std::ptrdiff_t>(hi), key);
    return it == b ? 0 : static_cast<std::size_t>(it - b) - 1;
  }
  void push_first(const FoldedKey &key) {
    firsts_.push_back(key);
    first_heads_.push_back(key.head());
  }
  void set_first(std::size_t i, const FoldedKey &key) {
    firsts_[i] = key;
    first_heads_[i] = key.head();
  }
  void insert_first(std::size_t i, const FoldedKey &key) {
    firsts_.insert(firsts_.begin() + static_cast<std::ptrdiff_t>(i), key);
    first_heads_.insert(first_heads_.begin() + static_cast<std::ptrdiff_t>(i), key.head());
  }
  void erase_first(std::size_t i) {
    firsts_.erase(firsts_.begin() + static_cast<std::ptrdiff_t>(i));
    first_heads_.erase(first_heads_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;   // nodes in the table
  struct Pending {
    std::uint64_t hash;
    VarHandle node;
  };
  std::vector<Pending> pending_;   // nodes not yet in the table
  bool usable_ = true;
  // Where the last search ended, or the last insert went (kept across
  // changes; holds_place checks it before it is used).
  mutable Place last_;
  mutable bool in_order_ = false;   // the last search ended at last_ or after it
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
    // A node is in one index at most, so that freeing it leaves no index
    // naming it. A list seen from a node that another index holds is a
    // stretch of that index's list: it is walked, not indexed. An index of
    // such a stretch made before gives way to the index of the whole list.
    if (VARget_vlink(h) && holder_of(h)) {
      ix->set_unusable();
      return *ix;
    }
    while (VarNode *n = VARget_vlink(h)) {
      if (ListIndex *other = holder_of(h)) drop_index(other->elements() ? element_indexes : top_indexes, other->owner());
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
  // A stretch seen from this node, walked rather than indexed, goes too.
  if (auto own = top_indexes.find(node); own != top_indexes.end() && own->second.get() != ix)
    drop_index(top_indexes, node);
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

// Set once a node has been made from outside the store (VARnew_vnode):
// from then on it may be linked into a list by hand, behind the indexes,
// and every insert checks the node before its place against the list.
bool nodes_made_outside = false;

// A new, empty node block; VAR_NONE when out of memory (reported).
VarHandle make_node();

// Where a name not in a list goes in its index, and the node that is to
// follow it: kept from the lookup to the insert that follows it, so that
// the insert does not search again.
struct IndexPlace {
  ListIndex *index = nullptr;
  ListIndex::Place at;
  VarHandle next = VAR_NONE;
};

// Whether the list links `prev` (VAR_NONE: the list's start) to `next`
// with `prev` sorting before `name`, as the index says. A node put between
// them behind the index (linked by hand, or through another index of a
// list seen from its middle) shows as another link. Comparing handles
// spares reading the next node.
bool linked_between(VarHandle owner, bool elements, VarHandle prev, const char *name, VarHandle next) {
  if (prev == VAR_NONE) return (elements ? VARget_vlink(owner)->elements : owner) == next;
  const VarNode *pn = VARget_vlink(prev);
  return pn && compare_folded(pn->name, name) < 0 && (elements ? pn->elements : pn->next) == next;
}

// Looks `name` up in a list through its index: the node, or VAR_NONE and in
// *prev the last node that sorts before it (VAR_NONE when none does), and
// in *place where it would go. The answer is checked against the list
// itself; false when the index cannot give it (the list changed behind the
// index, which is then dropped; a list that is walked rather than indexed;
// a name longer than any node's), and the caller walks the list.
//
// A lookup alone asks the hash table first. A lookup that may insert asks
// the ordered runs, which say both whether the name is there and where it
// would go. Its check of the node before is left to the insert
// (insert_at).
bool indexed_find(VarHandle owner, bool elements, const char *name, VarHandle *found, VarHandle *prev,
                  IndexPlace *place) {
  *found = *prev = VAR_NONE;
  if (std::strlen(name) > VAR_NAME_MAX) return false;
  ListIndex &ix = index_of(owner, elements);
  if (!ix.usable()) return false;
  const FoldedKey key(name);
  if (!place) {
    ix.settle();
    if (VarHandle node = ix.exact(key, ListIndex::hash(key)); node != VAR_NONE) {
      *found = node;
      return true;
    }
  }
  const ListIndex::Place p = ix.lower_bound(key);
  const ListIndex::Ref hit = ix.at(p);
  const VarHandle next = hit.run ? hit.run->node(hit.i) : VAR_NONE;
  bool ok;
  if (hit.run && hit.run->holds(hit.i, key)) {
    *found = next;
    const VarNode *n = VARget_vlink(*found);
    ok = n && compare_folded(n->name, name) == 0;
  } else {
    if (const ListIndex::Ref b = ix.before(p); b.run) *prev = b.run->node(b.i);
    if (place && *prev != VAR_NONE) {
      __builtin_prefetch(VARget_vlink(*prev));
      ok = true;
    } else {
      ok = linked_between(owner, elements, *prev, name, next);
    }
    if (place) *place = {&ix, p, next};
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

// Inserts a new node for `name` after `prev` (VAR_NONE: first of the
// array's elements) where indexed_find placed it, and enters it in the
// index. The store's own changes keep each list and its index together,
// and the other changes it makes drop the indexes; only a node made
// outside may have been linked by hand behind them. So the node before is
// read and checked only once such nodes exist: in a large store it comes
// from memory, and the link to the new node is only written. When the list
// is not as the index says, every index is dropped, the new node freed and
// *stale set: the caller walks the list.
VarHandle insert_at(VarHandle array, VarHandle prev, const char *name, bool elements, const IndexPlace &place,
                    bool *stale) {
  *stale = false;
  const VarHandle after = prev != VAR_NONE ? prev : array;
  if (!place.index) return elements ? insert_right(after, name) : insert_down(after, name);
  VarNode *at = VARget_vlink(after);
  if (!at) return VAR_NONE;
  VarNode *n = new_node(name, std::strlen(name));
  if (!n) return VAR_NONE;
  const VarHandle made = handle_of(n);
  index_insert(place, made);
  if (nodes_made_outside && prev != VAR_NONE && !linked_between(VAR_NONE, elements, prev, name, place.next)) {
    forget_indexes();
    VARdlc_vnode(made);
    *stale = true;
    return VAR_NONE;
  }
  (elements ? n->elements : n->next) = place.next;
  (elements ? at->elements : at->next) = made;
  return made;
}

// Walks a list for `name`: its node, or VAR_NONE and in *prev the last
// node that sorts before it (VAR_NONE when none does).
VarHandle walk_list(VarHandle first, bool elements, const char *name, VarHandle *prev) {
  *prev = VAR_NONE;
  for (VarHandle h = first; VarNode *n = VARget_vlink(h); h = elements ? n->elements : n->next) {
    const int d = compare_folded(n->name, name);
    if (d == 0) return h;
    if (d > 0) break;
    *prev = h;
  }
  return VAR_NONE;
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
  VarNode *node = VARget_vlink(make_node());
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
  if (!indexed_find(array, true, sub, &found, &prev, create ? &place : nullptr))
    found = walk_list(a->elements, true, sub, &prev);
  if (found != VAR_NONE || !create) return found;
  // Inserting right of the array makes the first element.
  bool stale;
  VarHandle made = insert_at(array, prev, sub, true, place, &stale);
  if (!stale) return made;
  found = walk_list(a->elements, true, sub, &prev);
  return found != VAR_NONE ? found : insert_right(prev == VAR_NONE ? array : prev, sub);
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
  if (!indexed_find(root, false, base, &found, &prev, place)) found = walk_list(root, false, base, &prev);
  if (found == VAR_NONE && prev_out) *prev_out = prev;
  return found;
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
  if (var == VAR_NONE && prev != VAR_NONE) {
    bool stale;
    var = insert_at(VAR_NONE, prev, base, false, place, &stale);
    if (stale) {
      var = walk_list(*root, false, base, &prev);
      if (var == VAR_NONE && prev != VAR_NONE) var = insert_down(prev, base);
    }
    if (var == VAR_NONE && prev != VAR_NONE) return VAR_NONE;   // out of memory
  }
  if (var == VAR_NONE) {
    // The name sorts first: it becomes the list's first node.
    VarNode *first = new_node(base, std::strlen(base));
    if (!first) return VAR_NONE;
    first->next = *root;
    const VarHandle old_first = *root;
    *root = var = handle_of(first);
    index_new_first(old_first, var);
  }
  return cls == 1 ? VARmake_var_subs(root, var, name) : var;
}

VarHandle VARnew_vnode() {
  nodes_made_outside = true;
  return make_node();
}

namespace {

VarHandle make_node() {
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

}  // namespace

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
  full += '[' + std::to_string(i + 1) + ']';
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
