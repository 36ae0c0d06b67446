// A libFuzzer mutator for inputs that are container files (page files,
// rich-text files). The container's checksum covers its header and its
// catalog, and the catalog holds every segment's offset and length: almost
// any mutation of libFuzzer's own breaks one of them, and the reader then
// stops at the container instead of reaching what the segments hold. This
// mutator takes the file apart, lets libFuzzer mutate the bytes of one
// segment (or its name, type or version, or the set of segments, or the
// header's fields) and puts the file together again with offsets, lengths,
// catalog and checksum that add up. Now and then it mutates the raw bytes
// and mends only the checksum, so that the container's own framing is
// still fuzzed. What it makes is a real file: a find replays as it stands.
//
// A target includes this header and defines its custom mutator with
// CVMUTATE_MUTATOR(prefix), where `prefix` is the number of bytes of its
// input that come before the file.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "lib/cvfile.h"

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t *data, std::size_t size, std::size_t max_size);

namespace cvmutate {

struct Segment {
  std::uint16_t mask = 1, type = 6, version = 1;
  std::string name, data;
};

struct Container {
  std::uint16_t attributes = 0, type = 1, status = 1;
  std::uint32_t stamp = 0, hash = 0;
  std::uint16_t reserved = 0;
  std::vector<Segment> segments;
};

inline std::uint16_t get16(const std::uint8_t *p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t get32(const std::uint8_t *p) {
  return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
         static_cast<std::uint32_t>(p[3]) << 24;
}
inline void put16(std::string &s, std::uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}
inline void put32(std::string &s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
inline void set32(std::uint8_t *p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Where the checksum and the password hash lie in the security segment.
constexpr std::size_t HASH_AT = CV_FILE_HEADER_SIZE + CV_SEGMENT_HEADER_SIZE;
constexpr std::size_t CHECKSUM_AT = HASH_AT + 4;

// The checksum the library computes: bytes 0 to 33 and the whole catalog
// as its header gives it. False when the catalog is not in the file.
inline bool checksum(const std::uint8_t *d, std::size_t n, std::uint32_t *sum) {
  if (n < CHECKSUM_AT + 4) return false;
  const std::uint32_t at = get32(d + 16);
  if (at > n || n - at < CV_CATALOG_HEADER_SIZE) return false;
  const std::uint32_t length = get32(d + at + 4);
  if (length > n - at) return false;
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < CHECKSUM_AT; ++i) total += d[i];
  for (std::size_t i = 0; i < length; ++i) total += d[at + i];
  *sum = total;
  return true;
}

inline void fix_checksum(std::uint8_t *d, std::size_t n) {
  std::uint32_t sum = 0;
  if (checksum(d, n, &sum)) set32(d + CHECKSUM_AT, sum);
}

// Takes a container apart by its catalog; false when it is not one.
inline bool parse(const std::uint8_t *d, std::size_t n, Container &c) {
  if (n < CV_FIRST_SEGMENT + CV_CATALOG_HEADER_SIZE || std::memcmp(d, "BRVF", 4) != 0) return false;
  c.attributes = get16(d + 4);
  c.type = get16(d + 8);
  c.status = get16(d + 10);
  c.stamp = get32(d + 12);
  c.hash = get32(d + HASH_AT);
  const std::uint32_t at = get32(d + 16);
  if (at < CV_FIRST_SEGMENT || at > n - CV_CATALOG_HEADER_SIZE) return false;
  c.reserved = get16(d + at + 8);
  const std::size_t count = get16(d + at + 10);
  if (count > CV_MAX_ENTRIES || (n - at - CV_CATALOG_HEADER_SIZE) / CV_CATALOG_ENTRY_SIZE < count) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t *e = d + at + CV_CATALOG_HEADER_SIZE + i * CV_CATALOG_ENTRY_SIZE;
    const std::uint32_t offset = get32(e + 8);
    if (offset > at || at - offset < CV_SEGMENT_HEADER_SIZE) return false;
    const std::uint8_t *h = d + offset;
    const std::uint32_t length = std::min<std::uint32_t>(get32(h + 4), at - offset);
    const std::uint16_t name_length = get16(h + 8);
    if (length < CV_SEGMENT_HEADER_SIZE + static_cast<std::uint32_t>(name_length)) return false;
    Segment s;
    s.mask = get16(e);
    s.type = get16(h);
    s.version = get16(h + 2);
    if (name_length) s.name.assign(reinterpret_cast<const char *>(h + CV_SEGMENT_HEADER_SIZE), name_length - 1);
    s.name = s.name.c_str();   // a name ends at its first NUL
    s.data.assign(reinterpret_cast<const char *>(h + CV_SEGMENT_HEADER_SIZE + name_length),
                  length - CV_SEGMENT_HEADER_SIZE - name_length);
    c.segments.push_back(std::move(s));
  }
  return true;
}

// Puts a container together: header, security segment, the segments in
// order, the catalog, the checksum.
inline std::string build(const Container &c) {
  std::string out = "BRVF";
  put16(out, c.attributes);
  put16(out, 1);
  put16(out, c.type);
  put16(out, c.status);
  put32(out, c.stamp);
  put32(out, 0);   // the catalog's offset, known at the end
  put16(out, CV_SEGMENT_SECURITY);
  put16(out, 1);
  put32(out, CV_SECURITY_SIZE);
  put16(out, 0);
  put32(out, c.hash);
  put32(out, 0);   // the checksum
  std::string catalog;
  for (const Segment &s : c.segments) {
    const std::size_t start = out.size();
    const std::uint16_t name_length = s.name.empty() ? 0 : static_cast<std::uint16_t>(s.name.size() + 1);
    put16(out, s.type);
    put16(out, s.version);
    put32(out, static_cast<std::uint32_t>(CV_SEGMENT_HEADER_SIZE + name_length + s.data.size()));
    put16(out, name_length);
    if (name_length) out.append(s.name.c_str(), s.name.size() + 1);
    out += s.data;
    put16(catalog, s.mask);
    put16(catalog, s.type);
    put32(catalog, cvSegmentHashName(s.name.c_str()));
    put32(catalog, static_cast<std::uint32_t>(start));
    put32(catalog, static_cast<std::uint32_t>(out.size() - start));
  }
  const std::uint32_t at = static_cast<std::uint32_t>(out.size());
  put16(out, 1);
  put16(out, 1);
  put32(out, static_cast<std::uint32_t>(CV_CATALOG_HEADER_SIZE + catalog.size()));
  put16(out, c.reserved);
  put16(out, static_cast<std::uint16_t>(c.segments.size()));
  out += catalog;
  auto *bytes = reinterpret_cast<std::uint8_t *>(out.data());
  set32(bytes + 16, at);
  fix_checksum(bytes, out.size());
  return out;
}

// libFuzzer's mutation of a text in place, within `room` bytes.
inline void mutate_text(std::string &s, std::size_t room) {
  const std::size_t size = s.size();
  s.resize(std::max(room, std::max<std::size_t>(size, 1)));
  const std::size_t n = LLVMFuzzerMutate(reinterpret_cast<std::uint8_t *>(s.data()), size, s.size());
  s.resize(n);
}

// The raw bytes mutated, and the checksum made right for them.
inline std::size_t mutate_raw(std::uint8_t *data, std::size_t size, std::size_t max_size, std::size_t prefix) {
  const std::size_t n = LLVMFuzzerMutate(data, size, max_size);
  if (n > prefix) fix_checksum(data + prefix, n - prefix);
  return n;
}

inline std::size_t mutate(std::uint8_t *data, std::size_t size, std::size_t max_size, unsigned seed,
                          std::size_t prefix) {
  std::minstd_rand rng(seed);
  Container c;
  const unsigned choice = rng() % 16;
  if (size < prefix || choice >= 14 || !parse(data + prefix, size - prefix, c))
    return mutate_raw(data, size, max_size, prefix);
  if (prefix && choice == 13) {
    // A byte of those before the file (what the target makes of them).
    data[rng() % prefix] = static_cast<std::uint8_t>(rng());
    return size;
  }
  const std::size_t room = max_size > size ? max_size - size : 0;
  // Page segments are what the readers behind the container read.
  std::vector<std::size_t> pages;
  for (std::size_t i = 0; i < c.segments.size(); ++i)
    if (c.segments[i].type == 6) pages.push_back(i);
  auto pick = [&]() -> Segment * {
    if (c.segments.empty()) return nullptr;
    if (!pages.empty() && rng() % 4 != 0) return &c.segments[pages[rng() % pages.size()]];
    return &c.segments[rng() % c.segments.size()];
  };
  Segment *s = pick();
  if (choice < 9 && s) {
    mutate_text(s->data, s->data.size() + room);
  } else if (choice == 9 && s) {
    mutate_text(s->name, s->name.size() + std::min<std::size_t>(room, 200));
  } else if (choice == 10 && s) {
    if (rng() % 2)
      s->type = rng() % 3 ? 6 : static_cast<std::uint16_t>(rng() % 9);
    else
      s->version = static_cast<std::uint16_t>(rng());
    if (rng() % 4 == 0) s->mask = static_cast<std::uint16_t>(rng());
  } else if (choice == 11 && s) {
    // A segment more (a copy, under its name or another), one fewer, or
    // two swapped.
    const std::size_t i = static_cast<std::size_t>(s - c.segments.data());
    const unsigned how = rng() % 3;
    if (how == 0 && s->data.size() + s->name.size() + 30 <= room) {
      Segment copy = *s;
      if (rng() % 2) copy.name += static_cast<char>('a' + rng() % 26);
      c.segments.insert(c.segments.begin() + static_cast<long>(rng() % (c.segments.size() + 1)), copy);
    } else if (how == 1) {
      c.segments.erase(c.segments.begin() + static_cast<long>(i));
    } else {
      std::swap(c.segments[i], c.segments[rng() % c.segments.size()]);
    }
  } else {
    // The header's fields: protection, file type, status.
    switch (rng() % 3) {
      case 0: c.attributes ^= static_cast<std::uint16_t>(1u << (rng() % 16)); break;
      case 1: c.type = static_cast<std::uint16_t>(rng() % 4 ? rng() % 3 : rng()); break;
      default: c.status ^= static_cast<std::uint16_t>(1u << (rng() % 8)); break;
    }
    if (rng() % 4 == 0) c.hash = rng() % 2 ? 0 : static_cast<std::uint32_t>(rng());
  }
  const std::string out = build(c);
  if (out.size() > max_size - prefix) return mutate_raw(data, size, max_size, prefix);
  std::memcpy(data + prefix, out.data(), out.size());
  return prefix + out.size();
}

}  // namespace cvmutate

#if !defined(FUZZ_REPLAY) && !defined(FUZZ_FINDS)
#define CVMUTATE_MUTATOR(prefix)                                                                                 \
  extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t *data, std::size_t size, std::size_t max_size,   \
                                                 unsigned int seed) {                                          \
    return cvmutate::mutate(data, size, max_size, seed, prefix);                                               \
  }
#else
#define CVMUTATE_MUTATOR(prefix)
#endif
