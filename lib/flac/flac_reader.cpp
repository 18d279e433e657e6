#include "flac_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "md5_queue.h"

#ifdef WAVWRAP_HAVE_FLAC
#include <FLAC/stream_decoder.h>
#endif

struct FlacReader::State {
  ByteSource* file = nullptr;
  std::span<const std::uint8_t> head;  // what is left of the bytes read before Open()
  Error error = Error::kNone;
  std::uint64_t decodeErrors = 0;
  // Errors since the last block written: damage once another block follows (libFLAC's silence
  // for what it could not decode, or sound), or at the end of a file that holds its samples
  // whole; at the end of a file cut short, the cut frame's.
  std::uint64_t pendingErrors = 0;
  std::uint64_t decodedBytes = 0;  // of the samples, as the blocks are written
  bool silenceNext = false;        // the next block written is libFLAC's silence for a bad frame
  std::vector<FlacReader::ByteRange> silenced;
  Md5 md5 = Md5::kUnchecked;
  bool haveInfo = false;
  bool md5Stored = false;
  bool ended = false;
  std::uint32_t sampleRate = 0;
  std::uint32_t channels = 0;
  std::uint32_t bitsPerSample = 0;
  std::uint64_t declaredSamples = 0;
  std::optional<cue::CueSheet> cueSheet;  // of the CUESHEET block
  std::string cueSheetTag;
  Md5Sum::Digest signature{};  // the MD5 of the samples that the file carries
  // The decoded blocks as WAVE data bytes, on their way to Read() and, on a thread of its own
  // where the machine has more than one core, into the MD5 of them.
  std::unique_ptr<Md5Queue> queue;
#ifdef WAVWRAP_HAVE_FLAC
  FLAC__StreamDecoder* decoder = nullptr;
#endif
};

FlacReader::FlacReader(bool md5Thread) : state_(std::make_unique<State>()), md5Thread_(md5Thread) {}

FlacReader::~FlacReader() { Close(); }

bool FlacReader::StartsAsFlac(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "fLaC", 4) == 0;
}

FlacReader::Error FlacReader::LastError() const { return state_->error; }
std::uint64_t FlacReader::DecodeErrors() const { return state_->decodeErrors; }
const std::vector<FlacReader::ByteRange>& FlacReader::SilencedRanges() const {
  return state_->silenced;
}
FlacReader::Md5 FlacReader::Md5Result() const { return state_->md5; }
std::uint32_t FlacReader::SampleRate() const { return state_->sampleRate; }
std::uint32_t FlacReader::Channels() const { return state_->channels; }
std::uint64_t FlacReader::DeclaredSampleCount() const { return state_->declaredSamples; }
const std::optional<cue::CueSheet>& FlacReader::CueSheetBlock() const { return state_->cueSheet; }
const std::string& FlacReader::CueSheetTag() const { return state_->cueSheetTag; }

#ifndef WAVWRAP_HAVE_FLAC

bool FlacReader::Available() { return false; }

bool FlacReader::Open(ByteSource& /*file*/, std::span<const std::uint8_t> /*head*/) {
  state_->error = Error::kNotBuilt;
  return false;
}

std::size_t FlacReader::Read(std::uint8_t* /*destination*/, std::size_t /*count*/) { return 0; }

void FlacReader::Close() {}

#else

namespace {

FLAC__StreamDecoderReadStatus ReadCallback(const FLAC__StreamDecoder* /*decoder*/,
                                           FLAC__byte buffer[], size_t* bytes, void* client) {
  auto& state = *static_cast<FlacReader::State*>(client);
  if (!state.head.empty()) {
    const std::size_t n = std::min(*bytes, state.head.size());
    std::memcpy(buffer, state.head.data(), n);
    state.head = state.head.subspan(n);
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  *bytes = state.file->Read(buffer, *bytes);
  if (*bytes > 0) return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  if (state.file->Failed()) {
    state.error = FlacReader::Error::kRead;
    return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
  }
  return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

// Samples `from` to `to` of `count` channels, as WAVE data bytes at `out`.
void Interleave(const FLAC__int32* const channels[], std::uint32_t count, std::uint32_t from,
                std::uint32_t to, std::uint8_t* out) {
  if (count == 2) {  // a CD's: both samples in one 32-bit store, which compilers make of these
    const FLAC__int32* left = channels[0];
    const FLAC__int32* right = channels[1];
    for (std::uint32_t i = from; i < to; ++i, out += 4) {
      const std::uint32_t both = static_cast<std::uint16_t>(left[i]) |
                                 static_cast<std::uint32_t>(static_cast<std::uint16_t>(right[i]))
                                     << 16;
      out[0] = static_cast<std::uint8_t>(both);
      out[1] = static_cast<std::uint8_t>(both >> 8);
      out[2] = static_cast<std::uint8_t>(both >> 16);
      out[3] = static_cast<std::uint8_t>(both >> 24);
    }
    return;
  }
  for (std::uint32_t i = from; i < to; ++i) {
    for (std::uint32_t c = 0; c < count; ++c) {
      const auto value = static_cast<std::uint16_t>(channels[c][i]);
      *out++ = static_cast<std::uint8_t>(value & 0xFF);
      *out++ = static_cast<std::uint8_t>(value >> 8);
    }
  }
}

FLAC__StreamDecoderWriteStatus WriteCallback(const FLAC__StreamDecoder* /*decoder*/,
                                             const FLAC__Frame* frame,
                                             const FLAC__int32* const channels[], void* client) {
  auto& state = *static_cast<FlacReader::State*>(client);
  const std::uint32_t count = frame->header.channels;
  const std::uint32_t length = frame->header.blocksize;
  // A stream may not change its shape midway: the bytes would no longer be one WAVE file's.
  if (frame->header.bits_per_sample != 16 || count != state.channels) {
    state.error = FlacReader::Error::kNot16Bit;
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  // The block goes into the queue as it is made; the ring's end may cut it in two.
  const Md5Queue::Room room = state.queue->Reserve(length);
  const auto firstUnits = static_cast<std::uint32_t>(room.firstUnits);
  Interleave(channels, count, 0, firstUnits, room.first);
  Interleave(channels, count, firstUnits, length, room.second);
  state.queue->Commit();
  const std::uint64_t bytes = std::uint64_t{length} * count * 2;
  // After an error, the blocks of silence are libFLAC's, in place of what it could not decode;
  // the first block of sound ends them.
  if (state.silenceNext) {
    bool silent = true;
    for (std::uint32_t c = 0; c < count && silent; ++c) {
      silent = std::all_of(channels[c], channels[c] + length, [](FLAC__int32 v) { return v == 0; });
    }
    std::vector<FlacReader::ByteRange>& ranges = state.silenced;
    if (!silent) {
      state.silenceNext = false;
    } else if (!ranges.empty() && ranges.back().end == state.decodedBytes) {
      ranges.back().end += bytes;
    } else if (ranges.size() < FlacReader::kMostSilenced) {
      ranges.push_back({state.decodedBytes, state.decodedBytes + bytes});
    }
  }
  state.decodedBytes += bytes;
  state.decodeErrors += state.pendingErrors;
  state.pendingErrors = 0;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// A text field of the block: up to its first NUL, within its size.
template <std::size_t N>
std::string Bounded(const char (&field)[N]) {
  const std::string_view text(field, N);
  return std::string(text.substr(0, text.find('\0')));
}

// The CUESHEET block as a sheet over this file's bytes (STREAMINFO, which comes first, gave the
// channels): nothing where its tracks do not make one.
std::optional<cue::CueSheet> SheetOfBlock(const FLAC__StreamMetadata_CueSheet& block,
                                          std::uint32_t channels) {
  cue::CueSheet sheet;
  sheet.catalog = Bounded(block.media_catalog_number);
  sheet.files = {{"", "FLAC"}};
  const std::uint64_t bytesPerSample = std::uint64_t{channels} * 2;
  constexpr std::uint64_t kSamplesPerFrame = cue::kBytesPerFrame / 4;
  for (std::uint32_t t = 0; t < block.num_tracks; ++t) {
    const FLAC__StreamMetadata_CueSheet_Track& from = block.tracks[t];
    // The lead-out (170 on a CD, 255 elsewhere) only marks where the last track ends.
    if (from.number == 0 || from.number > 99) continue;
    cue::Track track;
    track.number = from.number;
    if (!sheet.tracks.empty() && track.number <= sheet.tracks.back().number) return std::nullopt;
    track.type = from.type == 0 ? "AUDIO" : "MODE1/2352";
    track.isrc = Bounded(from.isrc);
    if (from.pre_emphasis != 0) track.flags = {"PRE"};
    for (std::uint32_t i = 0; i < from.num_indices; ++i) {
      const std::uint64_t sample = from.offset + from.indices[i].offset;
      track.indexes.emplace_back(from.indices[i].number, 0,
                                 static_cast<std::uint32_t>(sample / kSamplesPerFrame),
                                 sample * bytesPerSample);
    }
    if (std::none_of(track.indexes.begin(), track.indexes.end(),
                     [](const cue::Index& index) { return index.number == 1; })) {
      return std::nullopt;
    }
    sheet.tracks.push_back(std::move(track));
  }
  if (sheet.tracks.empty()) return std::nullopt;
  return sheet;
}

// The value of the first NAME=value comment whose name is CUESHEET, in any case.
void FindCueSheetTag(const FLAC__StreamMetadata_VorbisComment& comments, std::string& tag) {
  constexpr std::string_view kName = "CUESHEET=";
  for (std::uint32_t i = 0; i < comments.num_comments && tag.empty(); ++i) {
    const std::string_view entry(reinterpret_cast<const char*>(comments.comments[i].entry),
                                 comments.comments[i].length);
    if (entry.size() < kName.size()) continue;
    bool named = true;
    for (std::size_t k = 0; k < kName.size(); ++k) {
      const char c =
          entry[k] >= 'a' && entry[k] <= 'z' ? static_cast<char>(entry[k] - 32) : entry[k];
      named = named && c == kName[k];
    }
    if (named) tag = std::string(entry.substr(kName.size()));
  }
}

void MetadataCallback(const FLAC__StreamDecoder* /*decoder*/, const FLAC__StreamMetadata* metadata,
                      void* client) {
  auto& state = *static_cast<FlacReader::State*>(client);
  if (metadata->type == FLAC__METADATA_TYPE_CUESHEET) {
    state.cueSheet = SheetOfBlock(metadata->data.cue_sheet, state.channels);
    return;
  }
  if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
    FindCueSheetTag(metadata->data.vorbis_comment, state.cueSheetTag);
    return;
  }
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  const FLAC__StreamMetadata_StreamInfo& info = metadata->data.stream_info;
  state.haveInfo = true;
  state.sampleRate = info.sample_rate;
  state.channels = info.channels;
  state.bitsPerSample = info.bits_per_sample;
  state.declaredSamples = info.total_samples;
  state.md5Stored = std::any_of(std::begin(info.md5sum), std::end(info.md5sum),
                                [](FLAC__byte b) { return b != 0; });
  std::copy(std::begin(info.md5sum), std::end(info.md5sum), state.signature.begin());
}

void ErrorCallback(const FLAC__StreamDecoder* /*decoder*/,
                   FLAC__StreamDecoderErrorStatus /*status*/, void* client) {
  // libFLAC finds the next frame by itself; the damage is counted, not fatal. What it could
  // not decode it writes as silence after this (a frame whose CRC does not match, the frames
  // passed over to find the sync again).
  auto& state = *static_cast<FlacReader::State*>(client);
  ++state.pendingErrors;
  state.silenceNext = true;
}

// The end of the samples: the errors since the last frame counted or not, and the MD5 checked.
void FinishStream(FlacReader::State& state) {
  state.ended = true;
  FLAC__stream_decoder_finish(state.decoder);
  const bool cutShort =
      state.declaredSamples > 0 && state.decodedBytes < state.declaredSamples * state.channels * 2;
  if (!cutShort) state.decodeErrors += state.pendingErrors;
  state.pendingErrors = 0;
  const bool matches = state.queue->Finish() == state.signature;
  // The signature of a file cut short, and not damaged before the cut, is of samples it no
  // longer holds: it says nothing of those it holds.
  if (!state.md5Stored) {
    state.md5 = FlacReader::Md5::kMissing;
  } else if (cutShort && state.decodeErrors == 0) {
    state.md5 = FlacReader::Md5::kUnchecked;
  } else {
    state.md5 = matches ? FlacReader::Md5::kMatches : FlacReader::Md5::kMismatch;
  }
}

}  // namespace

bool FlacReader::Available() { return true; }

bool FlacReader::Open(ByteSource& file, std::span<const std::uint8_t> head) {
  Close();
  *state_ = State{};
  State& state = *state_;
  state.file = &file;
  state.head = head;
  state.decoder = FLAC__stream_decoder_new();
  if (state.decoder == nullptr) {
    state.error = Error::kDecode;
    return false;
  }
  // Our own MD5 of the samples, on a second core where there is one, takes the place of
  // libFLAC's, which would cost the decoding a third of its time.
  FLAC__stream_decoder_set_md5_checking(state.decoder, 0);
  // The file's own sheet: a CUESHEET block, or the sheet's text in a tag.
  FLAC__stream_decoder_set_metadata_respond(state.decoder, FLAC__METADATA_TYPE_CUESHEET);
  FLAC__stream_decoder_set_metadata_respond(state.decoder, FLAC__METADATA_TYPE_VORBIS_COMMENT);
  if (FLAC__stream_decoder_init_stream(state.decoder, ReadCallback, nullptr, nullptr, nullptr,
                                       nullptr, WriteCallback, MetadataCallback, ErrorCallback,
                                       &state) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    state.error = Error::kDecode;
    Close();
    return false;
  }
  const bool read = FLAC__stream_decoder_process_until_end_of_metadata(state.decoder) != 0;
  // A file cut short after its STREAMINFO, before its first frame, holds no samples; how many it
  // lacks is known all the same.
  const bool cutInMetadata =
      !read && state.haveInfo &&
      FLAC__stream_decoder_get_state(state.decoder) == FLAC__STREAM_DECODER_END_OF_STREAM;
  if (state.error == Error::kNone) {
    if ((!read && !cutInMetadata) || !state.haveInfo) {
      state.error = Error::kNotFlac;
    } else if (state.bitsPerSample != 16) {
      state.error = Error::kNot16Bit;
    }
  }
  if (state.error != Error::kNone) {
    Close();
    return false;
  }
  state.queue = std::make_unique<Md5Queue>(std::size_t{state.channels} * 2, md5Thread_);
  state.ended = cutInMetadata;
  return true;
}

std::size_t FlacReader::Read(std::uint8_t* destination, std::size_t count) {
  State& state = *state_;
  std::size_t got = 0;
  while (got < count) {
    if (state.queue != nullptr && state.queue->Unread() > 0) {
      got += state.queue->Read(destination + got, count - got);
      continue;
    }
    if (state.decoder == nullptr || state.ended || state.error != Error::kNone) break;
    const bool ok = FLAC__stream_decoder_process_single(state.decoder) != 0;
    const FLAC__StreamDecoderState now = FLAC__stream_decoder_get_state(state.decoder);
    if (now == FLAC__STREAM_DECODER_END_OF_STREAM) {
      FinishStream(state);
    } else if (!ok && state.error == Error::kNone) {
      state.error = Error::kDecode;
    }
  }
  return got;
}

void FlacReader::Close() {
  State& state = *state_;
  if (state.decoder != nullptr) {
    FLAC__stream_decoder_delete(state.decoder);
    state.decoder = nullptr;
  }
  state.queue.reset();
  state.head = {};
}

#endif
