#include "smo/editor/smoedit.h"

int main(int argc, char **argv) { return smoedit_main(argc, argv); }
