// The entry field of the extended input icon: keys, the characters a mask
// position takes, the shown text, drawing, the checks before an entry is
// accepted, and the stored form of a date. Works on `inx` (icons/inputx.h).
#pragma once
#include <cstdint>
#include <string>

// 1: go on; 2: input complete (the key is the ending key).
int handle_key(std::uint32_t code, std::uint32_t mods);
bool char_allowed(int c);
// Stores one character at the caret (typing overwrites); false when it
// did not fit.
bool put_char(int c);
// Rebuilds the shown text, the fill state and the caret's place; with
// `echo_masked` the shown text holds echo characters. False when the entry
// is too long for the mask.
bool format_entry(bool echo_masked);
void draw_entry();
void draw_caret(int x, int y, int width);
void show_caret(bool visible);
// The completion check; reports why it fails.
bool check_entry();
// The validation expression with the entry put in; reports a refusal.
bool check_validation();
// CCYYMMDD of a shown date, into out (at least 9 bytes).
void db_date(const char *shown, char *out);
void parse_term_keys(const char *list);

// The entry as stored: the shown text built from the typed characters
// (never echo characters), normalised as the completion check does, its
// leading blanks removed when a mask applies.
std::string entry_text();
// The value of a NUMERIC entry: digits, the decimal character and signs.
std::string entry_number(const std::string &shown);
