// What dtscd does, done on the files a page was given: check (its report, its JSON document and
// its messages at once) and extract (each output to the page's own sink), through the same runs
// as dtscd's (lib/runs). The files are named by their paths among the picked ones, so that a cue
// sheet finds its images beside it, and each run gives exactly what `dtscd check` or `dtscd
// extract` prints and writes of the same files in a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "page_outputs.h"
#include "picked_files.h"
#include "run_printer.h"

// The picked files in the order a run takes them, as `dtscd check` would be given them: sorted by
// path (byte by byte), less the images of every cue sheet among them that can be read, which are
// checked through their sheet.
std::vector<std::size_t> RunOrder(PickedFiles& files);

// `dtscd check` (and `check --json`) of the picked `files`, in that order, printed to `printer`;
// the exit status that dtscd check gives, or -1 when the run was cancelled.
int CheckPicked(PickedFiles& files, std::span<const std::size_t> order, RunPrinter& printer);

// `dtscd extract` (with `join`, `extract --join`) of the picked `files`, in that order, into the
// folder they are in: each output to `sink`, offered under the name dtscd gives its file once all
// of the input's outputs are whole, and the messages to `printer`. The exit status that dtscd
// extract gives, or -1 when the run was cancelled. A name that a picked file or an
// earlier output of the run has is taken, as a file of that name would be in the folder.
int ExtractPicked(PickedFiles& files, std::span<const std::size_t> order, bool join,
                  OutputSink& sink, RunPrinter& printer);

// The command line that gives what a run of `verb` over `order` gives, its paths quoted for a
// POSIX shell where they need it: "dtscd check album.cue 'my stream.dts'".
std::string CommandLine(const PickedFiles& files, std::string_view verb,
                        std::span<const std::size_t> order);
