// The variable store's side of the library's variable access: the
// operations of the table in lib/cvu.h, and their installation.
#pragma once
#include "lib/cvu.h"

void transbuf_setup();   // installs the table below with cvuInit

// The table's slots 0 to 9.
int VARTranslateExp(const char *text, int length, char *dest, int size);
char *VARTranslateBufExp(const char *text, int length);
int VARSetExp(const char *name, const char *value);
const char *VARGetAddrExp(const char *name);
void VARSetSystemExp(int number, const char *value);
const char *VARGetArrayAddrExp(const char *name, int index);
int VARGetArrayCountExp(const char *name);
char *VARGetArrayNamesExp(const char *name);
void VARGetAllNamesExp(CvuEnumProc callback);
void VARDeleteArrayExp(const char *name);
