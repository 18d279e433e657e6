/*
 * Hands the command line to RunWrap, passing no size limit, and exits with its result.
 */
#include "wrap.h"

int main(int argc, char** argv) { return RunWrap(argc, argv); }
