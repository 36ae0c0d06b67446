// Animation files (".ani") and the record store the player walks.
//
// A file is a kind byte, a version byte (and, for the oldest kind '1', 64
// bytes more) followed by records: flags, type and size as 16-bit
// little-endian words, then the record's fields, each ending in a NUL.
// Files of the two older kinds are converted to the current record layout
// while they are read; only the current kind (2, version 5) is written.
#pragma once
#include <cstdint>
#include <string>

// Record types. Records of a negative type are kept but never play.
enum AniRecordType : std::int16_t {
  ANI_PICTURE = 0,
  ANI_COLOR_FILL = 1,
  ANI_RESTORE = 2,
  ANI_SPRITE = 3,
  ANI_SHAPES = 4,
  ANI_NESTED = 5,
  ANI_PAUSE = 6,
  ANI_WAIT = 7,
  ANI_LOCK = 8,
  ANI_UNLOCK = 9,
  ANI_INVERT_LOCKS = 10,
  ANI_COMMENT = 11,
  ANI_TYPE_COUNT = 12,
};

// Record flags kept in the file; 0x1 and 0x2 are editing state and are
// cleared when a record is written.
constexpr std::int16_t ANI_FLAG_MARKED = 0x2;
constexpr std::int16_t ANI_FLAG_DISABLED = 0x4;

// The longest record data: its length is a signed 16-bit word in the file.
constexpr int ANI_DATA_MAX = 32767;
// Records of one file read into the store: an animation is a script of
// sprite moves, pictures and pauses that an author writes, a few hundred
// records at most; this is far beyond any.
constexpr long ANI_RECORDS_MAX = 1L << 16;

struct AniRecord {
  AniRecord *prev;
  AniRecord *next;
  // The fields, each NUL-terminated; one NUL more always follows the
  // `length` bytes, so a last field without its own NUL still ends.
  char *data;
  std::int16_t length;
  std::int16_t flags;
  std::int16_t type;
};

struct AniList {
  std::int32_t count;
  AniRecord *first;
  AniRecord *last;
};

// The program's one store, and whether it changed since the last reset or
// save.
extern AniList anilist;
extern unsigned char data_change;
// Flags of the last file read: version '1' files lack the sprite's offset
// toggle, versions '1' and '2' its clear-mask toggle.
extern int add_animate_offset;
extern int add_animate_clr_mask;

// Type word of a kind 1 or 2 file -> record type. ORDER: file type words.
constexpr int ANI_TYPE_MAP_SIZE = 15;
extern const std::int16_t ani_type_map[ANI_TYPE_MAP_SIZE + 1];

// The editor's hook for its Save button (given 0 or 1); none here.
extern void (*file_sensitize_save_hook)(int sensitive);

// Store.
int data_mgr_init();
void data_mgr_quit();
void data_mgr_reset(AniList *list);
AniRecord *data_create(int type);
void data_destroy(AniRecord *record);
void data_insert(AniList *list, AniRecord *chain, AniRecord *before);
void data_remove(AniList *list, AniRecord *first, AniRecord *last);
AniRecord *data_link_from_loc(int n);
int data_loc_from_link(const AniRecord *record);
AniRecord *data_link_from_loc_rel(AniRecord *record, int n);
int data_load(const char *path);
int data_tmp_load(const char *path, AniList *list);
int data_load_paste(const char *path, AniRecord *before);
int data_save(const char *path);
int data_save_cut(const char *path, AniRecord *first, AniRecord *last);
AniList *data_block_copy(AniRecord *first, AniRecord *last);

// Files. data_read_file gives the chain of records read, or null (nothing
// read, or the file refused); data_read_file_ok tells the two apart: 1 when
// the file was accepted, even with no record. The file is read in blocks
// and serves the user's escape (lib/longread.h): a read the user escaped
// gives null and 0, unreported. A file holding more than a million records
// or 64 MB of record data is read up to there, with a report.
AniRecord *data_read_file(const char *path);
AniRecord *data_read_file_ok(const char *path, int *ok);
int data_write_file(const char *path, AniRecord *first, AniRecord *last);

// Fields.
int tool_content_nfields(int type);
// Splits the record's data into fields[] (pointers into the data, or to an
// empty text). A negative capacity turns the required-field check off. The
// number of fields, or -1.
int tool_content_parse(AniRecord *record, char **fields, int capacity);
int tool_field_used(int type, int field);
int data_set_fields(AniRecord *record, char *const *fields, int n);
char *StripCR(char *text, int *length);
// A new buffer with a carriage return before every line feed, or null (no
// line feed, no text, or out of memory) with *length unchanged.
char *InsertCR(const char *text, int *length);

// One row of a record type's field table; kind 0 ends a table.
enum ToolContentKind : std::uint8_t { TOOL_END = 0, TOOL_TOGGLE = 1, TOOL_TEXT = 2 };
struct ToolContentRow {
  std::uint8_t kind;
  std::uint8_t not_edited;
  std::uint8_t upper_on_save;
  std::uint8_t spare;
  std::int32_t widget;
  // 0 never required, -1 always, k > 0 when field k begins with 'X'.
  std::int32_t required_if;
  std::int32_t sensitivity;   // widget made sensitive by this toggle, -1 none
  std::int32_t dflt;          // toggle state, or message number (-1 empty)
};
// The table of a record type (0 to 11), or null.
const ToolContentRow *tool_content_table(int type);

// The kind '1' sprite mask polygons, one polygon a line (exposed for tests).
// Returns false, leaving out empty, when the text is to be kept as it is.
bool ani_polygons_on_lines(const char *text, std::string *out);
