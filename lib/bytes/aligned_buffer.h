// A heap buffer that starts on a page boundary. The system's copy to and from user memory is
// much slower into a buffer that is not at least cache-line aligned (by two thirds on some
// CPUs), and malloc() gives large blocks a 16-byte offset from the page, so every I/O buffer is
// one of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class AlignedBuffer {
 public:
  static constexpr std::size_t kAlignment = 4096;

  AlignedBuffer() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  explicit AlignedBuffer(std::size_t size)
      : data_(static_cast<std::uint8_t*>(::operator new (size, std::align_val_t{kAlignment}))),
        size_(size) {}
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;
  AlignedBuffer(AlignedBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
    other.data_ = nullptr;
    other.size_ = 0;
  }
  AlignedBuffer& operator=(AlignedBuffer&& other) noexcept {
    if (this != &other) {
      Release();
      data_ = other.data_;
      size_ = other.size_;
      other.data_ = nullptr;
      other.size_ = 0;
    }
    return *this;
  }
  virtual ~AlignedBuffer() { Release(); }

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  void Release() {
    if (data_ != nullptr) ::operator delete (data_, std::align_val_t{kAlignment});
    data_ = nullptr;
    size_ = 0;
  }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};
