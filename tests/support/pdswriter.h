// A writer of Huffman-compressed PDS images, from the format's description
// alone (the tests' fixtures and the fuzz seeds): variable-length records,
// labels pointing at the objects by record number, an ENCODING_HISTOGRAM of
// the 511 first differences and one record per line (the first sample,
// then the codes of the differences, most significant bit first; a set bit
// goes to the left child).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace pdswriter {

// Entry i counts the difference (previous sample minus this one) i - 255.
constexpr int ITEMS = 511;

inline std::vector<std::uint32_t> histogram(const std::vector<unsigned char> &px, int w, int h) {
  std::vector<std::uint32_t> hist(ITEMS, 0);
  for (int y = 0; y < h; y++)
    for (int x = 1; x < w; x++) {
      int prev = px[static_cast<size_t>(y) * w + x - 1], cur = px[static_cast<size_t>(y) * w + x];
      hist[static_cast<size_t>(prev - cur + 255)]++;
    }
  return hist;
}

// The code of every entry ("" for an entry that does not occur), from the
// tree the format's encoder builds: entries kept in an array sorted by
// count, equal counts by entry; the first two joined (the first as the
// right child), the joint put back where the array stays sorted, ahead of
// equal counts.
inline std::vector<std::string> codes(const std::vector<std::uint32_t> &hist) {
  struct Node {
    int left, right, item;
  };
  std::vector<Node> nodes;
  std::vector<std::uint64_t> count;
  std::vector<int> node;
  for (int i = 0; i < ITEMS; i++)
    if (hist[static_cast<size_t>(i)]) {
      nodes.push_back({-1, -1, i});
      count.push_back(hist[static_cast<size_t>(i)]);
      node.push_back(static_cast<int>(nodes.size()) - 1);
    }
  // Insertion sort, stable.
  for (size_t i = 1; i < count.size(); i++)
    for (size_t j = i; j > 0 && count[j - 1] > count[j]; j--) {
      std::swap(count[j - 1], count[j]);
      std::swap(node[j - 1], node[j]);
    }
  std::vector<std::string> code(ITEMS);
  if (count.empty()) return code;
  size_t first = 0;
  while (count.size() - first > 1) {
    nodes.push_back({node[first + 1], node[first], -1});
    count[first + 1] += count[first];
    node[first + 1] = static_cast<int>(nodes.size()) - 1;
    first++;
    for (size_t j = first; j + 1 < count.size() && count[j] > count[j + 1]; j++) {
      std::swap(count[j], count[j + 1]);
      std::swap(node[j], node[j + 1]);
    }
  }
  // A tree of one leaf: one bit stands for it.
  if (nodes[static_cast<size_t>(node[first])].item >= 0) {
    code[static_cast<size_t>(nodes[static_cast<size_t>(node[first])].item)] = '1';
    return code;
  }
  std::vector<std::pair<int, std::string>> todo = {{node[first], ""}};
  while (!todo.empty()) {
    auto [n, prefix] = todo.back();
    todo.pop_back();
    const Node &nd = nodes[static_cast<size_t>(n)];
    if (nd.item >= 0) {
      code[static_cast<size_t>(nd.item)] = prefix;
      continue;
    }
    todo.push_back({nd.left, prefix + "1"});
    todo.push_back({nd.right, prefix + "0"});
  }
  return code;
}

// One line's record: its first sample, then the codes, packed.
inline std::string line(const unsigned char *px, int w, const std::vector<std::string> &code) {
  std::string out(1, static_cast<char>(px[0]));
  std::string bits;
  for (int x = 1; x < w; x++) bits += code[static_cast<size_t>(px[x - 1] - px[x] + 255)];
  for (size_t i = 0; i < bits.size(); i += 8) {
    int b = 0;
    for (size_t k = 0; k < 8; k++) b = b << 1 | (i + k < bits.size() && bits[i + k] == '1');
    out += static_cast<char>(b);
  }
  return out;
}

// A variable-length record: a 16-bit length, least significant byte first,
// the bytes, a pad byte after an odd length.
inline std::string record(const std::string &bytes) {
  std::string r = {static_cast<char>(bytes.size() & 255), static_cast<char>(bytes.size() >> 8)};
  r += bytes;
  if (bytes.size() & 1) r += '\0';
  return r;
}

struct Options {
  // The first record: "NJPL1I00PDS..." or "CCSD3ZF...".
  std::string sfdu = "NJPL1I00PDS1 = SFDU_LABEL";
  int recordBytes = 836;  // the histogram is cut into records of this size
  std::vector<std::string> extraLabels;
};

// The whole file.
inline std::string file(const std::vector<unsigned char> &px, int w, int h, const Options &o = {}) {
  std::vector<std::uint32_t> hist = histogram(px, w, h);
  std::string histBytes;
  for (std::uint32_t v : hist)
    for (int k = 0; k < 4; k++) histBytes += static_cast<char>((v >> (8 * k)) & 255);
  std::vector<std::string> histRecords;
  for (size_t i = 0; i < histBytes.size(); i += static_cast<size_t>(o.recordBytes))
    histRecords.push_back(histBytes.substr(i, static_cast<size_t>(o.recordBytes)));

  std::vector<std::string> labels = {"RECORD_TYPE = VARIABLE_LENGTH",
                                     "RECORD_BYTES = " + std::to_string(o.recordBytes),
                                     "FILE_RECORDS = ",  // filled below
                                     "LABEL_RECORDS = ",
                                     "^ENCODING_HISTOGRAM = ",
                                     "^IMAGE = "};
  labels.insert(labels.end(), o.extraLabels.begin(), o.extraLabels.end());
  for (const char *l : {"OBJECT = ENCODING_HISTOGRAM", " ITEMS = 511", " ITEM_TYPE = VAX_INTEGER",
                        " ITEM_BITS = 32", "END_OBJECT", "OBJECT = IMAGE"})
    labels.push_back(l);
  labels.push_back(" LINES = " + std::to_string(h));
  labels.push_back(" LINE_SAMPLES = " + std::to_string(w));
  for (const char *l : {" SAMPLE_TYPE = UNSIGNED_INTEGER", " SAMPLE_BITS = 8",
                        " ENCODING_TYPE = HUFFMAN_FIRST_DIFFERENCE", "END_OBJECT", "END"})
    labels.push_back(l);
  size_t labelRecords = 1 + labels.size();
  size_t histAt = labelRecords + 1, imageAt = histAt + histRecords.size();
  labels[2] += std::to_string(imageAt - 1 + static_cast<size_t>(h));
  labels[3] += std::to_string(labelRecords);
  labels[4] += std::to_string(histAt);
  labels[5] += std::to_string(imageAt);

  std::string f = record(o.sfdu);
  for (const std::string &l : labels) f += record(l);
  for (const std::string &r : histRecords) f += record(r);
  std::vector<std::string> code = codes(hist);
  for (int y = 0; y < h; y++) f += record(line(&px[static_cast<size_t>(y) * w], w, code));
  return f;
}

}  // namespace pdswriter
