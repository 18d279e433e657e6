/*
 * Hands the command line to RunUnwrap, whose result becomes the exit status.
 */
#include "unwrap.h"

int main(int argc, char** argv) { return RunUnwrap(argc, argv); }
