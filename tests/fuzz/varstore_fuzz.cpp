// Fuzz target of the variable store and its name indexes: the input is a
// program of operations on the store (make, look up, look up from a node in
// the middle of the list, unlink and free, free an array's elements, link a
// node in by hand), and every answer is checked against a plain model of
// the lists. Names come from three families that share their first 8 and
// 16 characters, in either case. A disagreement aborts. Built with
// FUZZ_REPLAY it replays the files it is given.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "core/var.h"

namespace {

struct Input {
  const std::uint8_t *at, *end;
  bool more() const { return at < end; }
  unsigned byte() { return at < end ? *at++ : 0u; }
};

std::string upper(std::string s) {
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A word of one of the families, in the case the input chooses.
std::string word(Input &in) {
  const unsigned kind = in.byte(), number = in.byte() % 64;
  static const char *const prefixes[] = {"N", "LESSON_", "LESSON_SCORE_X_"};
  std::string w = prefixes[kind % 3] + std::to_string(number);
  if (kind & 0x80) {
    for (char &c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return w;
}

// What the store should hold: the variables and each array's elements, by
// name folded to upper case, with their nodes.
struct Model {
  std::map<std::string, VarHandle> vars;
  std::map<std::string, std::map<std::string, VarHandle>> arrays;   // by array name
};

void check(bool ok) {
  if (!ok) std::abort();
}

VarHandle ins(std::string name) {
  name.append(2, '\0');
  return VARins_var(&VAR_TABLE, name.data());
}

// Unlinks a variable (one without elements) or an element and frees it.
void unlink_and_free(VarHandle *link, VarHandle node, bool elements) {
  while (VarNode *n = VARget_vlink(*link)) {
    if (*link == node) {
      *link = elements ? n->elements : n->next;
      VARdlc_vnode(node);
      return;
    }
    link = elements ? &n->elements : &n->next;
  }
  check(false);
}

// The list as the model says it must be: names in order, and each found.
void agree(const Model &m) {
  auto it = m.vars.begin();
  for (VarHandle h = VAR_TABLE; VarNode *v = VARget_vlink(h); h = v->next, ++it) {
    check(it != m.vars.end() && it->first == upper(v->name) && it->second == h);
    auto array = m.arrays.find(it->first);
    auto el = array == m.arrays.end() ? decltype(array->second.begin()){} : array->second.begin();
    for (VarHandle e = v->elements; VarNode *n = VARget_vlink(e); e = n->elements, ++el)
      check(array != m.arrays.end() && el != array->second.end() && el->first == upper(n->name) && el->second == e);
    check(array == m.arrays.end() || el == array->second.end());
  }
  check(it == m.vars.end());
}

// The n-th entry of a map (n taken modulo its size).
template <class M> typename M::const_iterator nth(const M &m, unsigned n) {
  auto it = m.begin();
  std::advance(it, static_cast<long>(n % m.size()));
  return it;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  Input in{data, data + size};
  Model m;
  static const char *const arrays[] = {"@ARR", "@LESSON_SCORE_ARR"};
  for (int step = 0; step < 4000 && in.more(); ++step) {
    const unsigned op = in.byte() % 9;
    if (op == 0 || op == 1) {   // a variable made, or looked up
      const std::string name = '@' + word(in), key = upper(name);
      const auto known = m.vars.find(key);
      if (op == 0) {
        const VarHandle h = ins(name);
        check(h != VAR_NONE && (known == m.vars.end() || known->second == h));
        m.vars[key] = h;
      } else {
        check(VARlocate_variable(VAR_TABLE, name.c_str()) == (known == m.vars.end() ? VAR_NONE : known->second));
      }
    } else if (op == 2 || op == 3) {   // an element made, or looked up
      const char *array = arrays[in.byte() % 2];
      const std::string sub = word(in), name = std::string(array) + "[" + sub + "]";
      if (op == 2) {
        auto &elements = m.arrays[upper(array)];
        const auto known = elements.find(upper(sub));
        const VarHandle h = ins(name);
        check(h != VAR_NONE && (known == elements.end() || known->second == h));
        elements[upper(sub)] = h;
        m.vars[upper(array)] = VARlocate_variable(VAR_TABLE, array);
      } else {
        const auto a = m.arrays.find(upper(array));
        VarHandle expected = VAR_NONE;
        if (a != m.arrays.end()) {
          const auto known = a->second.find(upper(sub));
          if (known != a->second.end()) expected = known->second;
        }
        check(VARlocate_variable(VAR_TABLE, name.c_str()) == expected);
      }
    } else if (op == 4 && !m.vars.empty()) {   // a variable unlinked and freed
      const auto it = nth(m.vars, in.byte());
      if (m.arrays.count(it->first)) continue;
      unlink_and_free(&VAR_TABLE, it->second, false);
      m.vars.erase(it);
    } else if (op == 5) {   // an element unlinked and freed
      auto array = m.arrays.find(upper(arrays[in.byte() % 2]));
      if (array == m.arrays.end() || array->second.empty()) continue;
      const auto it = nth(array->second, in.byte());
      unlink_and_free(&VARget_vlink(m.vars.at(array->first))->elements, it->second, true);
      array->second.erase(it);
    } else if (op == 6 && !m.vars.empty()) {   // a lookup from a node in the middle
      const auto from = nth(m.vars, in.byte());
      const std::string name = '@' + word(in), key = upper(name);
      const auto known = m.vars.find(key);
      const bool seen = known != m.vars.end() && known->first >= from->first;
      check(VARlocate_variable(from->second, name.c_str()) == (seen ? known->second : VAR_NONE));
    } else if (op == 7) {   // an array's elements freed
      const char *array = arrays[in.byte() % 2];
      const auto it = m.arrays.find(upper(array));
      if (it == m.arrays.end()) continue;
      it->second.clear();
      m.vars[upper(array)] = VARdlc_array(array);   // made when it was not there
    } else if (op == 8) {   // a node made outside and linked in by hand where it sorts
      const std::string name = '@' + word(in), key = upper(name);
      if (m.vars.count(key)) continue;
      const VarHandle h = VARnew_vnode();
      check(h != VAR_NONE);
      std::strcpy(VARget_vlink(h)->name, name.c_str());
      VarHandle *link = &VAR_TABLE;
      while (VarNode *n = VARget_vlink(*link)) {
        if (upper(n->name) > key) break;
        link = &n->next;
      }
      VARget_vlink(h)->next = *link;
      *link = h;
      m.vars[key] = h;
    }
  }
  agree(m);
  VARdlc_vall(VAR_TABLE);
  VAR_TABLE = VAR_NONE;
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
