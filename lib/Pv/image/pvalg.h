// The viewer's image algorithms and their shared frame (pvalg.cpp,
// pvalg2.cpp). Kernels read the 24-bit source (w x h) and write the
// destination, only inside the rectangle (rx, ry, rw, rh). The values an
// algorithm needs are asked by its caller (the viewer's menu) and passed in.
#pragma once
#include <functional>

#include "lib/Pv/image/pvconv.h"

// One run of an algorithm on the picture: the kernel gets the 24-bit source
// and destination (pWIDE x pHIGH, the destination a copy of the source) and
// the target, the selection or else the whole picture. The first run after
// a new picture keeps the undo copy; the result is installed.
using PvAlgKernel = std::function<void(byte *src, byte *dst, int rx, int ry, int rw, int rh)>;
void PValgRun(const PvAlgKernel &kernel);
// Drops the undo copy (a new picture).
void PValgForget();
int start24bitAlg(byte **src, byte **dst);
void finish24bitAlg(byte *src, byte *dst);
void saveOrigPic();
void AlgUndoAll();
// Whether an undo copy is held.
int PVhaveUndo();
// A parameter text's number: digits after optional blanks; 0 when there are
// none, INT_MAX for a number too large for an int (out of every range).
int PValgNumber(const char *text);

void blurConvolv(const byte *src, int w, int h, byte *dst, int rx, int ry, int rw, int rh, int n);
void doSharpConvov(const byte *src, int w, int h, byte *dst, int rx, int ry, int rw, int rh, int f);
void edgeConvolv(const byte *src, int w, int h, byte *dst, int rx, int ry, int rw, int rh);
void doAngleConvolv(const byte *src, int w, int h, byte *dst, int rx, int ry, int rw, int rh);
void doOilPaint(const byte *src, int w, int h, byte *dst, int rx, int ry, int rw, int rh, int n);
void doMedianFilter(const byte *src, int w, int h, byte *dst, int rx, int ry, int rw, int rh, int n);

void blend(byte *dst, int w, int h, const byte *src, int rx, int ry, int rw, int rh);
void rotate(const byte *src, int w, int h, byte *dst, int rx, int ry, int rw, int rh, double angle, int clear);
void pixelize(const byte *src, int w, int h, byte *dst, int rx, int ry, int rw, int rh, int bw, int bh);
void spread(byte *dst, int w, int h, int rx, int ry, int rw, int rh, int xf, int yf);
// The typed parameters: 1 with the values, 0 for a text the algorithm
// refuses. Spread's one-number form gives xf = -distance.
int PVparsePixelize(const char *text, int *bw, int *bh);
int PVparseSpread(const char *text, int *xf, int *yf);
// Seed of spread's random numbers; 0 seeds from the time.
extern long pvSpreadSeed;
