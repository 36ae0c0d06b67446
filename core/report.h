// Error reporting through numbered messages: every user-visible error of the
// run-time core and the icon handlers goes through CVbeep.
#pragma once

// Shared buffer in which callers format the texts they report with code 0.
constexpr int CVERR_SIZE = 1024;
extern char CVerr[CVERR_SIZE];

// The text of the report being shown (empty when none was given).
extern const char *CVerr_text;

// Reports an internal code (22000 and above, or the short form minus 20000;
// 0 shows the text alone) as one of the numbered messages 2000-2099, whose
// texts take the text, the normalised code and `extra`, in that order. An
// unknown code shows "Unknown Error Message: <code>" as message 2000.
// Returns what the message reporter returned.
int CVbeep(int code, const char *text, int ignored = 0, long extra = 0);

// The message number a normalised internal code maps to, or 0 when it has none.
int CVbeep_message_number(int normalised_code);
