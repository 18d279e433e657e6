// Several files at a time (-j N): each worker thread does one file after another, and what each
// file gives is handed on in the order of the files, as soon as it is the next, so that what
// the user reads is what one file at a time gives.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

// The workers a -j value asks for: 0 means one for each of the machine's cores.
inline std::size_t WorkersFor(std::size_t jobs) {
  if (jobs > 0) return jobs;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? cores : 1;
}

// Does `work(item, worker)` for items 0 to count - 1 on `workers` threads (worker 0 to
// workers - 1: whatever a worker keeps, it keeps by its number), and `done(item, result)` on
// the calling thread for each item in turn. A worker starts an item only while fewer than
// 2 × workers items wait to be handed on, so that memory stays bounded by the workers, not by
// the files. With one worker it all happens on the calling thread, one item after the other.
template <typename Result>
void InOrder(std::size_t count, std::size_t workers,
             const std::function<Result(std::size_t item, std::size_t worker)>& work,
             const std::function<void(std::size_t item, Result&& result)>& done) {
  if (workers <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) done(i, work(i, 0));
    return;
  }
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t next = 0;    // the next item to start
  std::size_t handed = 0;  // items handed on
  std::map<std::size_t, Result> finished;
  const std::size_t window = 2 * workers;
  const auto run = [&](std::size_t worker) {
    for (;;) {
      std::size_t item = 0;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return next == count || next < handed + window; });
        if (next == count) return;
        item = next++;
      }
      Result result = work(item, worker);
      {
        const std::lock_guard lock(mutex);
        finished.emplace(item, std::move(result));
      }
      changed.notify_all();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(workers);
  for (std::size_t w = 0; w < std::min(workers, count); ++w) threads.emplace_back(run, w);
  while (handed < count) {
    std::optional<Result> result;
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return finished.contains(handed); });
      auto it = finished.find(handed);
      result.emplace(std::move(it->second));
      finished.erase(it);
    }
    done(handed, std::move(*result));
    {
      const std::lock_guard lock(mutex);
      ++handed;
    }
    changed.notify_all();
  }
  for (std::thread& t : threads) t.join();
}
