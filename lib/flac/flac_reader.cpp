#include "flac_reader.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#ifdef WAVWRAP_HAVE_FLAC
#include <FLAC/stream_decoder.h>
#endif

struct FlacReader::State {
  ByteSource* file = nullptr;
  std::span<const std::uint8_t> head;  // what is left of the bytes read before Open()
  Error error = Error::kNone;
  std::uint64_t decodeErrors = 0;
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
  // The last decoded block as WAVE data bytes; the unread ones are [begin, end).
  std::vector<std::uint8_t> pcm;
  std::size_t begin = 0;
  std::size_t end = 0;
#ifdef WAVWRAP_HAVE_FLAC
  FLAC__StreamDecoder* decoder = nullptr;
#endif
};

FlacReader::FlacReader() : state_(std::make_unique<State>()) {}

FlacReader::~FlacReader() { Close(); }

bool FlacReader::StartsAsFlac(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && std::memcmp(bytes.data(), "fLaC", 4) == 0;
}

FlacReader::Error FlacReader::LastError() const { return state_->error; }
std::uint64_t FlacReader::DecodeErrors() const { return state_->decodeErrors; }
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
  state.pcm.resize(std::size_t{length} * count * 2);
  std::uint8_t* out = state.pcm.data();
  for (std::uint32_t i = 0; i < length; ++i) {
    for (std::uint32_t c = 0; c < count; ++c) {
      const auto value = static_cast<std::uint16_t>(channels[c][i]);
      *out++ = static_cast<std::uint8_t>(value & 0xFF);
      *out++ = static_cast<std::uint8_t>(value >> 8);
    }
  }
  state.begin = 0;
  state.end = state.pcm.size();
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
}

void ErrorCallback(const FLAC__StreamDecoder* /*decoder*/,
                   FLAC__StreamDecoderErrorStatus /*status*/, void* client) {
  // libFLAC finds the next frame by itself; the damage is counted, not fatal.
  ++static_cast<FlacReader::State*>(client)->decodeErrors;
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
  FLAC__stream_decoder_set_md5_checking(state.decoder, 1);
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
  if (state.error == Error::kNone) {
    if (!read || !state.haveInfo) {
      state.error = Error::kNotFlac;
    } else if (state.bitsPerSample != 16) {
      state.error = Error::kNot16Bit;
    }
  }
  if (state.error != Error::kNone) {
    Close();
    return false;
  }
  return true;
}

std::size_t FlacReader::Read(std::uint8_t* destination, std::size_t count) {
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
    if (state.decoder == nullptr || state.ended || state.error != Error::kNone) break;
    const bool ok = FLAC__stream_decoder_process_single(state.decoder) != 0;
    const FLAC__StreamDecoderState now = FLAC__stream_decoder_get_state(state.decoder);
    if (now == FLAC__STREAM_DECODER_END_OF_STREAM) {
      state.ended = true;
      // finish() compares the signature with the samples decoded.
      const bool matches = FLAC__stream_decoder_finish(state.decoder) != 0;
      state.md5 = !state.md5Stored ? Md5::kMissing : matches ? Md5::kMatches : Md5::kMismatch;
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
  state.head = {};
}

#endif
