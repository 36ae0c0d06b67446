// Restoring a QD file into a flow of icon packets.
#include "core/restore.h"

#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "core/mem.h"
#include "core/packet.h"
#include "core/qdport.h"
#include "core/report.h"
#include "core/search.h"
#include "lib/longread.h"
#include "lib/regfile.h"

int bLBFile = 0;
int bTransDflt = 0;
int bRevReals = 0;
int bRunOnly = 0;
int bAccessDenied = 0;
int qdPlatformClass = 3;

ShrMathArea runMath = {0, 0, nullptr};
std::uint16_t cvCRC16 = 0;

namespace {

QdReadState *qd_in = nullptr;
int qd_fd = -1;
// The file being read, for the reports that would otherwise not say which.
std::string qd_name;
// A flow read during a run (a sub-application, a help course) serves the
// user's escape between the reader's blocks; an escaped read ends as a
// short one would, but tells nothing: the user asked.
CvEscapePace qd_pace;

// What a failed read hands out: callers may look at up to QD_INBUF_SIZE
// bytes of it, or at one empty text.
const char qd_zero[QD_INBUF_SIZE + 1] = {};

// ---------------------------------------------------------------------------
// Buffered reader.

void qd_fail(QdReadState *in) {
  in->error = 1;
  in->pos = in->limit = 0;
}

// Makes n bytes available at the read position, moving what is left to the
// front and reading more as often as the read operation answers short.
bool qd_need(QdReadState *in, int n) {
  if (in->error) return false;
  if (n < 0 || n > QD_INBUF_SIZE) {
    qd_fail(in);
    return false;
  }
  while (in->limit - in->pos < n) {
    const int rest = in->limit - in->pos;
    if (in->pos) {
      std::memmove(in->buffer, in->buffer + in->pos, static_cast<std::size_t>(rest));
      in->pos = 0;
      in->limit = static_cast<std::uint16_t>(rest);
    }
    const int room = QD_INBUF_SIZE - rest;
    const int got = in->read(in->buffer + rest, room);
    // No bytes at all would leave the reader waiting for ever.
    if (got <= 0 || got > room) {
      qd_fail(in);
      return false;
    }
    in->limit = static_cast<std::uint16_t>(rest + got);
  }
  return true;
}

const unsigned char *qd_take(int n) {
  QdReadState *in = qd_in;
  if (!in || !qd_need(in, n)) return nullptr;
  const unsigned char *p = in->buffer + in->pos;
  in->pos = static_cast<std::uint16_t>(in->pos + n);
  in->consumed += static_cast<std::uint32_t>(n);
  return p;
}

// ---------------------------------------------------------------------------
// CRC-16/ARC, table-driven.

constexpr std::array<std::uint16_t, 256> make_crc_table() {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xA001u : c >> 1;
    t[i] = static_cast<std::uint16_t>(c);
  }
  return t;
}
constexpr std::array<std::uint16_t, 256> crc_table = make_crc_table();

// ---------------------------------------------------------------------------
// Header texts. A text is read up to its NUL, which may lie in a later field
// (one accepted identification runs on into the version), but never beyond
// the record.

std::string_view hdr_text(const QdHeader *h, std::size_t offset) {
  const char *base = reinterpret_cast<const char *>(h) + offset;
  return {base, strnlen(base, sizeof(QdHeader) - offset)};
}

std::uint16_t header_crc(const QdHeader *h) {
  cvInitCRC();
  for (std::size_t off : {offsetof(QdHeader, ident), offsetof(QdHeader, version)})
    for (char c : hdr_text(h, off)) cvByteToCRC(static_cast<std::uint8_t>(c));
  cvNumToCRC(h->number16, 4);
  for (std::size_t off : {offsetof(QdHeader, attr), offsetof(QdHeader, platform)})
    for (char c : hdr_text(h, off)) cvByteToCRC(static_cast<std::uint8_t>(c));
  cvNumToCRC(h->byte26, 1);
  cvNumToCRC(h->word27, 2);
  cvNumToCRC(h->long29, 4);
  cvNumToCRC(h->word33, 2);
  cvNumToCRC(h->runonly, 2);
  return cvCRC16;
}

constexpr std::string_view ID_QUILVAR = "\x81QUILVAR\x81";
// The fourth text is the identification with its 0x81 bytes written out as
// "<X81>"; files carrying it are accepted as they always were.
constexpr std::string_view accepted_ids[] = {
    "\x81" "BREVANT" "\x81", "\x81" "CORVANO" "\x81", ID_QUILVAR, "<X81>QUILVAR<X81>"};

// Identification, access, platform class and the header flags. False for an
// identification that is not ours.
bool rst_check_header(const QdHeader *h, int version) {
  const std::string_view id = hdr_text(h, offsetof(QdHeader, ident));
  bool known = false;
  for (std::string_view a : accepted_ids) known = known || id == a;
  if (!known) {
    std::fputs("\nfailed id check ...\n", stdout);
    if (!qd_name.empty())
      std::printf("%s: not a QD file (it does not start with a QD identification)\n", qd_name.c_str());
    std::fflush(stdout);
    return false;
  }
  bRunOnly = h->attr[1] == '1';
  bAccessDenied = h->attr[0] != '0';

  const std::string_view code = hdr_text(h, offsetof(QdHeader, platform));
  const bool quilvar200 = id == ID_QUILVAR && version == 200;
  if (code == "WS" || code == "LB" || quilvar200) qdPlatformClass = 2;
  else if (code == "IB") qdPlatformClass = 1;
  else qdPlatformClass = 3;
  bLBFile = code == "LB" || quilvar200;
  bTransDflt = code != "IB" && version < 600;
  // Platforms outside this list stored the reals of expressions big-endian.
  bRevReals = std::string_view("LB WS IB DR 86 DV DE").find(code) == std::string_view::npos;
  if (std::string_view("DE DV").find(code) != std::string_view::npos)
    CVbeep(0, "Can't read DEC style floating point");
  return true;
}

void rst_report(const char *format, const char *path) {
  std::snprintf(CVerr, CVERR_SIZE, format, path);
  CVbeep(0, CVerr);
}

// The loader's read operation on the file RSTopen_file opened.
int rst_read(void *buffer, int n) {
  if (qd_fd < 0) return -1;
  if (qd_pace.step(static_cast<std::size_t>(n))) return -1;
  for (;;) {
    const ssize_t got = ::read(qd_fd, buffer, static_cast<std::size_t>(n));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) {
      // Named, as the later reports of the file are: of several files run
      // one after the other, the user must learn which one ended early.
      std::snprintf(CVerr, CVERR_SIZE, "Unexpected EOF\n  %s", qd_name.c_str());
      CVbeep(0, qd_name.empty() ? "Unexpected EOF" : CVerr);
      return -1;
    }
    if (errno == EINTR) continue;
    const int err = errno;
    if (qd_name.empty()) std::snprintf(CVerr, CVERR_SIZE, "Read Error - %s", std::strerror(err));
    else std::snprintf(CVerr, CVERR_SIZE, "Read Error - %s\n  %s", std::strerror(err), qd_name.c_str());
    CVbeep(0, CVerr);
    RSTclose_file();
    return -1;
  }
}

// ---------------------------------------------------------------------------
// Icon types. Old class 2 and 3 files numbered the icon types differently;
// this table gives, for each current type, its number there.

constexpr std::array<std::int16_t, QD_ICONID_COUNT> make_std_to_ws() {
  std::array<std::int16_t, QD_ICONID_COUNT> t{};
  for (auto &v : t) v = -1;
  const int same[][2] = {{0, 7},   {12, 12}, {14, 14}, {32, 32}, {36, 36},   {48, 48}, {53, 54},
                         {56, 56}, {65, 74}, {76, 76}, {80, 90}, {93, 93},   {97, 111}};
  for (const auto &r : same)
    for (int i = r[0]; i <= r[1]; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  const int moved[][3] = {  // first current type, last, first old number
      {33, 33, 40}, {34, 34, 38},    {35, 35, 37},    {37, 37, 39},    {94, 94, 35},   {95, 95, 41},
      {119, 123, 112}, {124, 124, 31}, {125, 125, 33}, {126, 126, 34}, {128, 134, 117}};
  for (const auto &r : moved)
    for (int i = r[0]; i <= r[1]; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(r[2] + i - r[0]);
  return t;
}
constexpr std::array<std::int16_t, QD_ICONID_COUNT> std_to_ws = make_std_to_ws();

constexpr std::array<std::int16_t, QD_ICONID_COUNT> make_ws_to_std() {
  std::array<std::int16_t, QD_ICONID_COUNT> t{};
  for (auto &v : t) v = -1;
  for (int i = QD_ICONID_COUNT - 1; i >= 0; --i) {  // the first entry wins
    const int w = std_to_ws[static_cast<std::size_t>(i)];
    if (w >= 0) t[static_cast<std::size_t>(w)] = static_cast<std::int16_t>(i);
  }
  return t;
}
constexpr std::array<std::int16_t, QD_ICONID_COUNT> ws_to_std = make_ws_to_std();

// ---------------------------------------------------------------------------
// The icon section.

constexpr std::uint16_t LINK_NONE = 0xffff;
constexpr std::uint16_t LINK_END = 0xfffe;

// The packets of a section being read. Until the section has been accepted
// they belong to this record, which frees them all when the load fails;
// links are not followed for that, since a half-read or malformed flow may
// hold any of them.
struct SectionLoad {
  int count = 0;
  std::vector<IcoHandle> packets;                  // by 1-based position; 0 = none (yet)
  std::vector<std::array<std::uint16_t, 5>> links; // as stored: prev, next, origin, alt, child
  bool accepted = false;

  ~SectionLoad() {
    if (accepted) return;
    for (IcoHandle h : packets)
      if (h) ICOdlc_packet(h, ICOpacket(h));
  }
  bool is_position(std::uint16_t link) const { return link >= 1 && link <= count; }
};

// A link as the flow keeps it while the section is read: a target not yet
// made is none for now; every link is set again once all icons are read.
IcoHandle provisional(const SectionLoad &ld, std::uint16_t link) {
  if (!ld.is_position(link)) return link;
  IcoHandle h = ld.packets[link];
  return h ? h : ICO_NONE;
}

bool read_expression(IcoHandle icon, int slot, const QdReadContext *ctx, int *error) {
  const int stored = cvReadUINT16();
  if (cvFileInError()) return *error = 22017, false;
  if (stored == 0) return true;  // no expression
  // The stored length counts itself and, in class 3 files, one more word.
  const int extra = ctx->pclass == 3 ? 4 : 2;
  const int block = stored - extra + 2;
  if (stored >= 0x8000 || stored < extra || block > QD_MAX_MATHCODE) return *error = 22017, false;
  if (ctx->pclass == 3) {
    const unsigned second = cvReadUINT16();
    if (second != 0 && !cvFileInError()) {
      std::printf("Variable icon expression: second length word is %u, not 0 (byte order?)\n", second);
      std::fflush(stdout);
    }
  }
  const char *code = cvReadString(block - 2);
  if (cvFileInError()) return *error = 22017, false;
  // The block keeps a NUL after its end, as the expression walker expects.
  const CvHandle mem = MEMpalloc_string(static_cast<std::size_t>(block) + 1);
  if (mem == MEM_FAIL) return *error = 22016, false;
  char *b = reinterpret_cast<char *>(mem);
  b[0] = static_cast<char>(block & 0xff);
  b[1] = static_cast<char>(block >> 8);
  std::memcpy(b + 2, code, static_cast<std::size_t>(block - 2));
  b[block] = '\0';
  ICOpacket(icon)->slot[slot].data = b;
  return true;
}

bool read_icon(SectionLoad &ld, int i, unsigned nslots, const QdReadContext *ctx, int *error) {
  const IcoHandle h = ICOnew_packet(nslots);
  if (h == ICO_NONE) return *error = 22016, false;
  ld.packets[static_cast<std::size_t>(i)] = h;
  IcoPacket *p = ICOpacket(h);

  p->flags = cvReadUINT16();
  const std::uint16_t stored_type = cvReadUINT16();
  const int t = ctx->translate ? ctx->translate(stored_type, ctx->version, ctx->pclass) : stored_type;
  if (t < 0) {
    // Kept, switched off; the reader flag tells later parts who did it.
    p->type = stored_type;
    if (!(p->flags & ICO_F_OFF)) p->rflags |= ICO_RF_OFF;
    p->flags |= ICO_F_OFF;
  } else {
    p->type = static_cast<std::uint16_t>(t);
  }

  int len = 0;
  const char *name = cvReadStringToNUL(&len);
  if (cvFileInError()) return *error = 22017, false;
  if (ctx->keep_names) ICOput_name(h, name);

  auto &raw = ld.links[static_cast<std::size_t>(i)];
  for (auto &l : raw) {
    l = cvReadUINT16();
    // Positions are 1-based; 0 and anything past the last icon lead nowhere.
    if (l != LINK_NONE && l != LINK_END && !ld.is_position(l)) return *error = 22017, false;
  }
  p->prev = provisional(ld, raw[0]);
  p->next = provisional(ld, raw[1]);
  p->origin = provisional(ld, raw[2]);
  p->alt = provisional(ld, raw[3]);
  p->child = provisional(ld, raw[4]);
  p->treepos = cvReadUINT32();
  if (cvFileInError()) return *error = 22017, false;

  for (unsigned s = 0; s < nslots; ++s) {
    IcoSlot &sl = p->slot[s];
    sl.id = cvReadUINT16();
    sl.attr = cvReadUINT16();
    if (p->type == ICO_T_VARIABLE && s == 1) {
      if (!read_expression(h, static_cast<int>(s), ctx, error)) return false;
    } else {
      const char *text = cvReadStringToNUL(&len);
      if (cvFileInError() || len > QD_MAX_SLOT_TEXT) return *error = 22017, false;
      if (len > 0 && !put_dname(h, static_cast<int>(s), text, error)) return *error = 22016, false;
    }
    int port_error = 0;
    qdPortField(h, static_cast<int>(s), ctx, &port_error);
    if (port_error) return *error = port_error, false;
  }
  if (ctx->extra_word) cvReadUINT16();
  if (cvFileInError()) return *error = 22017, false;

  const IcoHandle resized = ResizeIcon(h);
  if (resized != ICO_NONE) ld.packets[static_cast<std::size_t>(i)] = resized;
  return true;
}

// The flow's owner walks it (to run it and to free it) along next links,
// child links and the alternatives of If icons. Each icon must be met once
// on that walk: a cycle would make it endless and a shared icon would be
// freed twice. Icons the walk never meets are unreachable and are dropped
// here, since nobody would ever free them.
bool settle_flow(SectionLoad &ld) {
  std::vector<std::uint8_t> seen(static_cast<std::size_t>(ld.count) + 1, 0);
  std::vector<int> chains{1};
  while (!chains.empty()) {
    int i = chains.back();
    chains.pop_back();
    while (i) {
      if (seen[static_cast<std::size_t>(i)]) return false;
      seen[static_cast<std::size_t>(i)] = 1;
      const auto &l = ld.links[static_cast<std::size_t>(i)];
      if (ld.is_position(l[4])) chains.push_back(l[4]);
      if (ICOpacket(ld.packets[static_cast<std::size_t>(i)])->type == ICO_T_IF && ld.is_position(l[3]))
        chains.push_back(l[3]);
      i = ld.is_position(l[1]) ? l[1] : 0;
    }
  }
  for (int i = 1; i <= ld.count; ++i) {
    IcoHandle &h = ld.packets[static_cast<std::size_t>(i)];
    if (!seen[static_cast<std::size_t>(i)]) {
      ICOdlc_packet(h, ICOpacket(h));
      h = 0;
    }
  }
  auto target = [&ld](std::uint16_t link) -> IcoHandle {
    if (!ld.is_position(link)) return link;
    const IcoHandle h = ld.packets[link];
    return h ? h : ICO_NONE;
  };
  for (int i = 1; i <= ld.count; ++i) {
    const IcoHandle h = ld.packets[static_cast<std::size_t>(i)];
    if (!h) continue;
    IcoPacket *p = ICOpacket(h);
    const auto &l = ld.links[static_cast<std::size_t>(i)];
    p->prev = target(l[0]);
    p->next = target(l[1]);
    p->origin = target(l[2]);
    p->alt = target(l[3]);
    p->child = target(l[4]);
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Buffered reader

int cvInitIn(QdReadFn read, QdCloseFn close) {
  if (!read || !close || qd_in) {
    if (close) close();
    return 0;
  }
  qd_in = new (std::nothrow) QdReadState{};
  if (!qd_in) {
    close();
    return 0;
  }
  qd_in->read = read;
  qd_in->close = close;
  qd_pace = CvEscapePace{};
  return 1;
}

void cvTermIn() {
  if (!qd_in) return;
  qd_in->close();
  delete qd_in;
  qd_in = nullptr;
}

int cvFileInError() { return !qd_in || qd_in->error; }

std::uint32_t cvReadUINT32() {
  const unsigned char *p = qd_take(4);
  if (!p) return 0;
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t cvReadUINT16() {
  const unsigned char *p = qd_take(2);
  return p ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : 0;
}

std::uint8_t cvReadBYTE() {
  const unsigned char *p = qd_take(1);
  return p ? *p : 0;
}

std::uint8_t cvReadBOOL() { return cvReadBYTE(); }

const char *cvReadString(int n) {
  const unsigned char *p = qd_take(n);
  return p ? reinterpret_cast<const char *>(p) : qd_zero;
}

const char *cvReadStringToNUL(int *length) {
  if (length) *length = 0;
  QdReadState *in = qd_in;
  if (!in || in->error) return qd_zero;
  int scanned = 0;  // characters before the read position known not to be NUL
  for (;;) {
    const int avail = in->limit - in->pos;
    const unsigned char *start = in->buffer + in->pos;
    const void *nul = std::memchr(start + scanned, 0, static_cast<std::size_t>(avail - scanned));
    if (nul) {
      const int len = static_cast<int>(static_cast<const unsigned char *>(nul) - start);
      // The text, its NUL and the byte after it, in one piece.
      const unsigned char *p = qd_take(len + 2);
      if (!p) return qd_zero;
      if (length) *length = len;
      return reinterpret_cast<const char *>(p);
    }
    scanned = avail;
    // A text that does not fit the buffer fails here.
    if (!qd_need(in, avail + 1)) return qd_zero;
  }
}

// ---------------------------------------------------------------------------
// CRC

void cvInitCRC() { cvCRC16 = 0; }

void cvByteToCRC(std::uint8_t byte) {
  cvCRC16 = static_cast<std::uint16_t>(crc_table[(cvCRC16 ^ byte) & 0xff] ^ (cvCRC16 >> 8));
}

void cvStringToCRC(const char *text) {
  if (!text) return;
  for (; *text; ++text) cvByteToCRC(static_cast<std::uint8_t>(*text));
}

void cvNumToCRC(std::uint32_t value, int width) {
  if (width != 1 && width != 2 && width != 4) return;
  for (int i = 0; i < width; ++i) cvByteToCRC(static_cast<std::uint8_t>(value >> (8 * i)));
}

// ---------------------------------------------------------------------------
// Header

int qdHeaderVersion(const QdHeader *header) {
  auto digit = [header](int i) { return static_cast<unsigned char>(header->version[i]) - '0'; };
  return 100 * digit(0) + 10 * digit(2) + digit(3);
}

int qdChkHeaderCRC(const QdHeader *header) {
  if (qdHeaderVersion(header) < QD_VERSION_CRC) return 1;
  return header->crc == header_crc(header);
}

void qdSetHeaderCRC(QdHeader *header) {
  if (qdHeaderVersion(header) >= QD_VERSION_CRC) header->crc = header_crc(header);
}

void qdSetHeaderRuntime(QdHeader *header) {
  if (qdHeaderVersion(header) < QD_VERSION_CRC) return;
  header->runonly = QD_RUNONLY_MARK;
  qdSetHeaderCRC(header);
}

int qdIsHeaderRuntime(const QdHeader *header) {
  return qdHeaderVersion(header) >= QD_VERSION_CRC && header->runonly == QD_RUNONLY_MARK;
}

int cvReadQDHeader(QdHeader *header, int *version) {
  std::memset(header, 0, sizeof *header);
  std::memcpy(header->ident, cvReadString(sizeof header->ident), sizeof header->ident);
  std::memcpy(header->version, cvReadString(sizeof header->version), sizeof header->version);
  header->number16 = cvReadUINT32();
  std::memcpy(header->attr, cvReadString(sizeof header->attr), sizeof header->attr);
  std::memcpy(header->platform, cvReadString(sizeof header->platform), sizeof header->platform);
  header->byte26 = cvReadBYTE();
  header->word27 = cvReadUINT16();
  header->long29 = cvReadUINT32();
  header->word33 = cvReadUINT16();
  std::memcpy(header->spare, cvReadString(sizeof header->spare), sizeof header->spare);
  const int v = qdHeaderVersion(header);
  if (version) *version = v;
  if (v >= QD_VERSION_CRC) {
    header->runonly = cvReadUINT16();
    header->crc = cvReadUINT16();
  }
  if (cvFileInError()) return 0;
  return qdChkHeaderCRC(header);
}

void CPUFormat(int *byteOrder, int *second, int *third) {
  if (byteOrder) *byteOrder = std::endian::native == std::endian::big ? CPU_MSB_FIRST : CPU_LSB_FIRST;
  if (second) *second = 1;
  if (third) *third = 2;
}

// ---------------------------------------------------------------------------
// Icon types

int MapIconidSTDToWS(int type) {
  return type >= 0 && type < QD_ICONID_COUNT ? std_to_ws[static_cast<std::size_t>(type)] : -1;
}

int MapIconidWSToSTD(int type) {
  return type >= 0 && type < QD_ICONID_COUNT ? ws_to_std[static_cast<std::size_t>(type)] : -1;
}

int qdTranslateIconType(int type, int version, int pclass) {
  // These four kept their numbers through every version and platform.
  if (type == 31 || type == 55 || type == 96 || type == 112) return type;
  if (pclass == 1 || version >= 401) return MapIconidSTDToWS(type) != -1 ? type : -1;
  return MapIconidWSToSTD(type);
}

// ---------------------------------------------------------------------------
// Loading

int RSTopen_file(const char *path) {
  RSTclose_file();
  if (!path) return 0;
  qd_name = path;
  qd_fd = CVopen_regular(path, O_CLOEXEC);
  return qd_fd >= 0;
}

void RSTclose_file() {
  if (qd_fd >= 0) ::close(qd_fd);
  qd_fd = -1;
}

int cvReadQDdata(const QdReadContext *context, IcoHandle *head, int *error) {
  *head = ICO_NONE;
  *error = 0;
  SectionLoad ld;
  const int n = cvReadUINT16();
  if (cvFileInError() || n == 0) return *error = 22017, 0;
  if (n > QD_MAX_ICONS) return *error = 22016, 0;
  ld.count = n;
  ld.packets.assign(static_cast<std::size_t>(n) + 1, 0);
  ld.links.resize(static_cast<std::size_t>(n) + 1);
  std::vector<std::uint16_t> slots(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) slots[static_cast<std::size_t>(i)] = cvReadUINT16();
  if (cvFileInError()) return *error = 22017, 0;

  // Each packet is made just before its record is read, so that memory
  // grows with the bytes actually present and not with the counts a file
  // claims; links to icons not yet made are set once all are read.
  for (int i = 1; i <= n; ++i)
    if (!read_icon(ld, i, slots[static_cast<std::size_t>(i)], context, error)) return 0;
  if (!settle_flow(ld)) return *error = 22017, 0;
  ld.accepted = true;
  *head = ld.packets[1];
  return 1;
}

IcoHandle RSTrestore_reader(const char *path) {
  if (!path) path = "";
  if (*path) qd_name = path;
  ICOlock_link_pools();
  IcoHandle head = ICO_NONE;
  QdHeader header;
  int version = 0;
  if (!cvReadQDHeader(&header, &version) || !rst_check_header(&header, version)) {
    if (!qd_pace.escaped) rst_report("Error -> At RESTORE QUENDAL, bad format for Quendal file:\n  %s", path);
  } else if (bAccessDenied) {
    rst_report("Error -> At RESTORE QUENDAL, Insufficient Access Rights\n  %s", path);
  } else if (!(runMath.buffer = static_cast<char *>(std::malloc(RUNMATH_SIZE)))) {
    CVbeep(0, "Insufficient Memory For Variable Icon Data");
  } else {
    const QdReadContext context = {qdTranslateIconType, version, qdPlatformClass, 0, 1};
    int error = 0;
    if (cvReadQDdata(&context, &head, &error)) {
      // An impossible handle in the head's branch origin marks the whole
      // application as run-only.
      if (bRunOnly) ICOpacket(head)->origin = 2;
    } else if (qd_pace.escaped) {
      // The user ended the run while the flow was read: nothing to tell.
    } else if (error == 22016 || error == 22017) {
      CVbeep(error, path);
    } else {
      CVbeep(0, "Unexpected Error From cvReadQDData");
    }
  }
  std::free(runMath.buffer);
  runMath.buffer = nullptr;
  cvTermIn();
  ICOrelease_link_pools();
  return head;
}

IcoHandle RSTrestore(const char *name, int kind) {
  // The resolved path lives in a shared buffer that later calls overwrite.
  char path[SEARCH_PATH_SIZE];
  const char *resolved = CVMadd_path(kind, name);
  std::snprintf(path, sizeof path, "%s", resolved ? resolved : "");
  if (!RSTopen_file(path) || !cvInitIn(rst_read, RSTclose_file)) {
    RSTclose_file();
    CVbeep(22009, path);
    return ICO_NONE;
  }
  return RSTrestore_reader(path);
}

int RSTread_header(const char *path, QdHeader *header, int *version) {
  if (!RSTopen_file(path) || !cvInitIn(rst_read, RSTclose_file)) {
    RSTclose_file();
    return 0;
  }
  int v = 0;
  const int ok = cvReadQDHeader(header, &v) && rst_check_header(header, v);
  if (version) *version = v;
  cvTermIn();
  return ok;
}
