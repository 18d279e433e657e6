#include "dts_frames.h"

#include <algorithm>
#include <cstddef>

namespace {

class BitWriter {
 public:
  void Put(std::uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ % 8 == 0) bytes_.push_back(0);
      if ((value >> i & 1U) != 0) bytes_.back() |= static_cast<std::uint8_t>(0x80U >> (used_ % 8));
      ++used_;
    }
  }
  Bytes Take() { return std::move(bytes_); }

 private:
  Bytes bytes_;
  std::size_t used_ = 0;
};

}  // namespace

Bytes MakeFrame(const FrameFields& f, std::uint32_t seed) {
  BitWriter w;
  w.Put(0x7FFE8001, 32);
  w.Put(static_cast<std::uint32_t>(f.ftype), 1);
  w.Put(static_cast<std::uint32_t>(f.shortCount), 5);
  w.Put(static_cast<std::uint32_t>(f.cpf), 1);
  w.Put(static_cast<std::uint32_t>(f.nblks), 7);
  w.Put(static_cast<std::uint32_t>(f.fsize), 14);
  w.Put(static_cast<std::uint32_t>(f.amode), 6);
  w.Put(static_cast<std::uint32_t>(f.sfreq), 4);
  w.Put(static_cast<std::uint32_t>(f.rate), 5);
  w.Put(0, 1);  // reserved
  w.Put(static_cast<std::uint32_t>(f.dynf), 1);
  w.Put(static_cast<std::uint32_t>(f.timef), 1);
  w.Put(static_cast<std::uint32_t>(f.auxf), 1);
  w.Put(static_cast<std::uint32_t>(f.hdcd), 1);
  w.Put(static_cast<std::uint32_t>(f.extAudioId), 3);
  w.Put(static_cast<std::uint32_t>(f.extAudio), 1);
  w.Put(static_cast<std::uint32_t>(f.aspf), 1);
  w.Put(static_cast<std::uint32_t>(f.lff), 2);
  w.Put(static_cast<std::uint32_t>(f.hflag), 1);
  Bytes frame = w.Take();  // 11 bytes
  const std::size_t size =
      std::max<std::size_t>(frame.size(), static_cast<std::size_t>(f.fsize) + 1);
  const Bytes payload = RandomBytes(size - frame.size(), seed);
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

Bytes MakeStream(const FrameFields& fields, int count, std::uint32_t seed) {
  Bytes stream;
  for (int i = 0; i < count; ++i) {
    const Bytes frame = MakeFrame(fields, seed + static_cast<std::uint32_t>(i));
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  return stream;
}

Bytes MakeSubstream(const SubstreamFields& f, std::uint32_t seed) {
  BitWriter w;
  w.Put(0x64582025, 32);
  w.Put(static_cast<std::uint32_t>(f.userBits), 8);
  w.Put(static_cast<std::uint32_t>(f.index), 2);
  w.Put(static_cast<std::uint32_t>(f.longSizes), 1);
  w.Put(static_cast<std::uint32_t>(f.headerBytes - 1), f.longSizes != 0 ? 12 : 8);
  w.Put(static_cast<std::uint32_t>(f.bytes - 1), f.longSizes != 0 ? 20 : 16);
  Bytes substream = w.Take();  // 9 or 10 bytes, the last one filled up with zero bits
  const std::size_t size =
      std::max<std::size_t>(substream.size(), static_cast<std::size_t>(f.bytes));
  const Bytes payload = RandomBytes(size - substream.size(), seed);
  substream.insert(substream.end(), payload.begin(), payload.end());
  return substream;
}

Bytes MakeHdStream(const FrameFields& fields, const SubstreamFields& substream, int count,
                   std::uint32_t seed) {
  Bytes stream;
  for (int i = 0; i < count; ++i) {
    const auto n = static_cast<std::uint32_t>(2 * i);
    stream = Cat({stream, MakeFrame(fields, seed + n), MakeSubstream(substream, seed + n + 1)});
  }
  return stream;
}

Bytes InForm(const Bytes& stream, TestForm form) {
  Bytes out;
  if (form == TestForm::k16be) return stream;
  if (form == TestForm::k16le) {
    out = stream;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
  }
  const std::size_t bits = stream.size() * 8;
  for (std::size_t start = 0; start < bits; start += 14) {
    std::uint32_t word = 0;
    for (std::size_t i = start; i < start + 14; ++i) {
      const std::uint32_t bit = i < bits ? (stream[i / 8] >> (7 - i % 8)) & 1U : 0;
      word = word << 1 | bit;
    }
    if ((word & 0x2000) != 0) word |= 0xC000;
    const auto high = static_cast<std::uint8_t>(word >> 8);
    const auto low = static_cast<std::uint8_t>(word & 0xFF);
    if (form == TestForm::k14be) {
      out.push_back(high);
      out.push_back(low);
    } else {
      out.push_back(low);
      out.push_back(high);
    }
  }
  return out;
}
