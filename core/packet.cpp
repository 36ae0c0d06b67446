// Icon packets: creation, names, traversal and freeing of a flow.
#include "core/packet.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <new>

#include "core/mem.h"
#include "core/report.h"

// The handle is the block's address, which is how ICOpacket gets back to the record. The block
// arrives uncleared, so every field is set here. MEMpalloc_packet refuses more than 8186 slots (8
// * 8186 + 42 = 65530), so nslots cannot overflow.
IcoHandle ICOnew_packet(unsigned n) {
  // The header and the n slots share one block, as a packet always has.
  CvHandle block = MEMpalloc_packet(n);
  if (block == MEM_FAIL) {
    CVbeep(0, "Unable to allocate ICON packet, Out of Memory");
    return ICO_NONE;
  }
  auto *p = reinterpret_cast<IcoPacket *>(block);
  p->flags = ICO_F_NEW;
  p->rflags = 0;
  p->type = 0;
  p->name = nullptr;
  p->prev = p->next = p->origin = ICO_NONE2;
  p->alt = p->child = ICO_NONE;
  p->treepos = 0;
  p->nslots = static_cast<std::uint16_t>(n);
  p->slot = reinterpret_cast<IcoSlot *>(p + 1);
  // The null data pointers matter: ICOdlc_packet and CONcput_data free whatever non-null pointer
  // they find in a slot.
  for (unsigned i = 0; i < n; ++i) p->slot[i] = IcoSlot{0, 0, nullptr};
  return block;
}

// The old name is freed before the text is read, so text must not point into the icon's own name.
// Null or empty text leaves the icon unnamed, and so does a failed allocation.
void ICOput_name(IcoHandle icon, const char *text) {
  IcoPacket *p = ICOpacket(icon);
  if (p->name) {
    MEMpfree_string(reinterpret_cast<CvHandle>(p->name));
    p->name = nullptr;
  }
  if (!text || !*text) return;
  std::size_t len = std::strlen(text);
  CvHandle copy = MEMpalloc_string(len + 1);
  if (copy == MEM_FAIL) {
    CVbeep(22016, nullptr);
    return;
  }
  std::memcpy(reinterpret_cast<char *>(copy), text, len + 1);
  p->name = reinterpret_cast<char *>(copy);
}

// Both "none" values count as no icon, since new packets start with ICO_NONE2 in some links and
// ICO_NONE in others.
int ICOisact(IcoHandle h) { return (h == ICO_NONE || h == ICO_NONE2) ? 0 : 1; }

// Visits an icon, then its contents, then for an If icon its alternatives, then the next icon: A
// with child B and next C gives A, B, C. A visitor answering 0 ends the whole walk, through all
// levels, with 0. Recursion grows with nesting, not with the length of a next chain.
int ICOtraverse_links(IcoHandle h, IcoVisitor visitor) {
  while (ICOisact(h)) {
    IcoPacket *p = ICOpacket(h);
    // The visitor may free the packet: everything needed later is read first.
    IcoHandle next = p->next, alt = p->alt, child = p->child;
    std::uint16_t type = p->type;
    if (!visitor(h, p)) return 0;
    if (ICOisact(child) && !ICOtraverse_links(child, visitor)) return 0;
    if (type == ICO_T_IF && ICOisact(alt) && !ICOtraverse_links(alt, visitor)) return 0;
    h = next;
  }
  return 1;
}

// Has the visitor's form so that ICOdlc_all can pass it to the traversal. It does not unlink the
// packet: neighbours still hold its handle. The texts go first because the slots that point to
// them lie in the packet's own block.
int ICOdlc_packet(IcoHandle h, IcoPacket *p) {
  (void)h;
  if (p->name) MEMpfree_string(reinterpret_cast<CvHandle>(p->name));
  for (unsigned i = 0; i < p->nslots; ++i)
    if (p->slot[i].data) MEMpfree_string(reinterpret_cast<CvHandle>(p->slot[i].data));
  MEMpfree_packet(reinterpret_cast<CvHandle>(p));
  return 1;
}

// Frees h, everything after it and everything below it. Callers must drop any handle into that
// flow. The result is 0 in every case.
int ICOdlc_all(IcoHandle h) {
  if (ICOisact(h)) ICOtraverse_links(h, ICOdlc_packet);
  return 0;
}

int ICOunmark(IcoHandle, IcoPacket *p) {
  p->flags &= static_cast<std::uint16_t>(~ICO_F_MARK);
  return 1;
}

int ICOcln_list(IcoHandle h) { return ICOtraverse_links(h, ICOunmark); }

int ICOlock_link_pools() { return 0; }
int ICOrelease_link_pools() { return 0; }

void cvt_lower_case(char *text) {
  if (!text) return;
  // The cast is needed because tolower is undefined for negative values, which a signed char gives
  // for bytes above 127.
  for (; *text; ++text) *text = static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
}

// ---------------------------------------------------------------------------
// Editor layout of the flowchart: columns and rows of each icon. The
// presentation program keeps it for the editor's sake and never calls it.

namespace {

// Column 3, row 2 packs to 0x00020003. Each part keeps only its low 16 bits.
std::uint32_t pack(unsigned column, unsigned row) {
  return (column & 0xffff) | ((row & 0xffff) << 16);
}
unsigned col_of(std::uint32_t v) { return v & 0xffff; }
unsigned row_of(std::uint32_t v) { return v >> 16; }

void place(IcoPacket *p, unsigned column, unsigned row) { p->treepos = pack(column, row); }

// Declared ahead because layout_contents and layout_chain call each other.
std::uint32_t layout_chain(IcoHandle h, unsigned column, unsigned row);

// Lays out the contents of an icon (and the alternatives of an If icon
// without contents); returns the largest column and row used.
std::uint32_t layout_contents(IcoPacket *p, unsigned column, unsigned row) {
  // Starting from the icon's own cell makes an icon without contents report just that cell.
  unsigned maxc = column, maxr = row;
  auto take = [&](std::uint32_t v) {
    if (col_of(v) > maxc) maxc = col_of(v);
    if (row_of(v) > maxr) maxr = row_of(v);
  };
  if (ICOisact(p->child)) {
    IcoPacket *first = ICOpacket(p->child);
    // The flag on the first child keeps the whole contents out of the layout, and the icon then
    // takes one cell.
    if (!(first->flags & ICO_F_NOLAYOUT)) {
      if (first->type == ICO_T_IF) {
        unsigned c = column + 1;
        // Alternatives stand side by side in the same row: for an icon in column 2 they start in
        // columns 3, 4, 5 and so on.
        for (IcoHandle a = p->child; ICOisact(a); a = ICOpacket(a)->alt, ++c)
          take(IENassign_right(c, row, a, p->child));
      } else {
        take(layout_chain(p->child, column + 1, row));
      }
    }
  } else if (p->type == ICO_T_IF && ICOisact(p->alt)) {
    unsigned c = column + 1;
    for (IcoHandle a = p->alt; ICOisact(a); a = ICOpacket(a)->alt, ++c)
      take(IENassign_right(c, row, a, p->alt));
  }
  return pack(maxc, maxr);
}

// Stacks a next chain in one column. Each icon goes below the lowest row used by the contents of
// the one before: if an icon in row 0 has contents down to row 2, the next lands in row 3.
std::uint32_t layout_chain(IcoHandle h, unsigned column, unsigned row) {
  unsigned maxc = column, maxr = row;
  for (; ICOisact(h); h = ICOpacket(h)->next) {
    IcoPacket *p = ICOpacket(h);
    place(p, column, row);
    std::uint32_t used = layout_contents(p, column, row);
    if (col_of(used) > maxc) maxc = col_of(used);
    if (row_of(used) > maxr) maxr = row_of(used);
    row = row_of(used) + 1;
    if (row - 1 > maxr) maxr = row - 1;
  }
  return pack(maxc, maxr);
}

}  // namespace

std::uint32_t IENassign_print_coords(IcoHandle h, unsigned column, unsigned row) {
  return layout_chain(h, column, row);
}

// Like layout_chain, but also lays out the alternatives of If icons one column to the right. The
// icon named by stop is the exception: its alternatives are left to the caller's loop over alt.
std::uint32_t IENassign_right(unsigned column, unsigned row, IcoHandle h, IcoHandle stop) {
  unsigned maxc = column, maxr = row;
  for (; ICOisact(h); h = ICOpacket(h)->next) {
    IcoPacket *p = ICOpacket(h);
    place(p, column, row);
    // An If icon without contents must not reach layout_contents, which would lay out its
    // alternatives a first time; the branch below takes care of them.
    std::uint32_t used = ICOisact(p->child) ? layout_contents(p, column, row) : pack(column, row);
    if (col_of(used) > maxc) maxc = col_of(used);
    if (row_of(used) > maxr) maxr = row_of(used);
    if (h != stop && p->type == ICO_T_IF && ICOisact(p->alt)) {
      std::uint32_t a = IENassign_right(column + 1, row, p->alt, p->alt);
      if (col_of(a) > maxc) maxc = col_of(a);
      if (row_of(a) > maxr) maxr = row_of(a);
    }
    // maxr includes the alternatives, so the next icon also clears those.
    row = maxr + 1;
  }
  return pack(maxc, maxr);
}

void IENassign_icon_coords(IcoHandle h, unsigned column, unsigned row) {
  if (ICOisact(h)) place(ICOpacket(h), column, row);
}

// ---------------------------------------------------------------------------
// Search by name and listing (editor services, not called by the run time).

extern IcoHandle head_ptr;

// An IcoVisitor has no argument for search data, so the search keeps its state in these globals,
// and only one search can run at a time.
char search_by_name[64];
int search_name_count = 0;
int num_found = 0;
int next_hits = 0;
IcoHandle matched_icon_addr = ICO_NONE;

// Compares the first n characters without regard to case. A count of 0 or less takes the length of
// the wanted name, a prefix match: "me" finds "Menu". A count beyond that length also compares the
// terminator and so asks for the whole name.
static int find_icon_in_course(IcoHandle h, IcoPacket *p) {
  char name[64] = "";
  if (p->name) std::snprintf(name, sizeof name, "%s", p->name);
  int n = search_name_count;
  if (n <= 0) n = static_cast<int>(std::strlen(search_by_name));
  if (n >= static_cast<int>(sizeof name)) n = sizeof name - 1;
  if (strncasecmp(name, search_by_name, static_cast<std::size_t>(n)) == 0) {
    // next_hits is the number of matches to pass over: 0 takes the first match, 2 the third.
    // Answering 0 stops the traversal there.
    if (num_found == next_hits) {
      matched_icon_addr = h;
      return 0;
    }
    ++num_found;
  }
  return 1;
}

// Answers ICO_NONE when the flow has no more than hits matches. An empty name with a count of 0
// matches every icon.
IcoHandle find_icon_by_name(const char *name, int count, int hits) {
  std::snprintf(search_by_name, sizeof search_by_name, "%s", name ? name : "");
  search_name_count = count;
  next_hits = hits;
  num_found = 0;
  matched_icon_addr = ICO_NONE;
  ICOtraverse_links(head_ptr, find_icon_in_course);
  return matched_icon_addr;
}

static int prt_icon_in_course(IcoHandle, IcoPacket *p) {
  std::printf("\nCourse icon : %s", p->name ? p->name : "");
  return 1;
}

// Lists in traversal order, so the contents of an icon follow it directly.
void display_course(IcoHandle head) {
  std::printf("\n");
  ICOtraverse_links(head, prt_icon_in_course);
  std::printf("\n");
}
