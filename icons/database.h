// The database icon (type 4): dBASE III files in ten work areas, driven by
// one command per icon ("USE PEOPLE.DBF", "LOCATE AGE > 30", "REPLACE NAME
// WITH 'OAK'" ...). Expressions read fields of the current record of the
// current work area.
#pragma once
#include <sys/types.h>

#include "core/handle.h"
#include "core/packet.h"

constexpr int DB_AREAS = 10;
constexpr int DB_RECORD_MAX = 32767;   // record length, deletion mark included
constexpr int DB_NAME_MAX = 127;
// Lock bytes of a database file between runs, far past any record: every
// work area that has the file open holds the use byte shared, and the
// write byte is held exclusive around the writes that depend on where the
// records end (see lib/filelock.h).
constexpr off_t DB_USE_LOCK = off_t{1} << 62;
constexpr off_t DB_WRITE_LOCK = DB_USE_LOCK + 1;

struct DbField {
  char name[11];
  unsigned char type;
  int width;
  int decimals;
  int offset;   // in the record; the first field is at 1
};

struct DbArea {
  char name[DB_NAME_MAX + 1];
  int fd;
  int field_count;
  DbField *fields;
  int record_size;
  char *record;
  unsigned char has_record;
  unsigned char record_modified;
  unsigned char file_modified;
  unsigned char *condition;   // compiled LOCATE condition, length word first
  // The file's first header fields, in host order.
  unsigned char version, year, month, day;
  unsigned int records;   // the records the file holds, as last looked at: those either common reader lists
  unsigned short header_length;
  unsigned char header_repaired;   // USE took the header's lengths otherwise: CLOSE rewrites the file
  unsigned char count_big_endian;  // the header's count is stored big-endian: ADD writes it so
  // Where the current record lies in the file.
  off_t record_pos;
  // The header as USE read it (header_length bytes): every write checks
  // that the file still holds it.
  unsigned char *header_read;
};

struct DbState {
  int current;
  int in_use;
  unsigned char area_in_use[DB_AREAS];
  DbArea areas[DB_AREAS];
};
extern DbState dbase;

IcoHandle RUNdatabase_proc(CvHandle first, IcoPacket *icon);
int RUNdb_create(const char *text);
int RUNdb_use(const char *text);
int RUNdb_exist(const char *text);
// The first field of the current work area whose name begins with `name`
// (case ignored): its type letter (upper case), width and decimals; returns
// its offset in the record, or -1.
int RUNdb_get_data_pos(const char *name, char *type, int *width, int *decimals);
// Closes every open work area, as CLOSE does.
void RUNclose_data_bases();

// Writes go through this function, so that tests can make them fail.
using DbWriteProc = ssize_t (*)(int fd, const void *data, size_t length);
void RUNdb_set_writer(DbWriteProc write_proc);
// How long a command waits for another program that holds the file's lock
// before it reports and gives up (0: as long as any wait on another
// program, RUNSHOW_SAVE_WAIT or 15 s).
void RUNdb_set_lock_limit(int ms);
