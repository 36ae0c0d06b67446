// The page targets' inputs and mutator. An input that is a page
// description (the text of the test page writer, as kept in seeds/page/)
// stands for the file it describes: the target reads that file, and the
// mutator turns the description into it, so that a run started on the
// descriptions reads page files from the first. Any other input is read as
// it is and mutated as a container (cvmutate.h) or, for the reader of 5.0
// files, as it stands.
//
// A target defines its custom mutator with PAGEMUTATE_MUTATOR(container),
// `container` false for the 5.0 reader.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/fuzz/cvmutate.h"
#include "tests/support/pagewriter.h"

namespace pagemutate {

// The file a description describes; empty when the input is none.
inline std::string described(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  if (text.compare(first, 1, "#") != 0 && text.compare(first, 5, "page ") != 0 && text.compare(first, 4, "old ") != 0)
    return "";
  std::string bytes, error;
  if (!pagewriter::from_description(text, bytes, error)) return "";
  return bytes;
}

// What the target reads: the file a description describes, or the bytes
// as they are.
inline std::string as_file(const std::uint8_t *data, std::size_t size) {
  std::string bytes = described(data, size);
  return bytes.empty() ? std::string(reinterpret_cast<const char *>(data), size) : bytes;
}

inline std::size_t mutate(std::uint8_t *data, std::size_t size, std::size_t max_size, unsigned seed, bool container) {
  const std::string bytes = described(data, size);
  if (!bytes.empty() && bytes.size() <= max_size) {
    std::memcpy(data, bytes.data(), bytes.size());
    return bytes.size();
  }
  return container ? cvmutate::mutate(data, size, max_size, seed, 0) : LLVMFuzzerMutate(data, size, max_size);
}

}  // namespace pagemutate

#if !defined(FUZZ_REPLAY) && !defined(FUZZ_FINDS)
#define PAGEMUTATE_MUTATOR(container)                                                                            \
  extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t *data, std::size_t size, std::size_t max_size,   \
                                                 unsigned int seed) {                                          \
    return pagemutate::mutate(data, size, max_size, seed, container);                                          \
  }
#else
#define PAGEMUTATE_MUTATOR(container)
#endif
