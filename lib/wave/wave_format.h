// The 18-byte WAVE format record, and the header line that both programs print of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

struct WaveFormat {
  static constexpr std::size_t kSize = 18;

  std::uint16_t formatTag = 0;  // 1 is PCM
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;  // per channel
  std::uint32_t avgBytesPerSec = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint16_t extraSize = 0;

  // The PCM record that the writer stores: blockAlign and avgBytesPerSec derived, extraSize 18.
  static WaveFormat Pcm(std::uint16_t channels, std::uint32_t sampleRate,
                        std::uint16_t bitsPerSample);

  // Little-endian bytes in file order.
  std::array<unsigned char, kSize> Encode() const;

  // Fills from the first `length` bytes of a record (at most kSize are used); fields that those
  // bytes do not reach are 0.
  static WaveFormat Decode(const unsigned char* bytes, std::size_t length);
};

// "WAV Header: 2 channels 44100 Hz 16 bits\n" for the given record.
std::string HeaderLine(const WaveFormat& format);
