// Fuzz target of smart text and input masks, without an X server: the
// input is read as a smart-text file (palette block, page header, block
// headers, text lines and format statements) whose page "Demo" is laid out
// line by line with stand-in fonts and colours; its first line is also
// built as an input-mask picture in every masked style, and the rest typed
// into it. Built with FUZZ_REPLAY it replays the files it is given.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/text/smtkit.h"
#include "text/colorlib.h"
#include "text/inputmask.h"
#include "text/smarttext.h"
#include "text/smtlayout.h"

namespace {

// Every line of a block laid out at its inner width, both ways.
void lay_out(SmartTextBlock *b) {
  SmartTextLine line;
  for (int i = 0; EditMgr_GetOneLinesInfo(i, b, &line, b->inner_width); i = line.last + 1) {
  }
  if (b->length > 0) EditMgr_GetPrevLineInfo(b->length - 1, b, &line, b->inner_width);
}

// A plain text with a caret: what the mask formatter asks of a control.
long control(WyseEdit *ed, unsigned msg, unsigned w, long l) {
  std::string t = ed->text.data ? ed->text.data : "";
  if (msg == WYSE_SET_TEXT) t.assign(reinterpret_cast<const char *>(l), w);
  if (msg == WYSE_CHAR) {
    if (ed->caret < t.size()) t[ed->caret] = static_cast<char>(w);
    else t += static_cast<char>(w);
    ++ed->caret;
  }
  if (msg == WYSE_SET_CARET) ed->caret = static_cast<unsigned short>(std::min<std::size_t>(l & 0xffff, t.size()));
  if (msg == WYSE_GET_SELECTION) std::snprintf(reinterpret_cast<char *>(l), w, "%s", t.c_str());
  std::free(ed->text.data);
  ed->text.data = strdup(t.c_str());
  ed->text.used = static_cast<unsigned>(t.size());
  return 1;
}

void masks(const std::string &picture, const std::string &typed) {
  WyseMessageProc = control;
  for (int style : {SMOTX_PICTURE, SMOTX_CURRENCY, SMOTX_FIXED, SMOTX_FINANCIAL, SMOTX_NUMERIC}) {
    WyseEdit ed{};
    ed.fmt.behaviour = 0xC5C01000u;
    ed.fmt.input_style = static_cast<unsigned short>(style);
    ed.fmt.decimals = static_cast<unsigned short>(typed.size() % 4);
    ed.sel_start = ed.sel_end = 0xFFFF;
    ed.currency = '$', ed.decimal = '.', ed.thousands = ',', ed.false_char = 'F', ed.true_char = 'T';
    if (style == SMOTX_PICTURE) SmoTx_SetInputMask(&ed, picture.c_str(), 1);
    if (style == SMOTX_PICTURE || style == SMOTX_NUMERIC) SmoTx_SetInputFormat(&ed, style, 1);
    else SmoTx_ResetInputMask(&ed);
    for (char c : typed) {
      if (c == '\x7f') SmoTx_FormatKey(&ed, SMOTX_KEY_BACKSPACE);
      else if (c == '\x01') control(&ed, WYSE_SET_CARET, 0, 0);
      else SmoTx_FormatChar(&ed, static_cast<unsigned char>(c), nullptr);
    }
    SmoTx_ResetInputMask(&ed);
    SmoTx_ClearMask(&ed);
    std::free(ed.text.data);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char *>(data), size);
  smtkit::install();
  smt_host.translate = nullptr;
  colorlib_ops = &smtkit::stand_in_colors;
  smt_page_hooks.expose = lay_out;
  ColorLibSetup(nullptr);
  // Read from memory: a file per input would make the run crawl.
  if (std::FILE *f = size ? fmemopen(bytes.data(), size, "r") : nullptr) {
    ReadAsciiPaletteFile(nullptr, 0, f);
    int right = 0, bottom = 0;
    CoordBufferCnt = 0;
    RUNSMT_DisplayPage(f, "Demo", &right, &bottom);
    std::fclose(f);
  }
  std::free(RUNsmart_text_getcoords());
  ColorLibFreeCustomColors(nullptr, 0);

  std::size_t nl = bytes.find('\n');
  std::string first = bytes.substr(0, std::min<std::size_t>(nl, 300));
  first.resize(std::strlen(first.c_str()));
  masks(first, nl == std::string::npos ? "" : bytes.substr(nl + 1, 200));
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
