#include "md5_queue.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace {

// The thread sums this much at a time, and is woken only once this much is queued, or when the
// decoder waits for it: woken for every block of 16 KiB, it spent more time being woken than
// summing, and so did the decoder waking it.
constexpr std::size_t kSumPiece = 64 * 1024;

}  // namespace

Md5Queue::Md5Queue(std::size_t unitBytes, bool threaded)
    : unitBytes_(unitBytes), ring_(kRingBytes / unitBytes * unitBytes) {
  if (!threaded) return;
  try {
    thread_ = std::thread([this] { Run(); });
    threaded_ = true;
  } catch (const std::system_error&) {
    // No thread to be had: the sum is made as each block comes, as on a single core.
  }
}

Md5Queue::~Md5Queue() {
  if (!threaded_) return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  queued_.notify_one();
  thread_.join();
}

void Md5Queue::Sum(std::uint64_t from, std::uint64_t to) {
  const std::size_t size = ring_.size();
  while (from < to) {
    const auto at = static_cast<std::size_t>(from % size);
    const std::size_t n = std::min(static_cast<std::size_t>(to - from), size - at);
    md5_.Update({ring_.data() + at, n});
    from += n;
  }
}

bool Md5Queue::SumDue() const {
  return head_ - summed_ >= kSumPiece || (decoderWaiting_ && summed_ != head_) || stop_;
}

template <typename Done>
void Md5Queue::WaitForSum(std::unique_lock<std::mutex>& lock, Done done) {
  // While the decoder waits, the thread sums whatever is queued, however little.
  decoderWaiting_ = true;
  if (sumWaiting_) queued_.notify_one();
  taken_.wait(lock, done);
  decoderWaiting_ = false;
}

void Md5Queue::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (!SumDue()) {
      sumWaiting_ = true;
      queued_.wait(lock, [this] { return SumDue(); });
      sumWaiting_ = false;
    }
    if (stop_) return;
    const std::uint64_t from = summed_;
    const std::uint64_t to = std::min<std::uint64_t>(head_, from + kSumPiece);
    // The bytes from `from` to `to` stay as they are until summed_ passes them: the decoder
    // writes only where the sum has been.
    lock.unlock();
    Sum(from, to);
    lock.lock();
    summed_ = to;
    if (decoderWaiting_) taken_.notify_one();
  }
}

Md5Queue::Room Md5Queue::Reserve(std::size_t units) {
  const std::size_t bytes = units * unitBytes_;
  std::unique_lock<std::mutex> lock(mutex_);
  if (bytes > ring_.size()) {
    // A block larger than the ring: once the ring is empty, a ring that holds it.
    WaitForSum(lock, [this] { return summed_ == head_; });
    ring_.assign(bytes, 0);
    head_ = read_ = summed_ = 0;
  }
  const std::size_t size = ring_.size();
  const auto room = [&] { return size - static_cast<std::size_t>(head_ - summed_) >= bytes; };
  if (!room()) WaitForSum(lock, room);
  reserved_ = bytes;
  const auto at = static_cast<std::size_t>(head_ % size);
  return {ring_.data() + at, std::min(bytes, size - at) / unitBytes_, ring_.data()};
}

void Md5Queue::Commit() {
  if (!threaded_) {
    Sum(head_, head_ + reserved_);
    head_ += reserved_;
    summed_ = head_;
    return;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  head_ += reserved_;
  if (sumWaiting_ && head_ - summed_ >= kSumPiece) queued_.notify_one();
}

std::size_t Md5Queue::Read(std::uint8_t* destination, std::size_t count) {
  const std::size_t size = ring_.size();
  std::size_t got = 0;
  while (got < count && read_ < head_) {
    const auto at = static_cast<std::size_t>(read_ % size);
    const std::size_t n =
        std::min({count - got, static_cast<std::size_t>(head_ - read_), size - at});
    std::memcpy(destination + got, ring_.data() + at, n);
    got += n;
    read_ += n;
  }
  return got;
}

Md5Sum::Digest Md5Queue::Finish() {
  if (threaded_) {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitForSum(lock, [this] { return summed_ == head_; });
  }
  return md5_.Finish();
}
