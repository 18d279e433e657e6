/*
 * Converts the format record between its fields and its 18 bytes in the file, and words it for
 * display. Encode and Decode take the fields in the same order, so a change to one needs the same
 * change in the other. Neither checks the values.
 */
#include "wave_format.h"

#include <algorithm>

WaveFormat WaveFormat::Pcm(std::uint16_t channels, std::uint32_t sampleRate,
                           std::uint16_t bitsPerSample) {
  WaveFormat format;
  format.formatTag = 1;
  format.channels = channels;
  format.sampleRate = sampleRate;
  format.bitsPerSample = bitsPerSample;
  // Bytes in one sample of all channels: 2 channels of 16 bits give 4, and at 44100 Hz that makes
  // 176400 bytes per second.
  format.blockAlign = static_cast<std::uint16_t>((channels * bitsPerSample) / 8);
  format.avgBytesPerSec = format.blockAlign * sampleRate;
  format.extraSize = kSize;
  return format;
}

std::array<unsigned char, WaveFormat::kSize> WaveFormat::Encode() const {
  std::array<unsigned char, kSize> bytes{};
  std::size_t at = 0;
  // Shifting puts the low byte first on every host: 44100 (0xAC44) in 4 bytes is 44 AC 00 00. The
  // widths below must add up to kSize, the length of the array.
  auto put = [&](std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) bytes[at++] = static_cast<unsigned char>(value >> (8 * i));
  };
  put(formatTag, 2);
  put(channels, 2);
  put(sampleRate, 4);
  put(avgBytesPerSec, 4);
  put(blockAlign, 2);
  put(bitsPerSample, 2);
  put(extraSize, 2);
  return bytes;
}

WaveFormat WaveFormat::Decode(const unsigned char* bytes, std::size_t length) {
  std::array<unsigned char, kSize> padded{};
  // The zeros stand in for what a short record lacks: one of 16 bytes leaves extraSize 0.
  std::copy_n(bytes, std::min(length, kSize), padded.begin());
  std::size_t at = 0;
  auto get = [&](int width) {
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(padded[at++]) << (8 * i);
    return value;
  };
  WaveFormat format;
  format.formatTag = static_cast<std::uint16_t>(get(2));
  format.channels = static_cast<std::uint16_t>(get(2));
  format.sampleRate = get(4);
  format.avgBytesPerSec = get(4);
  format.blockAlign = static_cast<std::uint16_t>(get(2));
  format.bitsPerSample = static_cast<std::uint16_t>(get(2));
  format.extraSize = static_cast<std::uint16_t>(get(2));
  return format;
}

std::string HeaderLine(const WaveFormat& format) {
  return "WAV Header: " + std::to_string(format.channels) + " channels " +
         std::to_string(format.sampleRate) + " Hz " + std::to_string(format.bitsPerSample) +
         " bits\n";
}
