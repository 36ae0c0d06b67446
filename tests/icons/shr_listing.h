// Test-only listing of `MathCode`, both ways: `shr_asm` encodes a listing
// into the bytes of a block (its own encoder, independent of the compiler,
// so compiled bytes can be checked against it byte for byte), and
// `shr_list` decodes a block into the listing.
//
// Listing: nodes in code order, separated by blanks:
//   + - * / ^ .AND. .OR. .NOT. >= <= > < = <> $ &   operators
//   .T. .F.                                          logical constants
//   2.5  -1  1e+40                                   numbers (shortest form)
//   'text' or "text"                                 opcode 6 texts
//   @NAME                                            variable reference
//   ABS/1                                            function with its count
//   F:C,10,0,1                                       field: type, width, decimals, offset
//   #05                                              any raw byte
#pragma once
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "icons/shr_expr.h"

namespace shrtest {

struct Named {
  const char *text;
  int op;
};
inline constexpr Named operators[] = {
    {"+", 17},    {"-", 18},     {"*", 19},      {"/", 20}, {"^", 21}, {".AND.", 22},
    {".OR.", 23}, {".NOT.", 24}, {">=", 25},     {"<=", 26}, {">", 27}, {"<", 28},
    {"=", 29},    {"<>", 30},    {"$", 31},      {"&", 32},
};
inline constexpr Named functions[] = {
    {"SQRT", 64},   {"ABS", 65},    {"INT", 66},    {"ROUND", 67},   {"SIN", 68},
    {"COS", 69},    {"TAN", 70},    {"LOG", 71},    {"LOG10", 72},   {"STRING", 96},
    {"FORMAT", 97}, {"UPPER", 98},  {"LOWER", 99},  {"EXTRACT", 100}, {"LEN", 101},
};

inline void put_double(std::string &out, double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int k = 0; k < 8; ++k) out.push_back(static_cast<char>(bits >> (8 * k)));
}

// The body of a block (no length word).
inline std::string shr_asm_body(const std::string &listing) {
  std::string out;
  std::size_t i = 0;
  while (i < listing.size()) {
    if (listing[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t j;
    if (listing[i] == '\'' || listing[i] == '"') {
      j = listing.find(listing[i], i + 1);
      if (j == std::string::npos) throw std::runtime_error("open quote in listing");
      std::string text = listing.substr(i + 1, j - i - 1);
      out.push_back(6);
      out.push_back(static_cast<char>(text.size() & 0xff));
      out.push_back(static_cast<char>(text.size() >> 8));
      out += text;
      i = j + 1;
      continue;
    }
    j = listing.find(' ', i);
    if (j == std::string::npos) j = listing.size();
    std::string tok = listing.substr(i, j - i);
    i = j;
    bool done = false;
    for (const Named &n : operators)
      if (tok == n.text) out.push_back(static_cast<char>(n.op)), done = true;
    if (done) continue;
    if (tok == ".T." || tok == ".F.") {
      out.push_back(tok == ".T." ? 1 : 2);
    } else if (tok[0] == '@') {
      out.push_back(static_cast<char>(144));
      out.push_back(static_cast<char>(tok.size() + 1));
      out += tok;
      out.push_back(0);
    } else if (tok[0] == '#') {
      out.push_back(static_cast<char>(std::stoi(tok.substr(1), nullptr, 16)));
    } else if (tok.rfind("F:", 0) == 0) {
      char type;
      int width, decimals, offset;
      if (std::sscanf(tok.c_str(), "F:%c,%d,%d,%d", &type, &width, &decimals, &offset) != 4)
        throw std::runtime_error("bad field " + tok);
      out.push_back(static_cast<char>(145));
      out.push_back(type);
      out.push_back(static_cast<char>(width));
      out.push_back(static_cast<char>(decimals));
      out.push_back(static_cast<char>(offset & 0xff));
      out.push_back(static_cast<char>(offset >> 8));
    } else if (std::size_t slash = tok.find('/'); slash != std::string::npos && slash > 0) {
      std::string name = tok.substr(0, slash);
      int op = -1;
      for (const Named &f : functions)
        if (name == f.text) op = f.op;
      if (op < 0) throw std::runtime_error("bad function " + tok);
      out.push_back(static_cast<char>(op));
      out.push_back(static_cast<char>(std::stoi(tok.substr(slash + 1))));
    } else {
      double v = 0;
      auto r = std::from_chars(tok.data(), tok.data() + tok.size(), v);
      if (r.ec != std::errc() || r.ptr != tok.data() + tok.size())
        throw std::runtime_error("bad token " + tok);
      out.push_back(4);
      put_double(out, v);
    }
  }
  return out;
}

// A whole block: the length word (itself included) and the body.
inline std::string shr_asm(const std::string &listing) {
  std::string body = shr_asm_body(listing);
  std::size_t n = body.size() + 2;
  return std::string{static_cast<char>(n & 0xff), static_cast<char>(n >> 8)} + body;
}

inline std::string shr_hex(const std::string &bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

// The block at `block` as a byte string (its length word says how long).
inline std::string shr_block(const unsigned char *block) {
  int n = block[0] | block[1] << 8;
  return std::string(reinterpret_cast<const char *>(block), static_cast<std::size_t>(n));
}

// Decodes a block; stops with "?" at a node that runs past the block.
inline std::string shr_list(const std::string &block) {
  std::string out;
  std::size_t n = block.size(), i = 2;
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(block[k]); };
  auto add = [&](const std::string &s) { out += (out.empty() ? "" : " ") + s; };
  while (i < n) {
    int op = at(i);
    const char *name = nullptr;
    for (const Named &o : operators)
      if (o.op == op) name = o.text;
    if (name) {
      add(name);
      ++i;
    } else if (op == 1 || op == 2) {
      add(op == 1 ? ".T." : ".F.");
      ++i;
    } else if (op == 4 && i + 9 <= n) {
      double v;
      std::memcpy(&v, block.data() + i + 1, 8);
      char b[32];
      auto r = std::to_chars(b, b + sizeof b, v);
      add(std::string(b, r.ptr));
      i += 9;
    } else if (op == 6 && i + 3 <= n && i + 3 + (at(i + 1) | at(i + 2) << 8) <= n) {
      std::size_t len = at(i + 1) | at(i + 2) << 8;
      std::string text = block.substr(i + 3, len);
      char q = text.find('\'') == std::string::npos ? '\'' : '"';
      add(q + text + q);
      i += 3 + len;
    } else if (op == 144 && i + 2 <= n && i + 2 + at(i + 1) <= n) {
      add(std::string(block.c_str() + i + 2));
      i += 2 + at(i + 1);
    } else if (op == 145 && i + 6 <= n) {
      char b[40];
      std::snprintf(b, sizeof b, "F:%c,%d,%d,%d", at(i + 1), at(i + 2), at(i + 3),
                    at(i + 4) | at(i + 5) << 8);
      add(b);
      i += 6;
    } else {
      const char *fn = nullptr;
      for (const Named &f : functions)
        if (f.op == op) fn = f.text;
      if (fn && i + 2 <= n) {
        add(std::string(fn) + "/" + std::to_string(at(i + 1)));
        i += 2;
      } else {
        add("?");
        break;
      }
    }
  }
  return out;
}

}  // namespace shrtest
