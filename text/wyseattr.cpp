// Attribute runs: each gives one kind a value over a range of text, on top
// of the control's attribute vector. Runs stay ordered by start, never
// overlap within a kind and never have length 0 after an edit.
#include <algorithm>
#include <cstring>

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

void MultiAttrInsert(WyseEdit *ed, const WyseRun *runs, unsigned offset, unsigned limit, unsigned bytes) {
  unsigned n = bytes / sizeof(WyseRun);
  for (unsigned i = 0; i < n; ++i) {
    const WyseRun &r = runs[i];
    if (is_paragraph_kind(r.kind) && ed->text.used != 0) continue;
    unsigned at = offset + r.start;
    if (at >= limit) continue;
    InsertAttribute(ed, at, std::min(at + r.length, limit), r.kind, r.value);
  }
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
