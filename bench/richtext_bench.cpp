// Benchmark: packing and unpacking the save block of a 60,000-character
// rich text (300 paragraphs, a font, a colour and a background change every
// 40 characters, alternating alignments and spacings) on a control with
// stand-in fonts and colour cells, so only the control's own work is timed.
//   richtext_bench [runs]
// Each figure is the median of the runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/richtext.h"

namespace {

using clock_type = std::chrono::steady_clock;

XFontStruct stand_in{};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms_since(clock_type::time_point t) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - t).count();
}

void fill(WyseEdit *ed) {
  std::string text;
  for (int p = 0; p < 300; ++p) text += std::string(199, static_cast<char>('a' + p % 26)) + '\r';
  WyseUnBundleTxtBlk(ed, text.c_str(), text.size(), WYSE_UNPACK_REPLACE);
  const char *fonts[] = {"FAM:Helvetica;PNT:12", "FAM:Times;PNT:14", "FAM:Courier;PNT:10"};
  XColor c{};
  for (unsigned at = 0, i = 0; at + 40 <= text.size(); at += 40, ++i) {
    InsertAttribute(ed, at, at + 40, 1, WyseLoadFont(nullptr, &ed->fonts, fonts[i % 3]));
    c.red = static_cast<unsigned short>(i * 997);
    InsertAttribute(ed, at, at + 40, 2, WyseLoadColor(nullptr, &ed->colors, c, 1, 0));
    InsertAttribute(ed, at + 10, at + 20, 3, WyseLoadColor(nullptr, &ed->colors, c, 1, 1));
  }
  for (unsigned p = 0; p < 300; ++p) {
    InsertAttribute(ed, p * 200, p * 200 + 200, 7, p % 3);
    InsertAttribute(ed, p * 200, p * 200 + 200, 8, 10 + 5 * (p % 3));
  }
}

}  // namespace

int main(int argc, char **argv) {
  int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  wyse_host.load_font = [](Display *, const char *) { return &stand_in; };
  wyse_host.perm_color = [](Display *, XColor *c) {
    c->pixel = c->red;
    return 1;
  };
  wyse_host.message = [](int id) { std::fprintf(stderr, "message %d\n", id); };
  WyseEdit *ed = WyseNewEdit(nullptr);
  fill(ed);
  std::vector<double> pack, unpack;
  unsigned size = 0;
  for (int r = 0; r < runs; ++r) {
    unsigned char *block = nullptr;
    auto t = clock_type::now();
    if (!WyseBundleSaveBlk(ed, WYSE_PACK_ALL, &block, &size)) return 1;
    pack.push_back(ms_since(t));
    WyseEdit *back = WyseNewEdit(nullptr);
    t = clock_type::now();
    if (!WyseUnBundleSaveBlk(back, block, size, WYSE_UNPACK_REPLACE)) return 1;
    unpack.push_back(ms_since(t));
    WyseFreeEdit(back);
    std::free(block);
  }
  std::printf("save block of %u characters, %d runs, %u bytes: pack %.3f ms, unpack %.3f ms (median of %d)\n",
              ed->text.used, WyseRunCount(ed), size, median(pack), median(unpack), runs);
  WyseFreeEdit(ed);
  return 0;
}
