/*
 * Runs other flow files by name, either with the caller's variables or, for subroutines, with a
 * variable tree of their own. Both kinds go through one load, run and unload routine, each with
 * its own table of names and flows. Entering a subroutine pushes VAR_TABLE on a stack and starts
 * an empty tree; the assignment icon then copies arguments out of the saved tree. Leaving pops
 * that tree, copies results into it and frees the inner one, so every push needs its pop.
 */
#include "core/subr.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "core/param.h"
#include "core/report.h"
#include "core/restore.h"
#include "core/search.h"
#include "core/var.h"
#include "core/walk.h"
#include "lib/pathfile.h"

namespace {

// Sub-applications.
char *qd_filename[QD_TABLE_SIZE];
// Row i belongs to qd_filename[i]; rows 0 to quendal_index - 1 are in use, without gaps.
IcoHandle mem_ptr[QD_TABLE_SIZE];
int quendal_index = 0;
// Subroutines.
char *subr_filename[QD_TABLE_SIZE];
IcoHandle subr_ptr[QD_TABLE_SIZE];
int subroutine_index = 0;
// The callers' variable trees while their subroutines run.
VarHandle var_save[VAR_STACK_SIZE];
// Number of open scopes: var_save[var_stack_index - 1] is the tree of the innermost subroutine's
// caller.
int var_stack_index = 0;

constexpr int FILE_NOT_FOUND = 22009;

// Also raises META_STOP, which the plain CVbeep reports here do not.
IcoHandle stop(const char *text) {
  CVbeep(0, text);
  meta_v |= META_STOP;
  return ICO_NONE;
}

void free_table(int *count, IcoHandle *flows, char **names) {
  for (int i = 0; i < *count; ++i) {
    if (ICOisact(flows[i])) ICOdlc_all(flows[i]);
    std::free(names[i]);
    flows[i] = ICO_NONE;
    names[i] = nullptr;
  }
  *count = 0;
}

// A name as the variable store takes it (it normalises in place).
VarHandle variable(VarHandle *root, const std::string &name) {
  std::vector<char> buf(name.begin(), name.end());
  // Two spare bytes: one for an "@" that normalising may put in front, one for the terminator.
  buf.resize(buf.size() + 2, '\0');
  return VARins_var(root, buf.data());
}

std::string item(const char *&p) {
  const char *start = p;
  while (*p && *p != ' ' && *p != ',') ++p;
  return std::string(start, static_cast<std::size_t>(p - start));
}

// Drops what item() left unread: from "a b,c" it returns a, and the b is skipped here to reach c.
void past_comma(const char *&p) {
  while (*p && *p != ',') ++p;
  if (*p == ',') ++p;
}

void skip_blanks(const char *&p) {
  while (*p == ' ') ++p;
}

// Copies every element of an array of `source` into the target array of the
// current tree, which is emptied first.
void copy_array(const VarNode *from, const std::string &target) {
  VARdlc_array(target.c_str());
  std::string base = target.substr(0, target.find('['));
  // Elements are chained through their own elements field, so el->elements is the next subscript,
  // not a nested array.
  for (VarHandle e = from->elements; VarNode *el = VARget_vlink(e); e = el->elements) {
    VarHandle h = variable(&VAR_TABLE, base + "[" + el->name + "]");
    if (h != VAR_NONE) VARput_vvalue(h, el->value ? el->value : "");
  }
}

// Assigns the source list's values, read in the tree `source`, to the
// variables the target list names in the current tree.
bool assign_lists(VarHandle *source, const char *sources, const char *targets) {
  const char *s = sources ? sources : "";
  const char *t = targets ? targets : "";
  for (;;) {
    skip_blanks(s);
    skip_blanks(t);
    // Succeeds only when both lists end together. Surplus targets fail without a report, surplus
    // sources reach the report below, and pairs already assigned stay assigned.
    if (!*s) return !*t;
    if (*t != '@') {
      CVbeep(0, "ERROR : (SUBR) Variable not found.");
      return false;
    }
    std::string from = item(s);
    const char *t_at = t;
    std::string to = item(t_at);
    bool assigned = true;
    // An empty item counts as a literal: "5,,7" into "@X,@Y,@Z" leaves @Y without a value.
    if (from.empty() || from[0] != '@') {
      VarHandle h = variable(&VAR_TABLE, to);
      if (h != VAR_NONE) VARput_vvalue(h, from.c_str());
    } else if (from.find('[') != std::string::npos) {
      // This lookup creates a missing element, which can give the tree a new first node; hence
      // source points to the root handle.
      VarHandle e = variable(source, from);
      const char *v = e == VAR_NONE ? "" : VARget_vvalue(e);
      std::string value = v ? v : "";
      VarHandle h = variable(&VAR_TABLE, to);
      if (h != VAR_NONE) VARput_vvalue(h, value.c_str());
    } else {
      VarHandle src = VARlocate_variable(*source, from.c_str());
      VarNode *node = VARget_vlink(src);
      if (!node) {
        CVbeep(0, "ERROR : (SUBR) Source Variable not found.");
        assigned = false;
      } else if (VARget_vlink(node->elements)) {
        copy_array(node, to);
      } else {
        std::string value = node->value ? node->value : "";
        VarHandle h = variable(&VAR_TABLE, to);
        if (h != VAR_NONE) VARput_vvalue(h, value.c_str());
      }
    }
    // A source that names nothing keeps the target for the next source.
    if (assigned) past_comma(t);
    // The source list moves on even after a failure: "@GONE,5" into "@X" reports an unknown @GONE,
    // then gives @X the 5.
    past_comma(s);
  }
}

}  // namespace

// Names match without regard to case, and a flow already in the table is reused without restoring
// it again.
IcoHandle RUNqd_action(const char *name, int action, int *count, int capacity, IcoHandle *flows, char **names,
                       const char *) {
  int found = -1;
  for (int i = 0; i < *count && found < 0; ++i)
    if (names[i] && strcasecmp(names[i], name) == 0) found = i;
  if (action == QD_ACTION_UNLOAD) {
    if (found < 0) return stop("ERROR Quendal not Loaded.");
    if (ICOisact(flows[found])) ICOdlc_all(flows[found]);
    std::free(names[found]);
    // Closes the gap, since searches cover only the first *count rows and new flows go in at
    // *count.
    for (int i = found; i < *count - 1; ++i) {
      flows[i] = flows[i + 1];
      names[i] = names[i + 1];
    }
    --*count;
    flows[*count] = ICO_NONE;
    names[*count] = nullptr;
    return ICO_NONE;
  }
  if (found < 0) {
    // Tested before restoring, so a full table leaves no flow to free.
    if (*count >= capacity) return stop("ERROR Quendal Table is Full.");
    IcoHandle head = RSTrestore(name, PK_QUENDAL);
    if (!ICOisact(head)) return ICO_NONE;
    char *copy = strdup(name);
    if (!copy) {
      ICOdlc_all(head);
      return ICO_NONE;
    }
    found = (*count)++;
    flows[found] = head;
    names[found] = copy;
  }
  if (action == QD_ACTION_RUN) return flows[found];
  if (action == QD_ACTION_LOAD) return ICO_NONE;
  return stop("Error : Quendal Action flag.");
}

IcoHandle RUNquendal_proc(CvHandle, IcoPacket *p) {
  std::string name = RUNslot_text(p, 0);
  if (name.empty()) return ICO_NONE;
  // The file must exist for every action, unloading included.
  std::string path = CVMadd_path(PK_QUENDAL, name.c_str());
  if (access(path.c_str(), F_OK) != 0) {
    CVbeep(FILE_NOT_FOUND, ("\nFILE : " + path).c_str());
    return ICO_NONE;
  }
  return RUNqd_action(name.c_str(), RUNslot_verb(p, 1), &quendal_index, QD_TABLE_SIZE, mem_ptr, qd_filename,
                      "Quendal");
}

IcoHandle RUNsubroutine_proc(CvHandle, IcoPacket *p) {
  std::string name = RUNslot_text(p, 0);
  if (name.empty()) return ICO_NONE;
  IcoHandle head = RUNqd_action(name.c_str(), RUNslot_verb(p, 3), &subroutine_index, QD_TABLE_SIZE, subr_ptr,
                                subr_filename, "Subroutine");
  // Only a run gives a head; loading and unloading end here and open no scope.
  if (!ICOisact(head)) return ICO_NONE;
  if (var_stack_index >= VAR_STACK_SIZE) {
    CVbeep(0, "ERROR: Variable stack table is full.");
    return ICO_NONE;
  }
  // Each call takes its own stack entry, even when a flow calls itself and is loaded only once.
  var_save[var_stack_index++] = VAR_TABLE;
  VAR_TABLE = VAR_NONE;
  return head;
}

IcoHandle RUNsubroutine_asgn_proc(CvHandle, IcoPacket *p) {
  IcoPacket *caller = RUNget_top_subr();
  if (var_stack_index == 0 || !caller) {
    CVbeep(0, "ERROR : Quendal not Loaded.");
    return ICO_NONE;
  }
  std::string sources = RUNslot_stored(caller, 1);
  std::string targets = RUNslot_stored(p, 0);
  // Passes the stack entry itself, so a new first node in the caller's tree is kept for the
  // return.
  if (!assign_lists(&var_save[var_stack_index - 1], sources.c_str(), targets.c_str())) return ICO_NONE;
  return p->next;
}

void RUNsubroutine_exit(IcoPacket *exit_icon) {
  if (var_stack_index == 0) {
    CVbeep(0, "ERROR : Quendal not Loaded.");
    return;
  }
  VarHandle inner = VAR_TABLE;
  // The caller's tree must be current before the results are assigned, because assign_lists writes
  // to VAR_TABLE. The inner tree is their source and is freed only afterwards.
  VAR_TABLE = var_save[--var_stack_index];
  if (exit_icon) {
    IcoPacket *caller = RUNget_top_subr();
    std::string results = RUNslot_stored(exit_icon, 1);
    std::string receivers = caller ? RUNslot_stored(caller, 2) : "";
    assign_lists(&inner, results.c_str(), receivers.c_str());
  }
  VARdlc_vall(inner);
}

int RUNsubroutine_depth() { return var_stack_index; }

void RUNsubroutine_init() {
  // Scopes a run left behind (a run stopped inside a subroutine) give the
  // caller's variables back before the next run starts.
  while (var_stack_index > 0) {
    // Frees the abandoned scope before its handle is overwritten; an empty scope is fine.
    VARdlc_vall(VAR_TABLE);
    VAR_TABLE = var_save[--var_stack_index];
  }
}

void RUNsubroutine_end() { free_table(&subroutine_index, subr_ptr, subr_filename); }

void RUNcleanup_qds() { free_table(&quendal_index, mem_ptr, qd_filename); }

void RUNclear_subapp_names() { RUNcleanup_qds(); }

void RUNfree_subapp_names() { RUNcleanup_qds(); }

// Frees flows and names only; open variable scopes are left to RUNsubroutine_init.
void RUNfree_loaded_flows() {
  RUNcleanup_qds();
  RUNsubroutine_end();
}
