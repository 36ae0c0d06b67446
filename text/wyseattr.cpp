// Attribute runs: each gives one kind a value over a range of text, on top
// of the control's attribute vector. Runs stay ordered by start, never
// overlap within a kind and never have length 0 after an edit.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <vector>

#include "text/richtext.h"

namespace {

constexpr unsigned short RUN_GROWTH = 8 * sizeof(WyseRun);

unsigned run_end(const WyseRun &r) { return static_cast<unsigned>(r.start) + r.length; }

void remove_run(WyseEdit *ed, int i) {
  WyseRun *runs = WyseRuns(ed);
  int n = WyseRunCount(ed);
  std::memmove(runs + i, runs + i + 1, (n - i - 1) * sizeof(WyseRun));
  ed->runs.used -= sizeof(WyseRun);
}

bool is_paragraph_kind(int kind) { return kind == 7 || kind == 8; }

// Puts a run in without looking at its neighbours; room was made by the
// caller.
void add_run(WyseEdit *ed, unsigned start, unsigned end, int kind, int value) {
  WyseRun *runs = WyseRuns(ed);
  int n = WyseRunCount(ed);
  int at = n;
  for (int i = 0; i < n; ++i) {
    if (runs[i].start > start) {
      if (at == n) at = i;
    } else if (at != n && runs[i].start < runs[at].start && runs[i].kind < kind) {
      at = i;
    }
    if (runs[i].start > end) break;
  }
  std::memmove(runs + at + 1, runs + at, (n - at) * sizeof(WyseRun));
  runs[at] = WyseRun{static_cast<unsigned short>(start), static_cast<unsigned short>(end - start), value,
                     static_cast<unsigned char>(kind)};
  ed->runs.used += sizeof(WyseRun);
}

void insert_run(WyseEdit *ed, unsigned start, unsigned end, int kind, int value) {
  for (;;) {
    WyseRun *runs = WyseRuns(ed);
    int n = WyseRunCount(ed);
    int hit = -1;
    for (int i = 0; i < n && runs[i].start <= end; ++i)
      if (runs[i].kind == kind && runs[i].start < end && run_end(runs[i]) > start) {
        hit = i;
        break;
      }
    if (hit < 0) break;
    WyseRun old = runs[hit];
    remove_run(ed, hit);
    if (old.value == value) {
      start = std::min<unsigned>(start, old.start);
      end = std::max(end, run_end(old));
    } else {
      if (old.start < start) insert_run(ed, old.start, start, kind, old.value);
      if (run_end(old) > end) insert_run(ed, end, run_end(old), kind, old.value);
    }
  }
  if (start >= end || (kind == 4 && value == 0)) return;
  add_run(ed, start, end, kind, value);
}

}  // namespace

void InsertAttribute(WyseEdit *ed, unsigned start, unsigned end, int kind, int value) {
  if (start >= end || kind < 0 || kind >= WYSE_KINDS) return;
  if (end > 0xFFFF) end = 0xFFFF;
  // One insertion takes out at most one run of other value and puts back
  // two parts of it besides the new run.
  if (ed->runs.used + 2 * sizeof(WyseRun) > ed->runs.capacity && !StretchDynablk(&ed->runs, RUN_GROWTH)) return;
  insert_run(ed, start, end, kind, value);
}

void ResizeAttribute(WyseEdit *ed, unsigned position, int delta) {
  WyseRun *runs = WyseRuns(ed);
  int n = WyseRunCount(ed);
  unsigned amount = static_cast<unsigned>(delta < 0 ? -delta : delta);
  for (int i = 0; i < n; ++i) {
    WyseRun &r = runs[i];
    unsigned rs = r.start, re = run_end(r);
    if (rs < position && re < position) continue;
    if (delta > 0) {
      if (rs < position || (position == 0 && rs == 0))
        r.length = static_cast<unsigned short>(std::min<unsigned>(r.length + amount, 0xFFFF));
      else
        r.start = static_cast<unsigned short>(std::min<unsigned>(rs + amount, 0xFFFF));
    } else if (delta < 0) {
      if (re == position) continue;
      if (rs > position) {
        if (rs < position + amount) {
          r.length = static_cast<unsigned short>(r.length - (std::min(re, position + amount) - rs));
          r.start = static_cast<unsigned short>(position);
        } else {
          r.start = static_cast<unsigned short>(rs - amount);
        }
      } else {
        r.length = static_cast<unsigned short>(r.length - std::min(amount, re - position));
      }
    }
  }
  if (delta < 0) {
    // A paragraph run that lost its closing carriage return belongs to the
    // paragraph that follows now: it takes that paragraph's value.
    const char *text = WyseText(ed);
    unsigned length = ed->text.used;
    for (int i = 0; i < n; ++i) {
      WyseRun &r = runs[i];
      if (!is_paragraph_kind(r.kind) || r.length == 0) continue;
      unsigned re = run_end(r);
      if (re >= length || text[re - 1] == '\r') continue;
      int next = -1;
      for (int j = i + 1; j < n; ++j)
        if (runs[j].kind == r.kind) {
          next = j;
          break;
        }
      if (next < 0) {
        r.length = 0;
      } else {
        r.value = runs[next].value;
        if (runs[next].start > r.start) r.length = static_cast<unsigned short>(runs[next].start - r.start);
      }
    }
  }
  for (int i = WyseRunCount(ed) - 1; i >= 0; --i)
    if (WyseRuns(ed)[i].length == 0) remove_run(ed, i);
}

unsigned GetTextAttribute(WyseEdit *ed, unsigned position, int values[WYSE_KINDS], int *scan) {
  int i = 0;
  if (!scan || *scan == 0)
    std::memcpy(values, ed->attr, sizeof ed->attr);
  else
    i = *scan;
  unsigned end = ed->text.used;
  const WyseRun *runs = WyseRuns(ed);
  int n = WyseRunCount(ed);
  bool covered = false;
  for (; i < n; ++i) {
    const WyseRun &r = runs[i];
    unsigned rs = r.start, re = run_end(r);
    if (re <= position) continue;
    if (rs > position) {
      if (!covered) return rs;
      end = std::min(end, rs);
      break;
    }
    covered = true;
    if (r.kind < WYSE_KINDS) values[r.kind] = r.value;
    end = std::min(end, re);
  }
  if (scan) *scan = i;
  return end;
}

unsigned GetAttributeRange(const WyseEdit *ed, unsigned position, int kind) {
  const WyseRun *runs = WyseRuns(ed);
  for (int i = 0; i < WyseRunCount(ed); ++i)
    if (runs[i].kind == kind && runs[i].start <= position && run_end(runs[i]) > position)
      return runs[i].start | run_end(runs[i]) << 16;
  return 0;
}

unsigned SearchTextAttribute(const WyseEdit *ed, unsigned position, int kind) {
  const WyseRun *runs = WyseRuns(ed);
  for (int i = 0; i < WyseRunCount(ed); ++i)
    if (runs[i].kind == kind && (position == 0xFFFF || runs[i].start > position))
      return runs[i].start | run_end(runs[i]) << 16;
  return 0;
}

namespace {
bool overlaps(const WyseRun &r, unsigned start, unsigned end) {
  return (r.start >= start && r.start < end) || (r.start <= start && run_end(r) > start);
}
}  // namespace

unsigned GetAttrSize(const WyseEdit *ed, unsigned start, unsigned end) {
  unsigned count = 0;
  const WyseRun *runs = WyseRuns(ed);
  for (int i = 0; i < WyseRunCount(ed); ++i)
    if (overlaps(runs[i], start, end)) ++count;
  return count * sizeof(WyseRun);
}

void MultiAttrGet(const WyseEdit *ed, WyseRun *out, unsigned start, unsigned end) {
  const WyseRun *runs = WyseRuns(ed);
  for (int i = 0; i < WyseRunCount(ed); ++i) {
    const WyseRun &r = runs[i];
    if (!overlaps(r, start, end)) continue;
    unsigned from = std::max<unsigned>(r.start, start);
    unsigned to = std::min(run_end(r), end);
    *out++ = WyseRun{static_cast<unsigned short>(from - start), static_cast<unsigned short>(to - from), r.value, r.kind};
  }
}

namespace {

// One run as the insertions leave it: its end, value and the order in which
// it was put into the table (runs of equal start stand in that order).
struct Piece {
  unsigned end;
  int value;
  unsigned order;
};
using KindRuns = std::map<unsigned, Piece>;   // by start

// The table's runs by kind; false when a kind's runs overlap or the table
// is out of order (never so after the control's own edits), which the
// one-at-a-time insertion handles instead.
bool runs_by_kind(const WyseEdit *ed, KindRuns (&kinds)[WYSE_KINDS]) {
  const WyseRun *runs = WyseRuns(ed);
  const int n = WyseRunCount(ed);
  for (int i = 0; i < n; ++i) {
    const WyseRun &r = runs[i];
    if (r.kind >= WYSE_KINDS || r.length == 0 || (i > 0 && r.start < runs[i - 1].start)) return false;
    KindRuns &k = kinds[r.kind];
    auto next = k.upper_bound(r.start);
    if (next != k.end() && next->first < run_end(r)) return false;
    if (next != k.begin() && std::prev(next)->second.end > r.start) return false;
    k.emplace(r.start, Piece{run_end(r), r.value, static_cast<unsigned>(i)});
  }
  return true;
}

// What insert_run does to one kind's runs, with a search per run in
// place of a scan of the whole table.
void paint_run(KindRuns &k, unsigned start, unsigned end, int kind, int value, unsigned &order) {
  for (;;) {
    auto hit = k.upper_bound(start);
    if (hit != k.begin() && std::prev(hit)->second.end > start)
      hit = std::prev(hit);
    else if (hit == k.end() || hit->first >= end)
      break;
    const unsigned old_start = hit->first;
    const Piece old = hit->second;
    k.erase(hit);
    if (old.value == value) {
      start = std::min(start, old_start);
      end = std::max(end, old.end);
      continue;
    }
    if (old_start < start) k.emplace(old_start, Piece{start, old.value, order++});
    if (old.end > end) k.emplace(end, Piece{old.end, old.value, order++});
  }
  if (start >= end || (kind == 4 && value == 0)) return;
  k.emplace(start, Piece{end, value, order++});
}

// Where a stored run lands: its range in the text, and whether it is put in
// at all (paragraph runs only into an empty text; nothing at or after the
// limit; no empty range; only the kinds the control has).
bool landed(const WyseEdit *ed, const WyseRun &r, unsigned offset, unsigned limit, unsigned *at, unsigned *end) {
  if (is_paragraph_kind(r.kind) && ed->text.used != 0) return false;
  *at = offset + r.start;
  if (*at >= limit) return false;
  *end = std::min<unsigned>(std::min(*at + r.length, limit), 0xFFFF);
  return *at < *end && r.kind < WYSE_KINDS;
}

// The usual block: its runs in order and apart within each kind, going in
// after every run the control holds (into an empty control, or at the end
// of the runs). Put in one at a time they would each go to the end of the
// table as they stand, so they are appended so, in one pass. False when the
// block is not of that kind; nothing has changed then.
bool append_in_order(WyseEdit *ed, const WyseRun *runs, unsigned n, unsigned offset, unsigned limit) {
  const WyseRun *table = WyseRuns(ed);
  for (int i = 0; i < WyseRunCount(ed); ++i)
    if (run_end(table[i]) > offset) return false;
  unsigned kind_end[WYSE_KINDS] = {};
  unsigned last_start = 0, count = 0, at = 0, end = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (!landed(ed, runs[i], offset, limit, &at, &end)) continue;
    if (at < last_start || at < kind_end[runs[i].kind]) return false;
    last_start = at;
    kind_end[runs[i].kind] = end;
    if (!(runs[i].kind == 4 && runs[i].value == 0)) ++count;
  }
  const std::size_t need = ed->runs.used + count * sizeof(WyseRun);
  while (ed->runs.capacity < need) {
    const std::size_t more = std::min<std::size_t>(need - ed->runs.capacity + RUN_GROWTH, 0xFFF0);
    // Out of memory (the message is shown): the runs go in one at a time,
    // each as far as there is room.
    if (!StretchDynablk(&ed->runs, static_cast<unsigned short>(more))) return false;
  }
  WyseRun *out = WyseRuns(ed) + WyseRunCount(ed);
  for (unsigned i = 0; i < n; ++i) {
    const WyseRun &r = runs[i];
    if (!landed(ed, r, offset, limit, &at, &end) || (r.kind == 4 && r.value == 0)) continue;
    *out++ = WyseRun{static_cast<unsigned short>(at), static_cast<unsigned short>(end - at), r.value, r.kind};
  }
  ed->runs.used = static_cast<unsigned>(need);
  return true;
}

}  // namespace

void MultiAttrInsert(WyseEdit *ed, const WyseRun *runs, unsigned offset, unsigned limit, unsigned bytes) {
  const unsigned n = bytes / sizeof(WyseRun);
  if (append_in_order(ed, runs, n, offset, limit)) return;
  // Otherwise they go in as one pass over per-kind maps: one at a time,
  // each insertion would scan and shift the whole table.
  KindRuns kinds[WYSE_KINDS];
  const bool batch = runs_by_kind(ed, kinds);
  unsigned order = static_cast<unsigned>(WyseRunCount(ed));
  for (unsigned i = 0; i < n; ++i) {
    const WyseRun &r = runs[i];
    unsigned at = 0, end = 0;
    if (!landed(ed, r, offset, limit, &at, &end)) continue;
    if (batch)
      paint_run(kinds[r.kind], at, end, r.kind, r.value, order);
    else
      InsertAttribute(ed, at, end, r.kind, r.value);
  }
  if (!batch) return;
  struct Placed {
    unsigned order;
    WyseRun run;
  };
  std::vector<Placed> placed;
  for (int kind = 0; kind < WYSE_KINDS; ++kind)
    for (const auto &[start, p] : kinds[kind])
      placed.push_back({p.order, WyseRun{static_cast<unsigned short>(start), static_cast<unsigned short>(p.end - start),
                                         p.value, static_cast<unsigned char>(kind)}});
  std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
    return a.run.start != b.run.start ? a.run.start < b.run.start : a.order < b.order;
  });
  const std::size_t need = placed.size() * sizeof(WyseRun);
  while (ed->runs.capacity < need) {
    const std::size_t more = std::min<std::size_t>(need - ed->runs.capacity + RUN_GROWTH, 0xFFF0);
    // Out of memory: the table keeps what it held (the message is shown).
    if (!StretchDynablk(&ed->runs, static_cast<unsigned short>(more))) return;
  }
  WyseRun *table = WyseRuns(ed);
  for (std::size_t i = 0; i < placed.size(); ++i) table[i] = placed[i].run;
  ed->runs.used = static_cast<unsigned>(need);
}

void SetAutoPos(WyseEdit *ed, unsigned position, int kind, int value) {
  if (kind == 4 || kind < 0 || kind >= WYSE_KINDS) return;
  ed->attr[kind] = value;
  ed->pending_pos = static_cast<short>(position);
  int count = std::min<int>(ed->pending_count, WYSE_PENDING_MAX);
  for (int i = 0; i < count; ++i)
    if (ed->pending_kinds[i] == kind) return;
  if (count < WYSE_PENDING_MAX) {
    ed->pending_kinds[count] = static_cast<unsigned short>(kind);
    ed->pending_count = static_cast<unsigned short>(count + 1);
  }
}

void SetDefaultAttr(WyseEdit *ed) {
  static const unsigned short kinds[WYSE_PENDING_MAX] = {1, 2, 3, 7, 8};
  std::memcpy(ed->pending_kinds, kinds, sizeof kinds);
  ed->pending_count = WYSE_PENDING_MAX;
  if (ed->pending_pos != 0) {
    ed->attr[2] = -1;
    ed->attr[3] = ed->default_bg;
    ed->attr[4] = ed->attr[5] = ed->attr[6] = ed->attr[7] = 0;
    ed->attr[8] = 10;
  }
  ed->pending_pos = 0;
  ed->top_line = 0;
  ed->signature[0] = 0;
}
