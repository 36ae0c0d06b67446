// Pages of objects, the page table and page files.
//
// A page is a named list of objects: entry 0 is the page background (class
// 0), the others follow in stacking order, lowest first. At run time only
// row 0 of the table is used: the reader puts one page into it, whose object
// array is the current run window's object list.
#pragma once
#include <X11/Intrinsic.h>

#include <cstddef>
#include <cstdint>

#include "smo/smoobj.h"

constexpr int SMO_MAX_PAGES = 500;
constexpr int SMO_PAGE_NAME_SIZE = 128;   // 127 characters and the NUL
// A class has at most this many properties: the readers' scratch tables
// hold one value per property.
constexpr int SMO_SCRATCH_VALUES = 200;
// Container file and segment types of page files.
constexpr std::uint16_t SMO_FILE_TYPE = 1;
constexpr std::uint16_t SMO_PAGE_SEGMENT = 6;

struct SmoPage {
  char name[SMO_PAGE_NAME_SIZE];
  SmoObject **objects;
  int count;
};

extern SmoPage SMOpag[SMO_MAX_PAGES];
extern int SMOtotalPags;
extern char SMOcurrPage[SMO_PAGE_NAME_SIZE];

// ---- The page table
void SMOsaveCurrentPage();
void SMORefreshPage(int row);
void SMOsetPage(int row);
// Editor: a new empty page with a fresh background. 0 (after a report) for
// a name in use (letter case ignored), longer than 127 characters, or a
// full table.
int SMOCreateNewPage(Display *display, const char *name);
void SMODeletePage(int row);
// Copies a page into an empty target row and shows it: 1, or 0 (message 4
// when memory runs out; the pages stay as they were).
int SMOCopyPage(int source, int target);
// The allocator of a copy's object array (tests make it fail); null
// restores malloc.
void SMOsetPageAllocator(void *(*alloc)(std::size_t));
void SMOClearPage(int free_data);
// Moves the static graphics and texts ahead of the other objects (entries
// 1 on); true when anything moved.
bool SMOReorderStatics(SmoObject **objects, int count);

// The value of a menu item's link to its menu (tag 4180): a new cell that
// holds the menu's address.
char *SMOMenuLinkCell(SmoObject *menu);

// ---- Page files (current format)
// Position of the property with the 16-bit tag in the object's class; -1.
int SMOLocateInx(const SmoObject *obj, int tag);
// Turns a filled temporary object into a live entry of the current list;
// returns the row being filled.
int SMOSaveObject(SmoObject *temp, SmoPropValue *scratch, Widget widget, Display *display);
// Reads the property count and records of an object or a menu item from a
// page segment (file at the count); 0 when the records cannot be read.
struct CvFile;
int SMOReadProps(CvFile *file, SmoObject *obj);
// Reads `count` object records of a page segment (the file just past the
// page header) into the current list: their x and y moved by x, y, the
// run-window index set; 0 when a record cannot be read.
int SMOReadPageObjects(CvFile *file, int count, Widget widget, Display *display, int x, int y, int window);
// Forgets which pages were read into which run window (the reader does not
// append a page's objects to a window that holds them already).
void SMOForgetReadPages(int window);

// ---- Writing (the product's writer) and the editor's readers
// Writes every page of the table to directory + file name: through a
// temporary file in the target's directory, synced and renamed over the
// target, so that a failure leaves the target as it was. 1 or 0.
int SMOWriteFile(const char *directory, const char *file_name);
int SMOReadFile(const char *path);
int SMOImportPages(const char *path, const char *const *names);
char **SMOget_pages_in_file(const char *path, int *count);
char **SMOfree_page_list(char **list, int *count);
// Writes one object record (with its menu items, which stand before it at
// list position `at`) at the file's position; 0 on failure.
int SMOWriteObject(CvFile *file, SmoObject **objects, int at);
// Deletes every page of the table with its objects.
void SMODeleteAll();

// Reports that the page file at `path` holds no page named `page`.
void SMOreportMissingPage(const char *page, const char *path);

// Whether the readers keep the system's error line of a damaged page file
// to themselves (off: printed on standard error). A program that reads
// thousands of damaged files on purpose turns it on.
void SMOsetReadErrorsQuiet(bool quiet);
void SMOreadErrorLine();

// ---- Page files of the 5.0 format
bool SMOFileIs50(const char *path);
int SMOReadFileRun50(Widget widget, Display *display, const char *path, const char *page, int x, int y, int window);
int SMOReadFile50(const char *path);
char **SMOget_pages_in_file50(const char *path, int *count);

// Shows row `row` of the page table under the widget (the page display).
void SMODisplayPage(Widget widget, int row);

// What the page operations reach of the page editor's frame, installed by
// the editor at start-up: the status line's page name, the page controls'
// sensitivity and the page area (unselecting and the grid go through
// smo/edithooks.h). Without them (the presentation program) a page shown
// only becomes the current list.
struct SmoPageEditor {
  void (*show_status)(const char *page);
  void (*reset_page_controls)();
  Widget (*page_area)();
};
void SMOsetPageEditor(const SmoPageEditor *hooks);
