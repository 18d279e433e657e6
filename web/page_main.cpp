// The page's WebAssembly module: the runs of page_runs.h over the files that the worker holds.
// The worker starts a run with the files' paths, and the run reads the files and hands out what
// it prints through the functions that worker.js gives the module. A read
// waits for the worker's slice of the file (Asyncify suspends the run there), so the worker's
// event loop turns between the pieces: it reads ahead, shows progress and hears a cancel.
#include <emscripten.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "page_runs.h"

namespace {

// Up to `count` bytes of file `file` from `offset`: how many, or -errno.
EM_ASYNC_JS(int, page_read, (int file, double offset, std::uint8_t* destination, int count),
            { return await Module.pageRead(file, offset, destination, count); });
EM_JS(int, page_cancelled, (), { return Module.pageCancelled() ? 1 : 0; });
// The worker's outputs (see OutputSink): a new one's id, or -1 (it could not be made) or -2 (no
// room); appending gives 0, -1 or -2 alike.
EM_ASYNC_JS(int, page_output_open, (), { return await Module.pageOutputOpen(); });
EM_JS(int, page_output_append, (int id, const std::uint8_t* bytes, int length),
      { return Module.pageOutputAppend(id, bytes, length); });
EM_ASYNC_JS(void, page_output_publish, (int id, const char* name),
            { await Module.pageOutputPublish(id, UTF8ToString(name)); });
EM_JS(void, page_output_discard, (int id), { Module.pageOutputDiscard(id); });

int ErrorOf(int failure) { return failure == -2 ? ENOSPC : EIO; }

// `stream`: 0 the report's text, 1 the JSON document, 2 standard error, 3 the command line.
EM_JS(void, page_print, (int stream, const char* text, int length),
      { Module.pagePrint(stream, UTF8ToString(text, length)); });

// The worker's files: their paths, NUL after each, the `count` of them in file order.
class WorkerFiles final : public PickedFiles {
 public:
  WorkerFiles(const char* paths, int count) {
    for (int i = 0; i < count; ++i) {
      paths_.emplace_back(paths);
      paths += paths_.back().size() + 1;
    }
  }

  std::size_t Count() const override { return paths_.size(); }
  const std::string& Path(std::size_t file) const override { return paths_[file]; }
  std::int64_t ReadAt(std::size_t file, std::uint64_t offset, std::uint8_t* destination,
                      std::size_t count, int& error) override {
    constexpr std::size_t kMostAtOnce = 1 << 30;
    const int n = page_read(static_cast<int>(file), static_cast<double>(offset), destination,
                            static_cast<int>(count < kMostAtOnce ? count : kMostAtOnce));
    if (n >= 0) return n;
    error = -n;
    return -1;
  }
  bool Cancelled() const override { return page_cancelled() != 0; }

 private:
  std::vector<std::string> paths_;
};

class WorkerPrinter final : public RunPrinter {
 public:
  void Text(std::string_view text) override { Print(0, text); }
  void Json(std::string_view text) override { Print(1, text); }
  void Message(std::string_view line) override { Print(2, line); }
  static void Print(int stream, std::string_view text) {
    page_print(stream, text.data(), static_cast<int>(text.size()));
  }
};

class WorkerSink final : public OutputSink {
 public:
  int Open(int& error) override {
    const int id = page_output_open();
    if (id < 0) error = ErrorOf(id);
    return id;
  }
  int Append(int id, std::span<const std::uint8_t> bytes) override {
    const int done = page_output_append(id, bytes.data(), static_cast<int>(bytes.size()));
    return done < 0 ? ErrorOf(done) : 0;
  }
  void Publish(int id, const std::string& name) override { page_output_publish(id, name.c_str()); }
  void Discard(int id) override { page_output_discard(id); }
};

}  // namespace

extern "C" {

// dtscd check of the `count` files whose paths `paths` holds (see WorkerFiles): its exit status,
// or -1 when cancelled.
EMSCRIPTEN_KEEPALIVE int page_check(const char* paths, int count) {
  WorkerFiles files(paths, count);
  const std::vector<std::size_t> order = RunOrder(files);
  WorkerPrinter::Print(3, CommandLine(files, "check", order));
  WorkerPrinter printer;
  return CheckPicked(files, order, printer);
}

// dtscd extract (`join`: --join) of the files, as page_check: its exit status, or -1.
EMSCRIPTEN_KEEPALIVE int page_extract(const char* paths, int count, int join) {
  WorkerFiles files(paths, count);
  const std::vector<std::size_t> order = RunOrder(files);
  WorkerPrinter::Print(3, CommandLine(files, join != 0 ? "extract --join" : "extract", order));
  WorkerPrinter printer;
  WorkerSink sink;
  return ExtractPicked(files, order, join != 0, sink, printer);
}
}
