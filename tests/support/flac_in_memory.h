// A FLAC encoder's output in memory, written where it seeks to: at the end the encoder goes back
// to fill in the STREAMINFO block (the sample count and the MD5 signature), as it does in a file.
// For tests that make FLAC files of their own with libFLAC.
#pragma once

#include <FLAC/stream_encoder.h>

#include <cstring>

#include "test_files.h"

struct FlacInMemory {
  Bytes bytes;
  std::size_t position = 0;

  // Starts `encoder`, set up by the caller, writing here.
  FLAC__StreamEncoderInitStatus Init(FLAC__StreamEncoder* encoder) {
    return FLAC__stream_encoder_init_stream(encoder, WriteAt, SeekTo, Tell, nullptr, this);
  }

 private:
  static FLAC__StreamEncoderWriteStatus WriteAt(const FLAC__StreamEncoder* /*encoder*/,
                                                const FLAC__byte buffer[], size_t bytes,
                                                uint32_t /*samples*/, uint32_t /*frame*/,
                                                void* client) {
    auto& memory = *static_cast<FlacInMemory*>(client);
    if (memory.bytes.size() < memory.position + bytes) {
      memory.bytes.resize(memory.position + bytes);
    }
    std::memcpy(memory.bytes.data() + memory.position, buffer, bytes);
    memory.position += bytes;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
  }
  static FLAC__StreamEncoderSeekStatus SeekTo(const FLAC__StreamEncoder* /*encoder*/,
                                              FLAC__uint64 offset, void* client) {
    static_cast<FlacInMemory*>(client)->position = static_cast<std::size_t>(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
  }
  static FLAC__StreamEncoderTellStatus Tell(const FLAC__StreamEncoder* /*encoder*/,
                                            FLAC__uint64* offset, void* client) {
    *offset = static_cast<FlacInMemory*>(client)->position;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
  }
};
