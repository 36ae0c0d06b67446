// Restoring a QD file: the header, the buffered little-endian reader, the
// check word, and the loader that turns the icon section into a flow of
// icon packets.
#pragma once
#include <cstdint>
#include "core/handle.h"

// ---------------------------------------------------------------------------
// File header. The record keeps the file's byte layout exactly (51 bytes, 55
// from version 6.02), so that a text without its NUL runs on into the next
// field as it does in the file, and never past the record.

#pragma pack(push, 1)
struct QdHeader {
  char ident[10];            // 0x81, seven upper-case letters, 0x81, NUL
  char version[6];           // "6.02", NUL-padded
  std::uint32_t number16;    // not interpreted
  char attr[3];              // access character, run-only character, NUL
  char platform[3];          // two characters and NUL
  std::uint8_t byte26;       // not interpreted
  std::uint16_t word27;      // not interpreted
  std::uint32_t long29;      // not interpreted
  std::uint16_t word33;      // not interpreted
  std::uint8_t spare[16];    // not interpreted, not covered by the check word
  std::uint16_t runonly;     // from 6.02: QD_RUNONLY_MARK marks a run-only file
  std::uint16_t crc;         // from 6.02: CRC-16 of the header
};
#pragma pack(pop)
static_assert(sizeof(QdHeader) == 55, "QdHeader must match the file layout");

constexpr std::uint16_t QD_RUNONLY_MARK = 0xFEFE;
constexpr int QD_VERSION_CRC = 602;         // first version with mark and check word
constexpr int QD_MAX_ICONS = 16000;         // an icon count must stay below 16,001
constexpr int QD_MAX_SLOT_TEXT = 5999;      // characters of one slot text
constexpr int QD_MAX_MATHCODE = 5935;       // bytes of a MathCode block, length word included

int cvReadQDHeader(QdHeader *header, int *version);
int qdHeaderVersion(const QdHeader *header);
int qdChkHeaderCRC(const QdHeader *header);
void qdSetHeaderCRC(QdHeader *header);
void qdSetHeaderRuntime(QdHeader *header);
int qdIsHeaderRuntime(const QdHeader *header);

// Host format codes. The binary readers of the word tables test the byte
// order; the other two codes are reported as they always were and nothing
// tests them.
constexpr int CPU_MSB_FIRST = 2;
constexpr int CPU_LSB_FIRST = 1;
void CPUFormat(int *byteOrder, int *second, int *third);

// Flags of the last file whose header was read; they keep their values
// until the next load.
extern int bLBFile;         // platform "LB", or QUILVAR 2.00
extern int bTransDflt;      // platform not "IB" and version below 6.00
extern int bRevReals;       // expression reals are stored big-endian
extern int bRunOnly;        // run-only character "1"
extern int bAccessDenied;   // access character not "0"
extern int qdPlatformClass; // 1, 2 or 3 (see qdport.h)

// ---------------------------------------------------------------------------
// Icon types: the current numbering and that of class 2 and 3 files older
// than 4.01. -1 for a type that has no counterpart.
constexpr int QD_ICONID_COUNT = 135;
int MapIconidSTDToWS(int type);
int MapIconidWSToSTD(int type);

// The loader's icon-type translator: the type to store, or -1 when the type
// has no translation (the icon is then kept with its stored type, switched
// off).
int qdTranslateIconType(int type, int version, int pclass);

// ---------------------------------------------------------------------------
// Loading.

// What the section reader needs to know about the file.
struct QdReadContext {
  int (*translate)(int type, int version, int pclass);
  int version;
  int pclass;
  int extra_word;   // one more 16-bit word follows each icon record
  int keep_names;   // store the icon names (else they are read and dropped)
};

// Loads a QD file; the name is resolved for the path kind. Returns the head
// of the flow, which the caller owns, or ICO_NONE after reporting why.
IcoHandle RSTrestore(const char *name, int kind);
// The same for a reader already started with cvInitIn; `path` is used only in
// reports. Ends the reader in every case.
IcoHandle RSTrestore_reader(const char *path);
int RSTread_header(const char *path, QdHeader *header, int *version);
int RSTopen_file(const char *path);
void RSTclose_file();

// Reads the icon section. 1 on success with *head set; 0 with *error 22016
// (memory, too many icons) or 22017 (a malformed or short section). Every
// packet made for a failed section has been freed again.
int cvReadQDdata(const QdReadContext *context, IcoHandle *head, int *error);

// ---------------------------------------------------------------------------
// Buffered little-endian reader, one at a time for the whole program.

constexpr int QD_INBUF_SIZE = 12288;

// Fills `buffer` with up to n bytes: the count, or -1 at a fault.
using QdReadFn = int (*)(void *buffer, int n);
using QdCloseFn = void (*)();

struct QdReadState {
  unsigned char buffer[QD_INBUF_SIZE];
  std::uint16_t pos;        // next byte to hand out
  std::uint16_t limit;      // end of the bytes read
  int error;
  QdReadFn read;
  QdCloseFn close;
  std::uint32_t consumed;   // bytes handed out so far
};

int cvInitIn(QdReadFn read, QdCloseFn close);
void cvTermIn();
int cvFileInError();
std::uint32_t cvReadUINT32();
std::uint16_t cvReadUINT16();
std::uint8_t cvReadBYTE();
std::uint8_t cvReadBOOL();
// The next n bytes in place, valid until the next read. n is at most
// QD_INBUF_SIZE; once the reader is in error, a zeroed area of that size.
const char *cvReadString(int n);
// The next text to NUL in place (the byte after its NUL is skipped), with its
// length; an empty text once the reader is in error.
const char *cvReadStringToNUL(int *length);

// ---------------------------------------------------------------------------
// CRC-16/ARC (reflected polynomial 0xA001, initial value 0, no final XOR).

extern std::uint16_t cvCRC16;
void cvInitCRC();
void cvByteToCRC(std::uint8_t byte);
void cvStringToCRC(const char *text);
void cvNumToCRC(std::uint32_t value, int width);

// ---------------------------------------------------------------------------
// Work area of the expression engine. A load keeps a 6,000-byte buffer in it
// for the expression fix-up; the compiler and the walker use it the same way.

constexpr int RUNMATH_SIZE = 6000;
struct ShrMathArea {
  std::int16_t length;   // length of the compiled block, its length word included
  std::int16_t start;    // offset of the result in the buffer
  char *buffer;          // RUNMATH_SIZE bytes owned by the caller, or null
};
extern ShrMathArea runMath;
