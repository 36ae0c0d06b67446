// The editing panels of animation records: one panel a record type, whose
// toggle buttons and text fields (XmText or XmTextField) show the record's
// fields, each found by the widget number its field table row gives. Only
// an animation editor has such panels; the presentation program calls none
// of this.
#pragma once
#include <X11/Intrinsic.h>

// The editor's widget of a type's panel by its number, or null; none here.
extern Widget (*tool_panel_widget_hook)(int type, int widget);

// Shows the fields of a record of the type (its data, `length` bytes) in
// the type's panel. A toggle is on for "X" and off for anything else; an
// empty field shows the row's default (the toggle's state, or the text of
// the row's message); a shape word shows the full word it abbreviates. A
// toggle makes the widget it is linked to sensitive exactly when it is on.
// Fields the editor does not edit are not shown.
void tool_content_init(int type, const char *data, int length);

// New record data for the type from its panel: "X" or "O" for a toggle, the
// widget's text for a text (upper-cased where the row says so), each with a
// NUL, and for a field the editor does not edit the text of `fixed` at its
// index (empty when `fixed` or the text is null). One more NUL follows the
// data, as in every record. Sets *length and returns the data (the
// caller's to free), or null (message 60060) when it cannot be made.
char *tool_content_save(int type, int *length, const char *const *fixed);
