// dtscd: a verb and its arguments.
#pragma once

// The whole program: the verb and its arguments (argv[0] is the program's name); the exit
// status.
int RunDtscd(int argc, const char* const* argv);
