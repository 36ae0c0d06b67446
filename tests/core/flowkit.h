// Test helpers for the flow, If, Variable and variable-file icons: icons
// made in memory, expressions compiled with the engine, variables, and the
// reports the run time prints when no dialog is up.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/mem.h"
#include "core/packet.h"
#include "core/restore.h"
#include "core/var.h"
#include "icons/shr_expr.h"
#include "lib/msgfile.h"
#include "tests/support/testkit.h"

namespace flowkit {

constexpr std::uint16_t FREE = 0x3fff;
constexpr std::uint16_t VAR = 0xbfff;   // a variable reference (bit 15) of free text

struct SlotDef {
  std::uint16_t id = FREE;
  std::string text;
  bool expr = false;    // text holds a compiled block
};
inline SlotDef text(const std::string &t) { return {FREE, t, false}; }
inline SlotDef var(const std::string &name) { return {VAR, name, false}; }
inline SlotDef word(std::uint16_t id) { return {id, "", false}; }
inline SlotDef none() { return {FREE, "", false}; }

// The compiled block of an expression (its length word first).
inline std::string compile(const std::string &expression) {
  static std::vector<char> buffer(RUNMATH_SIZE);
  runMath.buffer = buffer.data();
  std::string t = expression;
  int rc = SHR_e4parse(t.data());
  std::string block;
  if (rc == 0 && runMath.length > 0) block.assign(buffer.data() + runMath.start, static_cast<std::size_t>(runMath.length));
  runMath.buffer = nullptr;
  EXPECT_EQ(rc, 0) << expression;
  return block;
}
inline SlotDef expr(const std::string &expression) { return {FREE, compile(expression), true}; }

// Icons made for one test and freed with it.
class Icons {
 public:
  ~Icons() {
    for (IcoHandle h : made_) ICOdlc_packet(h, ICOpacket(h));
  }
  IcoPacket *make(std::uint16_t type, std::initializer_list<SlotDef> slots) {
    return make(type, std::vector<SlotDef>(slots));
  }
  IcoPacket *make(std::uint16_t type, const std::vector<SlotDef> &slots) {
    IcoHandle h = ICOnew_packet(static_cast<unsigned>(slots.size()));
    made_.push_back(h);
    IcoPacket *p = ICOpacket(h);
    p->type = type;
    p->next = p->prev = p->origin = ICO_NONE;
    int k = 0;
    for (const SlotDef &s : slots) {
      IcoSlot &slot = p->slot[k++];
      slot.id = s.id;
      if (s.text.empty()) continue;
      // Blocks keep a NUL after their end, as the loader leaves them.
      CvHandle b = MEMpalloc_string(s.text.size() + 1);
      std::memcpy(reinterpret_cast<char *>(b), s.text.data(), s.text.size());
      reinterpret_cast<char *>(b)[s.text.size()] = '\0';
      slot.data = reinterpret_cast<char *>(b);
    }
    return p;
  }

 private:
  std::vector<IcoHandle> made_;
};

inline VarHandle variable(const std::string &name) {
  std::string n = name;
  n.append(2, '\0');
  return VARins_var(&VAR_TABLE, n.data());
}
inline void set(const std::string &name, const std::string &value) { VARput_vvalue(variable(name), value.c_str()); }
// The value, or "(missing)" for a variable that does not exist.
inline std::string get(const std::string &name) {
  VarHandle h = VARis_sys_var(name.c_str());
  if (!h) h = VARlocate_variable(VAR_TABLE, name.c_str());
  if (h == VAR_NONE) return "(missing)";
  return VARget_vvalue(h);
}
inline void clear_variables() {
  VARdlc_vall(VAR_TABLE);
  VAR_TABLE = VAR_NONE;
}

inline void load_messages() {
  std::string slb = testkit::env("RUNSHOW_RUNTIME_DIR") + "/system/cv_strings.slb";
  load_msg_file(slb.c_str());
}

// What a call prints: the run time's reports without a dialog.
template <class F> std::string reports(F fn) {
  testing::internal::CaptureStdout();
  fn();
  return testing::internal::GetCapturedStdout();
}

}  // namespace flowkit
