// Search paths and file-name utilities.
#pragma once

constexpr int SEARCH_PATH_SIZE = 1024;
extern char search_path[SEARCH_PATH_SIZE];

const char *CVMadd_path(int kind, const char *name);
void CVMfix_path(char *text);   // in place; the buffer holds at least 1,024 bytes
void CVMcorrect_path();
void strip_version(char *text);
void strip_path(char *text);
void CVstrip_args(char *text);
int strfnd_last(const char *text, const char *pattern);
void strip_file_from_path(char *text);
void strip_ext(char *text);
int directory_spec(const char *path);
int BRVhas_path(const char *path);
int path_is_a_default(const char *text);
void madd_path(char *dest, int row);   // dest holds at least 1,024 bytes
int capitalize(char *text, int ignored1 = 0, int ignored2 = 0);
const char *CVMget_help_dir(const char *name);
void BRVshowIOerr(const char *text);
void test_system_io(int flag);
void BRVtest_path(int kind);
