#include "core/startup.h"

int main(int argc, char **argv) { return runshow_main(argc, argv); }
