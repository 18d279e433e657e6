// The decoded samples on their way from the decoder to the reader, and the MD5 of them: a
// bounded queue of blocks in a ring of bytes, which a thread of its own sums while the decoder
// makes the next blocks, so that the MD5 costs the decoding no time where a second core is free.
// The reader takes the same bytes from the ring as they come; the decoder waits only when the
// MD5 falls a whole ring behind, which bounds the memory whatever the file.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "md5_sum.h"

class Md5Queue {
 public:
  // The bytes the ring holds, unless a single block needs more.
  static constexpr std::size_t kRingBytes = 512 * 1024;

  // `unitBytes`: the bytes of one sample of every channel, which never straddle the ring's end.
  // `threaded`: the MD5 on a thread of its own; without it, or where no thread can be started,
  // each block is summed as it is queued.
  Md5Queue(std::size_t unitBytes, bool threaded);
  Md5Queue(const Md5Queue&) = delete;
  Md5Queue& operator=(const Md5Queue&) = delete;
  // Stops the thread, whatever it had still to sum.
  ~Md5Queue();

  // Room for the next block, of `units` units: `firstUnits` of them at `first`, the rest at
  // `second` (the ring's start). Waits until the MD5 has taken enough of the blocks queued. The
  // reader must have read every byte queued before.
  struct Room {
    std::uint8_t* first;
    std::size_t firstUnits;
    std::uint8_t* second;
  };
  Room Reserve(std::size_t units);
  // Queues the block made in the room that Reserve() gave.
  void Commit();

  // Up to `count` of the bytes queued and not yet read, copied to `destination`; their number.
  std::size_t Read(std::uint8_t* destination, std::size_t count);
  // The bytes queued and not yet read.
  std::size_t Unread() const { return static_cast<std::size_t>(head_ - read_); }

  // Waits for the MD5 to take every byte queued, and gives it. Reserve() must not follow.
  Md5Sum::Digest Finish();

 private:
  // The thread: sums what is queued, a piece at a time, until told to stop.
  void Run();
  // Sums the bytes of the ring from position `from` to `to`.
  void Sum(std::uint64_t from, std::uint64_t to);
  // Whether the thread has a piece to sum, or is to stop. Under mutex_.
  bool SumDue() const;
  // The decoder's wait, holding `lock`, until `done` says so.
  template <typename Done>
  void WaitForSum(std::unique_lock<std::mutex>& lock, Done done);

  std::size_t unitBytes_;
  std::vector<std::uint8_t> ring_;
  // Positions in the stream of bytes queued, counted from its start (the ring's byte is the
  // position modulo its size): queued up to head_, read up to read_, summed up to summed_.
  std::uint64_t head_ = 0;
  std::uint64_t read_ = 0;
  std::uint64_t summed_ = 0;
  std::size_t reserved_ = 0;  // the bytes of the room given out
  Md5Sum md5_;

  bool threaded_ = false;
  // Between the two threads, over head_, summed_, the ring's size and the flags: each side is
  // woken only when it waits and what it waits for has come.
  std::mutex mutex_;
  std::condition_variable queued_;  // a piece to sum is queued, the last bytes are, or stop_
  std::condition_variable taken_;   // summed_ moved
  bool sumWaiting_ = false;         // the thread waits on queued_
  bool decoderWaiting_ = false;     // the decoder waits on taken_: all that is queued is due
  bool stop_ = false;
  std::thread thread_;
};
