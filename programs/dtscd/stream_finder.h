// Both searches over one input: a stream in one of the four forms (dts::Scanner), and DTS frames
// in IEC 61937 bursts (dts::BurstScanner, an S/PDIF capture). Either may be what a file holds,
// raw or as a WAVE or FLAC file's samples, and neither finds the other's: bursts stand apart,
// with zeros between them, where the scanner wants frames back to back. So every byte goes to
// both until one finds its stream, and from then on to that one alone: a file whose stream is
// found at once costs no more than before. The survey hears only the search that found it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "dts_scanner.h"
#include "iec61937.h"
#include "survey.h"

class StreamFinder {
 public:
  // `convert`: whether the survey's frames need their 16be bytes (see dts::Scanner).
  StreamFinder(Survey& survey, bool convert);
  StreamFinder(const StreamFinder&) = delete;
  StreamFinder& operator=(const StreamFinder&) = delete;

  void Push(std::span<const std::uint8_t> bytes);
  void Finish();

  // The stream's form once found: for bursts, the form of the frames they carry (16be).
  std::optional<dts::Form> FoundForm() const;
  // Whether the stream was found in IEC 61937 bursts.
  bool InBursts() const { return found_ == Found::kBursts; }

 private:
  enum class Found { kNothing, kScanner, kBursts };

  // The gaps that a search reports before the stream is found, summed, to be handed on only by
  // the search that finds it.
  struct Leading {
    bool any = false;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool allZero = true;
    void Add(std::uint64_t at, std::uint64_t bytes, bool zero);
    void HandTo(Survey& survey);
  };

  class ScannerSide : public dts::ScanSink {
   public:
    explicit ScannerSide(StreamFinder& finder) : finder_(finder) {}
    void OnFrame(const dts::Frame& frame) override;
    void OnGap(const dts::Gap& gap) override;

   private:
    StreamFinder& finder_;
  };

  class BurstSide : public dts::BurstSink {
   public:
    explicit BurstSide(StreamFinder& finder) : finder_(finder) {}
    void OnBurst(const dts::DtsBurst& burst) override;
    void OnGap(const dts::BurstGap& gap) override;
    // The stretch after the last burst, once the input has ended.
    void End();

   private:
    StreamFinder& finder_;
    // The stretch since the last burst: the zeros of its period, or more.
    Leading since_;
    std::uint64_t period_ = 0;  // of the last burst, in bytes
  };

  Survey& survey_;
  bool convert_;
  Found found_ = Found::kNothing;
  Leading scannerLeading_;
  Leading burstLeading_;
  ScannerSide scannerSide_;
  BurstSide burstSide_;
  dts::Scanner scanner_;
  dts::BurstScanner bursts_;
};
