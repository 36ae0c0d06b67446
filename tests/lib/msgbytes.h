// Writes numbered message files byte by byte for the message tests.
#pragma once
#include <string>
#include <vector>

namespace msgbytes {

struct Record {
  unsigned number, severity;
  std::string label, text;
};

inline void put16(std::string &out, unsigned v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

// One record: number, severity, label length, text length (16-bit
// little-endian words), then the label and the text without terminators.
inline std::string record(const Record &r) {
  std::string out;
  put16(out, r.number);
  put16(out, r.severity);
  put16(out, static_cast<unsigned>(r.label.size()));
  put16(out, static_cast<unsigned>(r.text.size()));
  return out + r.label + r.text;
}

inline std::string file(const std::vector<Record> &records) {
  std::string out;
  for (const Record &r : records) out += record(r);
  return out;
}

// The six severity letters and the report dialog's own messages.
inline std::vector<Record> letters() {
  return {{60008, 0, "SEVI", "Information"}, {60005, 0, "SEVW", "Warning"},
          {60007, 0, "SEVE", "Error"},       {60009, 0, "SEVF", "Fatal"},
          {60010, 0, "SEVX", "Xtreme"},      {60006, 0, "SEVS", "Success"},
          {60012, 0, "OKLBL", "Understood"}, {60071, 2, "NODIALOG", "No %s dialog."}};
}

}  // namespace msgbytes
