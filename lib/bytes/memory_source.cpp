#include "memory_source.h"

#include <algorithm>
#include <cstring>

std::size_t MemorySource::Read(void* destination, std::size_t count) {
  const std::size_t n = std::min(count, Left());
  if (n > 0) std::memcpy(destination, bytes_.data() + position_, n);
  position_ += n;
  return n;
}

std::uint8_t* MemorySource::Peek(std::size_t count) {
  return count <= pieceSize_ && count <= Left() && Left() > 0 ? bytes_.data() + position_ : nullptr;
}

std::uint8_t* MemorySource::PeekSome(std::size_t count, std::size_t& available) {
  available = std::min({count, Left(), pieceSize_});
  return available > 0 ? bytes_.data() + position_ : nullptr;
}

std::size_t MemorySource::Lookahead(std::size_t count) {
  return std::min({count, Left(), pieceSize_});
}
