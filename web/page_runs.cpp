#include "page_runs.h"

#include <algorithm>

#include "check_run.h"
#include "extract_run.h"
#include "run_input.h"
#include "sheet_input.h"

namespace {

// Whether `text` needs quoting for a POSIX shell.
bool NeedsQuotes(std::string_view text) {
  if (text.empty()) return true;
  return !std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-' || c == '/' || c == '+' || c == ',' || c == ':' || c == '@' ||
           c == '%';
  });
}

std::string Quoted(std::string_view text) {
  if (!NeedsQuotes(text)) return std::string(text);
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

std::vector<std::size_t> RunOrder(PickedFiles& files) {
  std::vector<std::size_t> order(files.Count());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&files](std::size_t a, std::size_t b) { return files.Path(a) < files.Path(b); });
  std::vector<bool> image(files.Count(), false);
  PickedInputs opener(files);
  RunInput input(opener);
  for (const std::size_t file : order) {
    SheetInput sheet;
    std::string error;
    if (!HasSheetSuffix(files.Path(file)) ||
        input.OpenArgument(files.Path(file), sheet, error) != Opened::kSheet) {
      continue;
    }
    for (const SheetImage& i : sheet.images) {
      const std::size_t at = files.Find(i.path);
      if (at < files.Count() && at != file) image[at] = true;
    }
  }
  std::erase_if(order, [&image](std::size_t file) { return image[file]; });
  return order;
}

int CheckPicked(PickedFiles& files, std::span<const std::size_t> order, RunPrinter& printer) {
  // dtscd check and check --json at once, so that the page's switch shows either.
  PickedInputs opener(files);
  RunInput input(opener);
  CheckReports reports(printer, kTrackPause, /*text=*/true, /*json=*/true);
  for (const std::size_t file : order) {
    const std::vector<FileReport> examined = Examine(files.Path(file), input);
    if (files.Cancelled()) return -1;
    for (const FileReport& report : examined) reports.Take(report);
  }
  return reports.End();
}

int ExtractPicked(PickedFiles& files, std::span<const std::size_t> order, bool join,
                  OutputSink& sink, RunPrinter& printer) {
  PickedInputs opener(files);
  PageOutputs outputs(sink, files);
  ExtractOptions options;
  options.join = join;
  Extractor extractor(opener, outputs, printer, options);
  // With the document of extract --json beside the messages, for the page's switch.
  ExtractReports reports(printer, /*json=*/true);
  for (const std::size_t file : order) {
    const ExtractOutcome outcome = extractor.Argument(files.Path(file));
    if (files.Cancelled()) return -1;
    reports.Take(outcome);
  }
  return reports.End();
}

std::string CommandLine(const PickedFiles& files, std::string_view verb,
                        std::span<const std::size_t> order) {
  std::string line = "dtscd ";
  line.append(verb);
  for (const std::size_t file : order) line.append(" ").append(Quoted(files.Path(file)));
  return line;
}
