#include "wavpack_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "md5_sum.h"

#ifdef WAVWRAP_HAVE_WAVPACK
#include <wavpack/wavpack.h>
#endif

struct WavpackReader::State {
  ByteSource* file = nullptr;
  std::span<const std::uint8_t> head;          // what is left of the bytes read before Open()
  std::vector<std::uint8_t> pushedBack;        // bytes libwavpack gave back, the last one first
  std::uint64_t position = 0;                  // of the next byte libwavpack reads
  bool sawEnd = false;                         // a read met the end of the file
  std::array<std::uint8_t, 32> firstHeader{};  // the first block's header, as read
  Error error = Error::kNone;
  Md5 md5 = Md5::kUnchecked;
  bool ended = false;
  std::uint32_t sampleRate = 0;
  std::uint32_t channels = 0;
  std::uint64_t declaredSamples = 0;
  std::uint64_t decodedSamples = 0;
  Md5Sum hasher;
  // The last unpacked piece: libwavpack's 32-bit values, and as WAVE data bytes, whose unread
  // ones are [begin, end).
  std::vector<std::int32_t> unpacked;
  std::vector<std::uint8_t> pcm;
  std::size_t begin = 0;
  std::size_t end = 0;
#ifdef WAVWRAP_HAVE_WAVPACK
  WavpackContext* context = nullptr;
#endif
};

WavpackReader::WavpackReader() : state_(std::make_unique<State>()) {}

WavpackReader::~WavpackReader() { Close(); }

bool WavpackReader::StartsAsWavpack(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "wvpk", 4) == 0;
}

WavpackReader::Error WavpackReader::LastError() const { return state_->error; }
WavpackReader::Md5 WavpackReader::Md5Result() const { return state_->md5; }
std::uint32_t WavpackReader::SampleRate() const { return state_->sampleRate; }
std::uint32_t WavpackReader::Channels() const { return state_->channels; }
std::uint64_t WavpackReader::DeclaredSampleCount() const { return state_->declaredSamples; }

#ifndef WAVWRAP_HAVE_WAVPACK

bool WavpackReader::Available() { return false; }

bool WavpackReader::Open(ByteSource& /*file*/, std::span<const std::uint8_t> /*head*/) {
  state_->error = Error::kNotBuilt;
  return false;
}

std::size_t WavpackReader::Read(std::uint8_t* /*destination*/, std::size_t /*count*/) { return 0; }

std::uint64_t WavpackReader::DecodeErrors() const { return 0; }

void WavpackReader::Close() {}

std::string WavpackReader::CueSheetTagOf(const std::string& /*path*/) { return {}; }

#else

namespace {

// Samples of each channel that one call unpacks: some 37 ms of a CD.
constexpr std::uint32_t kPieceSamples = 4096;

WavpackReader::State& StateOf(void* id) { return *static_cast<WavpackReader::State*>(id); }

int32_t ReadBytes(void* id, void* data, int32_t count) {
  WavpackReader::State& state = StateOf(id);
  auto* out = static_cast<std::uint8_t*>(data);
  std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
  std::size_t got = 0;
  while (got < wanted && !state.pushedBack.empty()) {
    out[got++] = state.pushedBack.back();
    state.pushedBack.pop_back();
  }
  if (got < wanted && !state.head.empty()) {
    const std::size_t n = std::min(wanted - got, state.head.size());
    std::memcpy(out + got, state.head.data(), n);
    state.head = state.head.subspan(n);
    got += n;
  }
  if (got < wanted) {
    got += state.file->Read(out + got, wanted - got);
    if (state.file->Failed()) state.error = WavpackReader::Error::kRead;
    if (got < wanted) state.sawEnd = true;
  }
  // The first bytes are kept for OpenCutShort(): libwavpack reads the header before its block.
  for (std::size_t i = 0; i < got && state.position + i < state.firstHeader.size(); ++i) {
    state.firstHeader[state.position + i] = out[i];
  }
  state.position += got;
  return static_cast<int32_t>(got);
}

int32_t WriteBytes(void* /*id*/, void* /*data*/, int32_t /*count*/) { return 0; }
int64_t GetPosition(void* id) { return static_cast<int64_t>(StateOf(id).position); }
// Forward only: a pipe reads like a file.
int SetPositionAbsolute(void* /*id*/, int64_t /*position*/) { return -1; }
int SetPositionRelative(void* /*id*/, int64_t /*delta*/, int /*mode*/) { return -1; }
int PushBackByte(void* id, int c) {
  WavpackReader::State& state = StateOf(id);
  state.pushedBack.push_back(static_cast<std::uint8_t>(c));
  --state.position;
  return c;
}
int64_t GetLength(void* /*id*/) { return 0; }
int CanSeek(void* /*id*/) { return 0; }
int TruncateHere(void* /*id*/) { return -1; }
int CloseNothing(void* /*id*/) { return 0; }

WavpackStreamReader64 kStreamReader = {
    ReadBytes,    WriteBytes, GetPosition, SetPositionAbsolute, SetPositionRelative,
    PushBackByte, GetLength,  CanSeek,     TruncateHere,        CloseNothing};

// A file cut short inside its first block, which libwavpack cannot open: what its header says
// (a lossless stream of 16-bit samples, mono or stereo, at one of the standard rates, its length
// known), so that the cut is reported as one, with no samples. False where it says less.
bool OpenCutShort(WavpackReader::State& state) {
  static constexpr std::array<std::uint32_t, 15> kRates = {6000,  8000,  9600,  11025, 12000,
                                                           16000, 22050, 24000, 32000, 44100,
                                                           48000, 64000, 88200, 96000, 192000};
  const std::array<std::uint8_t, 32>& h = state.firstHeader;
  const auto le = [&h](std::size_t at) {
    return static_cast<std::uint32_t>(h[at]) | static_cast<std::uint32_t>(h[at + 1]) << 8 |
           static_cast<std::uint32_t>(h[at + 2]) << 16 |
           static_cast<std::uint32_t>(h[at + 3]) << 24;
  };
  const std::uint32_t blockSize = le(4);
  const std::uint32_t version = static_cast<std::uint32_t>(h[8]) | h[9] << 8;
  const std::uint32_t total = le(12);
  const std::uint32_t flags = le(24);
  const std::uint32_t rate = (flags & SRATE_MASK) >> SRATE_LSB;
  const bool whole = state.position >= std::uint64_t{blockSize} + 8;
  if (!state.sawEnd || whole || state.position < h.size() ||
      std::memcmp(h.data(), "wvpk", 4) != 0 || version < MIN_STREAM_VERS ||
      version > MAX_STREAM_VERS || le(16) != 0 || total == 0xFFFFFFFF ||
      (flags & (HYBRID_FLAG | FLOAT_DATA)) != 0 || (flags & BYTES_STORED) != 1 ||
      (flags & FINAL_BLOCK) == 0 || rate >= kRates.size()) {
    return false;
  }
  state.declaredSamples = std::uint64_t{h[11]} << 32 | total;
  state.channels = (flags & MONO_FLAG) != 0 ? 1 : 2;
  state.sampleRate = kRates[rate];
  state.ended = true;
  return true;
}

}  // namespace

bool WavpackReader::Available() { return true; }

bool WavpackReader::Open(ByteSource& file, std::span<const std::uint8_t> head) {
  Close();
  *state_ = State{};
  State& state = *state_;
  state.file = &file;
  state.head = head;
  char message[80] = {};
  state.context = WavpackOpenFileInputEx64(&kStreamReader, &state, nullptr, message, 0, 0);
  if (state.context == nullptr) {
    if (state.error == Error::kNone && OpenCutShort(state)) return true;
    if (state.error == Error::kNone) state.error = Error::kNotWavpack;
    return false;
  }
  const int mode = WavpackGetMode(state.context);
  state.sampleRate = WavpackGetSampleRate(state.context);
  state.channels = static_cast<std::uint32_t>(WavpackGetNumChannels(state.context));
  const std::int64_t samples = WavpackGetNumSamples64(state.context);
  state.declaredSamples = samples > 0 ? static_cast<std::uint64_t>(samples) : 0;
  if ((mode & MODE_FLOAT) != 0 || WavpackGetBitsPerSample(state.context) != 16 ||
      WavpackGetBytesPerSample(state.context) != 2 || state.channels == 0) {
    state.error = Error::kNot16Bit;
  } else if ((mode & MODE_LOSSLESS) == 0) {
    state.error = Error::kLossy;
  }
  if (state.error != Error::kNone) {
    Close();
    return false;
  }
  return true;
}

std::size_t WavpackReader::Read(std::uint8_t* destination, std::size_t count) {
  State& state = *state_;
  std::size_t got = 0;
  while (got < count) {
    if (state.begin < state.end) {
      const std::size_t n = std::min(count - got, state.end - state.begin);
      std::memcpy(destination + got, state.pcm.data() + state.begin, n);
      state.begin += n;
      got += n;
      continue;
    }
    if (state.context == nullptr || state.ended || state.error != Error::kNone) break;
    state.unpacked.resize(std::size_t{kPieceSamples} * state.channels);
    const std::uint32_t samples =
        WavpackUnpackSamples(state.context, state.unpacked.data(), kPieceSamples);
    if (state.error != Error::kNone) break;  // the file could not be read
    if (samples == 0) {
      state.ended = true;
      unsigned char stored[16];
      // The signature stands in the last block, which a file cut short lacks; and one it holds
      // would be of samples it no longer holds.
      const bool cutShort =
          state.declaredSamples > 0 && state.decodedSamples < state.declaredSamples;
      if (cutShort && WavpackGetNumErrors(state.context) == 0) {
        state.md5 = Md5::kUnchecked;
      } else if ((WavpackGetMode(state.context) & MODE_MD5) == 0 ||
                 WavpackGetMD5Sum(state.context, stored) == 0) {
        state.md5 = Md5::kMissing;
      } else {
        const Md5Sum::Digest digest = state.hasher.Finish();
        state.md5 =
            std::memcmp(digest.data(), stored, digest.size()) == 0 ? Md5::kMatches : Md5::kMismatch;
      }
      break;
    }
    state.decodedSamples += samples;
    const std::size_t values = std::size_t{samples} * state.channels;
    state.pcm.resize(values * 2);
    for (std::size_t i = 0; i < values; ++i) {
      const auto value = static_cast<std::uint16_t>(state.unpacked[i]);
      state.pcm[2 * i] = static_cast<std::uint8_t>(value & 0xFF);
      state.pcm[2 * i + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    state.hasher.Update(state.pcm);
    state.begin = 0;
    state.end = state.pcm.size();
  }
  return got;
}

std::uint64_t WavpackReader::DecodeErrors() const {
  const State& state = *state_;
  if (state.context == nullptr) return 0;
  return static_cast<std::uint64_t>(std::max(0, WavpackGetNumErrors(state.context)));
}

void WavpackReader::Close() {
  State& state = *state_;
  if (state.context != nullptr) {
    WavpackCloseFile(state.context);
    state.context = nullptr;
  }
  state.head = {};
}

std::string WavpackReader::CueSheetTagOf(const std::string& path) {
  char message[80] = {};
  WavpackContext* context =
      WavpackOpenFileInput(path.c_str(), message, OPEN_TAGS | OPEN_FILE_UTF8, 0);
  if (context == nullptr) return {};
  std::string text;
  const int size = WavpackGetTagItem(context, "cuesheet", nullptr, 0);
  if (size > 0) {
    text.resize(static_cast<std::size_t>(size) + 1);
    const int got = WavpackGetTagItem(context, "cuesheet", text.data(), size + 1);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  WavpackCloseFile(context);
  return text;
}

#endif
