// What every fuzz harness shares: a quiet console, a scratch directory, and checks that stop the
// fuzzer with a finding.
#pragma once

#include "test_files.h"

// Sends standard output to /dev/null (the programs talk a lot) and gives standard input
// /dev/null (so that "Bad nbread !" does not wait for a key), and puts scratch files in memory
// when /dev/shm exists. Called once, from LLVMFuzzerInitialize.
void SetUpHarness();

// The directory where a harness writes its files; the same for the whole process.
const ScratchDir& Scratch();

// Ends the run as a finding, naming what went wrong, unless `ok`.
void Check(bool ok, const char* what);
