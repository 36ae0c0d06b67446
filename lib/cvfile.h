// Segmented container files: named, typed segments of bytes behind a fixed
// header and a security segment, found through a catalog at the end of the
// file. Page files and rich-text files are built on them.
//
// Every operation returns 1 (true) for success and 0 for failure; a failure
// leaves its code (CV_ERR_...) in the file object. Nothing is shown to the
// user: callers read the code and report.
//
// All numbers in the file are little-endian. Layout: header (20 bytes) at 0,
// security segment (18 bytes) at 20, the segments from 38 in the order
// written, the catalog (12 + 16n bytes) last.
#pragma once
#include <cstdint>
#include <vector>

// Error codes kept in the file object.
enum CvFileError {
  CV_ERR_NONE = 0,
  CV_ERR_MEMORY = 1,          // out of memory, or no room for another catalog entry
  CV_ERR_OPEN = 3,            // the file cannot be opened
  CV_ERR_HEADER_READ = 4,
  CV_ERR_HEADER_WRITE = 5,
  CV_ERR_VERSION = 6,         // file version not 1
  CV_ERR_NO_PATH = 7,
  CV_ERR_CLOSE_MODE = 8,      // close of a file opened neither for reading nor writing
  CV_ERR_CLOSE = 9,           // the system close (or the sync before it) failed
  CV_ERR_NOT_WRITING = 10,
  CV_ERR_CATALOG_READ = 13,   // status bit 0 missing, catalog unreadable or malformed
  CV_ERR_CATALOG_SHORT = 14,
  CV_ERR_CATALOG_PLACE = 15,  // catalog header not at the end of the file
  CV_ERR_SHORT_WRITE = 18,
  CV_ERR_CATALOG_VERSION = 19,
  CV_ERR_CATALOG_ID = 20,
  CV_ERR_SEEK = 21,           // seek outside the seek window
  CV_ERR_NO_SEGMENT = 22,     // no further matching segment
  CV_ERR_CHECKSUM = 23,
  CV_ERR_SECURITY_READ = 25,
  CV_ERR_SECURITY_WRITE = 26,
  CV_ERR_MAGIC = 27,
  CV_ERR_PASSWORDS = 28,      // five wrong passwords
  CV_ERR_PASSWORD = 29,       // password refused
  CV_ERR_COPY_OBJECT = 30,
  CV_ERR_COPY_SEGMENT = 31,   // copy: a segment cannot be opened; also a malformed segment header
  CV_ERR_COPY_SOURCE = 32,
  CV_ERR_COPY_TYPE = 33,
  CV_ERR_NEED_PASSWORD = 34,
};

// Mode flags of cvFileOpen, kept in the high byte of the status flags while
// the file is open (never written to the file).
constexpr std::uint16_t CV_MODE_WRITE = 0x4000;    // create (with UPDATE: update an existing file)
constexpr std::uint16_t CV_MODE_UPDATE = 0x1000;
constexpr std::uint16_t CV_MODE_READ = 0x2000;
constexpr std::uint16_t CV_MODE_PROTECT = 0x8000;  // creating: protect attribute; opening: no password while none stored

constexpr int CV_FILE_HEADER_SIZE = 20;
constexpr int CV_SECURITY_SIZE = 18;
constexpr int CV_SEGMENT_HEADER_SIZE = 10;
constexpr int CV_CATALOG_HEADER_SIZE = 12;
constexpr int CV_CATALOG_ENTRY_SIZE = 16;
constexpr int CV_FIRST_SEGMENT = CV_FILE_HEADER_SIZE + CV_SECURITY_SIZE;
constexpr int CV_MAX_ENTRIES = 2047;
constexpr std::int32_t CV_SEEK_MAX = 2147483647;
// The password buffer offered to a password callback.
constexpr int CV_PASSWORD_SIZE = 128;
constexpr std::uint16_t CV_SEGMENT_SECURITY = 3;

struct CvFileHeader {
  char magic[4];
  std::uint16_t attributes;   // bit 15: a password (or the no-password flag) is needed
  std::uint16_t version;
  std::uint16_t type;
  std::uint16_t status;       // low byte stored: bit 0 always, bit 1 security written
  std::uint32_t stamp;
  std::uint32_t catalog_offset;
};

struct CvCatalogEntry {
  std::uint16_t mask;
  std::uint16_t type;
  std::uint32_t hash;
  std::uint32_t offset;
  std::uint32_t length;
};

struct CvCatalog {
  std::uint16_t id;
  std::uint16_t version;
  std::uint32_t length;
  std::uint16_t reserved;
  std::uint16_t count;
  std::vector<CvCatalogEntry> entries;   // always room for one more than count
  int index;                             // the entry the entry operations act on
};

struct CvFile {
  int fd;
  CvFileHeader header;
  CvCatalog catalog;
  std::uint16_t error;
  std::int64_t seek_low, seek_high;
};

struct CvSegment {
  CvFile *file;
  std::int64_t seek;           // where the data starts
  char *name;                  // owned copy; null for none
  std::uint16_t type;
  std::uint16_t version;
  std::uint32_t length;        // header, name and data together
  std::uint16_t name_length;   // the NUL included; 0 for no name
  bool appended;               // appended to a file opened for update
  bool open_for_write;
};

// (buffer of CV_PASSWORD_SIZE bytes, caller's text) -> 0 cancels.
using CvPasswordProc = int (*)(char *buffer, const char *text);

// ---- File objects
int cvNewFileObject(CvFile **file);
int cvDeleteFileObject(CvFile *file);
int cvFileOpen(CvFile *file, const char *path, std::uint16_t mode, CvPasswordProc callback, const char *password);
int cvFileClose(CvFile *file);
int cvFileGetHeader(CvFile *file);
int cvFilePutHeader(CvFile *file);
int cvFileGetSize(int fd, std::int64_t *size);
int cvFileGethFile(CvFile *file);
int cvFileHasSecurity(CvFile *file);

// ---- Segments
int cvNewSegmentObject(CvSegment **segment, CvFile *file);
int cvDeleteSegmentObject(CvSegment *segment);
// Type 0 matches any type; a null or empty name any name (names compare
// without regard to case). On success the file is at the segment's data.
int cvSegmentFirst(CvSegment *segment, std::uint16_t type, const char *name);
int cvSegmentNext(CvSegment *segment, std::uint16_t type, const char *name);
int cvSegmentOpen(CvSegment *segment, std::uint16_t type, const char *name);
int cvSegmentClose(CvSegment *segment);
using CvNameProc = int (*)(const char *name, void *data);
int cvSegmentEnumNames(CvFile *file, std::uint16_t type, CvNameProc callback, void *data);
int cvSegmentCopySeg(CvFile *source, CvFile *target, const char *name, std::uint16_t type);
int cvSegmentCopySegToNewName(CvFile *source, CvFile *target, const char *name, const char *new_name,
                              std::uint16_t type);
std::uint32_t cvSegmentHashName(const char *text);
int cvSegmentWriteHeader(CvSegment *segment);
int cvFileReadSegmentHeader(CvFile *file, std::uint16_t *type, std::uint16_t *version, std::uint32_t *length,
                            std::uint16_t *name_length);
int cvFileWriteSegmentHeader(CvFile *file, std::uint16_t type, std::uint16_t version, std::uint32_t length,
                             std::uint16_t name_length, const char *name);

// ---- Positioning and transfer
int cvFileLimitSeek(CvFile *file, std::int64_t low, std::int64_t high);
int cvFileLimitGet(CvFile *file, std::int64_t *low, std::int64_t *high);
// whence 0 from the start, 2 from the end, anything else from the current
// position; a target outside the seek window keeps the position (error 21).
int cvFileSeek(CvFile *file, std::int64_t offset, int whence, std::int64_t *position);
// Reads up to n bytes, never past the seek window: true when at least one
// byte arrived; reading 0 bytes succeeds.
int cvFileRead(CvFile *file, std::uint32_t n, void *buffer, std::uint32_t *count);
int cvFileWrite(CvFile *file, std::uint32_t n, const void *buffer, std::uint32_t *count);
int cvFileSetError(CvFile *file, std::uint16_t code);
int cvFileGetError(CvFile *file, std::uint16_t *code);

// ---- Catalog and security
int cvFileGetCatalog(CvFile *file);
int cvFilePutCatalog(CvFile *file);
int cvFileReadCatalogHeader(CvFile *file);
int cvFileWriteCatalogHeader(CvFile *file);
int cvFileReadCatalogEntries(CvFile *file);
int cvFileWriteCatalogEntries(CvFile *file);
int cvFileGetSecurity(CvFile *file, std::uint32_t *hash, std::uint32_t *checksum);
int cvFileSetSecurity(CvFile *file, std::uint32_t hash, std::uint32_t checksum);
int cvFileCalcChecksum(CvFile *file, std::uint32_t *sum);
std::uint32_t cvFileGetRandomValue();

// ---- Field accessors: a Get is true when the field equals `expected` or
// `expected` is -1 (a null text for the magic); the value is given in every
// case.
int cvFileGetVersion(CvFile *file, std::uint16_t *value, int expected);
int cvFileSetVersion(CvFile *file, std::uint16_t value);
int cvFileGetType(CvFile *file, std::uint16_t *value, int expected);
int cvFileSetType(CvFile *file, std::uint16_t value);
int cvFileGetAttributes(CvFile *file, std::uint16_t *value, int expected);
int cvFileSetAttributes(CvFile *file, std::uint16_t value);
int cvFileGetId(CvFile *file, char value[4], const char *expected);
int cvFileSetId(CvFile *file, const char value[4]);
int cvFileGetStatusFlag(CvFile *file, std::uint16_t *value, int expected);
int cvFileSetStatusFlag(CvFile *file, std::uint16_t value);

int cvFileGetCatalogOffset(CvFile *file, std::uint32_t *value, std::int64_t expected);
int cvFileSetCatalogOffset(CvFile *file, std::uint32_t value);
CvCatalogEntry *cvFileGetCatalogEntry(CvFile *file);
int cvFileGetCatalogIndex(CvFile *file, int *value, int expected);
int cvFileSetCatalogIndex(CvFile *file, int value);
int cvFileIncrCatalogIndex(CvFile *file);
int cvFileGetCatalogEntryCount(CvFile *file, std::uint16_t *value, int expected);
int cvFileSetCatalogEntryCount(CvFile *file, std::uint16_t value);
int cvFileIncrCatalogEntryCount(CvFile *file);
int cvFileGetCatalogVersion(CvFile *file, std::uint16_t *value, int expected);
int cvFileSetCatalogVersion(CvFile *file, std::uint16_t value);
int cvFileGetCatalogLength(CvFile *file, std::uint32_t *value, std::int64_t expected);
int cvFileSetCatalogLength(CvFile *file);
int cvFileGetCatalogId(CvFile *file, std::uint16_t *value, int expected);
int cvFileSetCatalogId(CvFile *file, std::uint16_t value);

int cvEntryGetId(CvFile *file, std::uint16_t *value, int expected);
int cvEntrySetId(CvFile *file, std::uint16_t value);
int cvEntryGetMask(CvFile *file, std::uint16_t *value, int expected);
int cvEntrySetMask(CvFile *file, std::uint16_t value);
int cvEntryGetHash(CvFile *file, std::uint32_t *value, std::int64_t expected);
int cvEntrySetHash(CvFile *file, std::uint32_t value);
int cvEntryGetOffset(CvFile *file, std::uint32_t *value, std::int64_t expected);
int cvEntrySetOffset(CvFile *file, std::uint32_t value);
int cvEntryGetLength(CvFile *file, std::uint32_t *value, std::int64_t expected);
int cvEntrySetLength(CvFile *file, std::uint32_t value);
int cvEntryGetEntry(CvFile *file, CvCatalogEntry *entry);
int cvEntrySetEntry(CvFile *file, const CvCatalogEntry *entry);
int cvEntryAddEntry(CvFile *file);

int cvSegmentGetVersion(CvSegment *segment, std::uint16_t *value, int expected);
int cvSegmentSetVersion(CvSegment *segment, std::uint16_t value);
int cvSegmentGetId(CvSegment *segment, std::uint16_t *value, int expected);
int cvSegmentSetId(CvSegment *segment, std::uint16_t value);
int cvSegmentGetLength(CvSegment *segment, std::uint32_t *value, std::int64_t expected);
int cvSegmentSetLength(CvSegment *segment, std::uint32_t value);
int cvSegmentGetDataLength(CvSegment *segment, std::uint32_t *value);
int cvSegmentGetNameLength(CvSegment *segment, std::uint16_t *value, int expected);
int cvSegmentSetNameLength(CvSegment *segment, std::uint16_t value);
int cvSegmentGetSeek(CvSegment *segment, std::int64_t *value);
int cvSegmentSetSeek(CvSegment *segment, std::int64_t value);
// Copies the name into the buffer (empty for none), cut to size - 1.
int cvSegmentGetName(CvSegment *segment, char *buffer, int size);
int cvSegmentSetName(CvSegment *segment, const char *name);
int cvSegmentClearName(CvSegment *segment);
