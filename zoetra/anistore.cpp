// The record store of the animation player and the field tables that split
// a record's data into its fields.
#include <cstdlib>
#include <cstring>

#include "lib/msgfile.h"
#include "zoetra/anifile.h"

// Keeps animation records in doubly linked lists and cuts the data of each into fields by a table
// chosen by its type. Records arrive as a detached chain, from a file read, data_create or
// data_block_copy, and data_insert links the chain into a list. data_remove takes a range out
// without freeing it, and data_destroy frees a chain. Both linking calls adjust the list's count,
// set data_change and switch the save hook on, so the loading calls set the flag again after
// inserting.
AniList anilist = {0, nullptr, nullptr};
unsigned char data_change = 0;
void (*file_sensitize_save_hook)(int) = nullptr;

namespace {

void file_sensitize_save(int sensitive) {
  if (file_sensitize_save_hook) file_sensitize_save_hook(sensitive);
}

// Field tables. Widget numbers are the field's place in its editor panel;
// a toggle's sensitivity link names the place of the field it enables.
constexpr ToolContentRow T(int widget, int req = 0, int dflt = -1) {
  return {TOOL_TEXT, 0, 1, 0, widget, req, -1, dflt};
}
constexpr ToolContentRow TOGGLE(int widget, int req = 0, int link = -1) {
  return {TOOL_TOGGLE, 0, 1, 0, widget, req, link, 0};
}
// Field 0 of every type is the author's comment, kept as typed.
constexpr ToolContentRow COMMENT = {TOOL_TEXT, 0, 0, 0, 0, 0, -1, -1};
// File names keep their case.
constexpr ToolContentRow FILENAME(int widget) { return {TOOL_TEXT, 0, 0, 0, widget, -1, -1, -1}; }
// The loops over a table stop only at this row, so a table must end with it.
constexpr ToolContentRow END = {TOOL_END, 0, 0, 0, 0, 0, -1, 0};

// Row i describes field i of the data, so moving a row changes how existing records are read.
const ToolContentRow picture_rows[] = {COMMENT,    T(1, -1, 18), FILENAME(2), TOGGLE(3, 0, 4), T(4, 2),
                                       T(5),       T(6),         T(7),        T(8),            END};
// Field 3 is kept in the data but not edited: its place must stay, or fields 4 to 9 would each be
// read one too early.
const ToolContentRow fill_rows[] = {COMMENT, T(1, -1), T(2, -1), {TOOL_TEXT, 1, 1, 0, 3, 0, -1, -1},
                                    TOGGLE(4, 0, 5), T(5, 2), T(6), T(7), T(8), T(9), END};
const ToolContentRow restore_rows[] = {COMMENT, T(1, -1), T(2, -1), T(3), T(4), T(5), T(6), END};
const ToolContentRow sprite_rows[] = {COMMENT, T(1, -1), T(2, -1), T(3, -1), T(4), T(5), TOGGLE(6),
                                      T(7),    T(8),     T(9),     TOGGLE(10), T(11), TOGGLE(12), END};
const ToolContentRow shapes_rows[] = {COMMENT, T(1, -1, 12), TOGGLE(2, -1), T(3, 1), T(4, -1),
                                      T(5),    T(6),         T(7),          TOGGLE(8, -1), END};
const ToolContentRow nested_rows[] = {COMMENT, FILENAME(1), END};
const ToolContentRow pause_rows[] = {COMMENT, T(1, -1), END};
const ToolContentRow wait_rows[] = {COMMENT, TOGGLE(1), TOGGLE(2), T(3), END};
const ToolContentRow lock_rows[] = {COMMENT, T(1, -1, 12), T(2, -1), END};
// Serves ANI_INVERT_LOCKS too, which has no field but the comment.
const ToolContentRow comment_rows[] = {COMMENT, END};

// ORDER AniRecordType
const ToolContentRow *const tables[ANI_TYPE_COUNT] = {
    picture_rows, fill_rows,  restore_rows, sprite_rows, shapes_rows, nested_rows,
    pause_rows,   wait_rows,  lock_rows,    lock_rows,   comment_rows, comment_rows,
};

// The zeroing matters as well: data_create takes its empty fields from it and data_set_fields its
// separators.
char *new_data(std::size_t length) {
  // One NUL beyond the data, so that every field ends inside the buffer.
  return static_cast<char *>(std::calloc(length + 1, 1));
}

// The copy has its own data buffer, null links and flags of 0, so it can join a list without
// touching the source's neighbours.
AniRecord *copy_record(const AniRecord *r) {
  auto *c = static_cast<AniRecord *>(std::calloc(1, sizeof(AniRecord)));
  if (!c) return nullptr;
  std::size_t n = r->length > 0 ? static_cast<std::size_t>(r->length) : 0;
  c->data = new_data(n);
  if (!c->data) {
    std::free(c);
    return nullptr;
  }
  if (n) std::memcpy(c->data, r->data, n);
  c->length = static_cast<std::int16_t>(n);
  c->type = r->type;
  return c;
}

// The single head data_block_copy returns; the next call overwrites it, so its chain must be
// inserted or freed before then.
AniList block_copy = {0, nullptr, nullptr};

}  // namespace

const ToolContentRow *tool_content_table(int type) {
  if (type < 0 || type >= ANI_TYPE_COUNT) return nullptr;
  return tables[type];
}

int tool_content_nfields(int type) {
  const ToolContentRow *row = tool_content_table(type);
  int n = 0;
  if (row)
    while (row[n].kind != TOOL_END) ++n;
  return n;
}

int tool_field_used(int type, int field) {
  // An unknown type has 0 fields, so this test also keeps tables from being indexed out of range.
  if (field < 0 || field >= tool_content_nfields(type)) return 0;
  return tables[type][field].not_edited ? 0 : 1;
}

// Fields are found by walking from NUL to NUL. For a pause record with the 4 bytes "", "30", field
// 0 starts at 0 and field 1 at 1, and the position ends at 4. The pointers hold only until the
// record's data is replaced or freed.
int tool_content_parse(AniRecord *record, char **fields, int capacity) {
  static char empty[1] = "";
  if (!record || !fields || record->type < 0) return -1;
  const ToolContentRow *rows = tool_content_table(record->type);
  if (!rows) return -1;
  bool check = capacity > 0;
  if (capacity < 0) capacity = -capacity;
  // Slots after the last field stay null. The test in the loop keeps at least one such slot, so a
  // pause record's 2 fields need a capacity of 3.
  for (int i = 0; i < capacity; ++i) fields[i] = nullptr;
  int pos = 0;
  int i = 0;
  for (; rows[i].kind != TOOL_END; ++i) {
    if (i >= capacity - 1) {
      cv_error(60054, "tool_content", __LINE__);
      return -1;
    }
    char *text = empty;
    if (record->data && pos < record->length) text = record->data + pos;
    fields[i] = text;
    int k = rows[i].required_if;
    // Only an earlier field can be the condition, since later ones are not split yet.
    bool required = k == -1 || (k > 0 && k < i && fields[k] && fields[k][0] == 'X');
    if (check && required && text[0] == '\0') {
      cv_error(41);
      return -1;
    }
    // Data that has run out gives the shared empty text without advancing, so short records still
    // yield every field.
    if (text != empty) pos += static_cast<int>(std::strlen(text)) + 1;
  }
  return i;
}

int data_set_fields(AniRecord *record, char *const *fields, int n) {
  if (!record || n < 0) return 0;
  std::size_t total = 0;
  // A null field counts as an empty one: null and "30" take 1 + 3 = 4 bytes.
  for (int i = 0; i < n; ++i) total += (fields[i] ? std::strlen(fields[i]) : 0) + 1;
  // A record longer than its file's size word can hold is refused like a
  // failed allocation: the record stays as it was.
  char *data = total <= ANI_DATA_MAX ? new_data(total) : nullptr;
  if (!data) {
    cv_error(60060, "data_mgr", __LINE__);
    return 0;
  }
  char *p = data;
  for (int i = 0; i < n; ++i) {
    std::size_t len = fields[i] ? std::strlen(fields[i]) : 0;
    if (len) std::memcpy(p, fields[i], len);
    p += len + 1;
  }
  // Freed only after the copying, because the new fields may point into the old data, as those
  // from tool_content_parse do.
  std::free(record->data);
  record->data = data;
  record->length = static_cast<std::int16_t>(total);
  return 1;
}

// Works in place, as the write position never passes the read position. "a\r\n" goes from length 3
// to 2; no NUL is written at the new end, so callers must go by *length.
char *StripCR(char *text, int *length) {
  if (!text || !length) return text;
  int out = 0;
  for (int i = 0; i < *length; ++i)
    if (text[i] != '\r') text[out++] = text[i];
  *length = out;
  return text;
}

char *InsertCR(const char *text, int *length) {
  if (!text) return nullptr;
  int n = length ? *length : static_cast<int>(std::strlen(text));
  // Counted first to size the buffer once: "a\nb\n" needs 4 + 2 bytes and the closing NUL.
  int feeds = 0;
  for (int i = 0; i < n; ++i)
    if (text[i] == '\n') ++feeds;
  if (feeds == 0) return nullptr;
  auto *out = static_cast<char *>(std::malloc(static_cast<std::size_t>(n + feeds) + 1));
  if (!out) {
    cv_error(60060, "data_mgr", __LINE__);
    return nullptr;
  }
  int o = 0;
  for (int i = 0; i < n; ++i) {
    if (text[i] == '\n') out[o++] = '\r';
    out[o++] = text[i];
  }
  out[o] = '\0';
  if (length) *length = o;
  return out;
}

// --- The store ----------------------------------------------------------------------------

int data_mgr_init() {
  // Frees nothing, so records still linked here would be lost.
  anilist = {0, nullptr, nullptr};
  return 1;
}

void data_mgr_quit() {
  data_destroy(anilist.first);
  // The head is cleared too: the records it named are gone.
  anilist = {0, nullptr, nullptr};
}

// Drops the list's records without freeing them; data_load destroys them before calling this.
void data_mgr_reset(AniList *list) {
  file_sensitize_save(0);
  data_change = 0;
  if (list) *list = {0, nullptr, nullptr};
}

AniRecord *data_create(int type) {
  if (type >= ANI_TYPE_COUNT) return nullptr;
  // One NUL per field makes them all empty: a pause record gets length 2. A negative type has no
  // table and gets a single byte.
  int n = type < 0 ? 1 : tool_content_nfields(type);
  auto *r = static_cast<AniRecord *>(std::calloc(1, sizeof(AniRecord)));
  char *data = r ? new_data(static_cast<std::size_t>(n)) : nullptr;
  // Also catches a failed record allocation, which leaves data null; freeing a null r does
  // nothing.
  if (!data) {
    std::free(r);
    cv_error(60060, "data_mgr", __LINE__);
    return nullptr;
  }
  r->data = data;
  r->length = static_cast<std::int16_t>(n);
  r->type = static_cast<std::int16_t>(type);
  return r;
}

// Follows next only, so a range must be unlinked first or the rest of its list goes with it.
void data_destroy(AniRecord *record) {
  while (record) {
    AniRecord *next = record->next;
    std::free(record->data);
    std::free(record);
    record = next;
  }
}

// Takes over the whole chain, which must be given by its head. `before` must belong to this list,
// and null appends. A null chain changes nothing, not even data_change.
void data_insert(AniList *list, AniRecord *chain, AniRecord *before) {
  if (!list || !chain) return;
  AniRecord *tail = chain;
  int n = 1;
  while (tail->next) {
    tail = tail->next;
    ++n;
  }
  // Null here means the chain becomes the new start of the list.
  AniRecord *after = before ? before->prev : list->last;
  chain->prev = after;
  tail->next = before;
  if (after) after->next = chain;
  else list->first = chain;
  if (before) before->prev = tail;
  else list->last = tail;
  list->count += n;
  data_change = 1;
  file_sensitize_save(1);
}

// `last` must be reachable from `first` by next; null means one record. The caller owns the range
// afterwards.
void data_remove(AniList *list, AniRecord *first, AniRecord *last) {
  if (!list || !first) return;
  if (!last) last = first;
  int n = 1;
  for (AniRecord *r = first; r != last && r; r = r->next) ++n;
  if (first->prev) first->prev->next = last->next;
  else list->first = last->next;
  if (last->next) last->next->prev = first->prev;
  else list->last = first->prev;
  // Cut only after the neighbours are joined, which needs these links. The range is then a chain
  // fit for data_insert or data_destroy.
  first->prev = nullptr;
  last->next = nullptr;
  list->count -= n;
  data_change = 1;
  file_sensitize_save(1);
}

// Positions count from 0; one past the end gives null, and a negative one gives the first record.
AniRecord *data_link_from_loc(int n) {
  AniRecord *r = anilist.first;
  for (int i = 0; i < n && r; ++i) r = r->next;
  return r;
}

int data_loc_from_link(const AniRecord *record) {
  int i = 0;
  for (const AniRecord *r = anilist.first; r; r = r->next, ++i)
    if (r == record) return i;
  // A record not in the store gets the position after the last, which data_link_from_loc turns
  // into null.
  return anilist.count;
}

// Stepping past either end gives null, and n of 0 gives the record itself.
AniRecord *data_link_from_loc_rel(AniRecord *record, int n) {
  for (; record && n > 0; --n) record = record->next;
  for (; record && n < 0; ++n) record = record->prev;
  return record;
}

int data_load(const char *path) {
  int ok = 0;
  AniRecord *chain = data_read_file_ok(path, &ok);
  // Tested before the store is touched, so a refused file leaves the current animation in place,
  // while an accepted one without records empties it.
  if (!ok) return 0;
  data_destroy(anilist.first);
  data_mgr_reset(&anilist);
  data_insert(&anilist, chain, nullptr);
  // Replaces the 1 that data_insert sets: a freshly loaded file counts as changed only if its
  // version lacked a sprite toggle.
  data_change = (add_animate_offset || add_animate_clr_mask) ? 1 : 0;
  return 1;
}

// Overwrites the list's head without freeing what it held. After a failed read the list is empty.
int data_tmp_load(const char *path, AniList *list) {
  if (!list) return 0;
  unsigned char changed = data_change;
  int ok = 0;
  AniRecord *chain = data_read_file_ok(path, &ok);
  *list = {0, nullptr, nullptr};
  data_insert(list, chain, nullptr);
  // data_insert marks a change for any list, but filling this one is no edit of the store.
  data_change = changed;
  return ok;
}

int data_load_paste(const char *path, AniRecord *before) {
  int ok = 0;
  AniRecord *chain = data_read_file_ok(path, &ok);
  if (!ok) return 0;
  data_insert(&anilist, chain, before);
  return 1;
}

int data_save(const char *path) {
  // A failed write leaves data_change set, so the unsaved state is not forgotten.
  if (!data_write_file(path, anilist.first, anilist.last)) return 0;
  data_change = 0;
  return 1;
}

// The range stays linked in its list; taking it out is left to data_remove.
int data_save_cut(const char *path, AniRecord *first, AniRecord *last) {
  return data_write_file(path, first, last);
}

AniList *data_block_copy(AniRecord *first, AniRecord *last) {
  // The previous copy belongs to whoever inserted it; it is not freed here.
  block_copy = {0, nullptr, nullptr};
  for (AniRecord *r = first; r; r = r->next) {
    AniRecord *c = copy_record(r);
    if (!c) {
      cv_error(60060, "data_mgr", __LINE__);
      data_destroy(block_copy.first);
      block_copy = {0, nullptr, nullptr};
      return nullptr;
    }
    c->prev = block_copy.last;
    if (block_copy.last) block_copy.last->next = c;
    else block_copy.first = c;
    block_copy.last = c;
    ++block_copy.count;
    // Tested after the copy, so `last` is included; with a null `last` the copy runs to the end of
    // the list.
    if (r == last) break;
  }
  return &block_copy;
}
