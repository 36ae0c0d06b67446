// Flows made in a test as QD files and run as courses in the test's own
// process (under the run-window harness): slots of each kind, icons linked
// by their 1-based positions.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "core/walk.h"
#include "tests/core/flowkit.h"
#include "tests/icons/rwharness.h"
#include "tests/support/qdwriter.h"
#include "tests/support/testkit.h"
#include "tests/support/xtimers.h"

namespace {

constexpr std::uint16_t T_VARIABLE = 69;

inline qdw::Slot T(const std::string &text) {
  qdw::Slot s;
  s.data = text;
  return s;
}
inline qdw::Slot W(std::uint16_t id) {
  qdw::Slot s;
  s.id = id;
  return s;
}
// A variable reference: the slot's value is the variable's.
inline qdw::Slot R(const std::string &name) {
  qdw::Slot s;
  s.id = 0xbfff;
  s.data = name;
  return s;
}
// A compiled expression as the QD file stores it (the writer adds the
// length word).
inline qdw::Slot X(const std::string &expression) {
  qdw::Slot s;
  s.expr = true;
  const std::string block = flowkit::compile(expression);
  if (block.size() > 2) s.data = block.substr(2);   // an empty text: no expression
  return s;
}

// A flow as QD icons, linked by their 1-based positions.
struct Flow {
  qdw::File file;
  int add(std::uint16_t type, std::vector<qdw::Slot> slots, std::uint16_t next = qdw::NONE) {
    qdw::Icon ic;
    ic.type = type;
    ic.name = "icon" + std::to_string(file.icons.size() + 1);
    ic.slots = std::move(slots);
    ic.next = next;
    file.icons.push_back(ic);
    return static_cast<int>(file.icons.size());
  }
  int variable(const std::string &target, const std::string &expression, std::uint16_t next = qdw::NONE) {
    return add(T_VARIABLE, {T(target), X(expression)}, next);
  }
  qdw::Icon &operator[](int i) { return file.icons[static_cast<std::size_t>(i - 1)]; }
  std::string write(const std::string &name) const {
    std::string path = rwh::tmp().file(name);
    testkit::write_file(path, qdw::write(file));
    return path;
  }
};

inline double run_course(const Flow &flow, const std::string &name = "flow.qd") {
  std::string path = flow.write(name);
  rwh::reports().clear();
  xtimers::forget();
  auto t = std::chrono::steady_clock::now();
  XXR_LoadRunCourse(path.c_str());
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}


}  // namespace
