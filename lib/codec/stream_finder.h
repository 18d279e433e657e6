// Both searches over one input: a stream in one of the four forms (dts::Scanner), and DTS frames
// in IEC 61937 bursts (dts::BurstScanner, an S/PDIF capture). Either may be what a file holds,
// raw or as a WAVE or FLAC file's samples, and neither finds the other's: bursts stand apart,
// with zeros between them, where the scanner wants frames back to back. A third search looks for
// a stream in the CD's carriage off its 14-bit word grid (OffGridSearch: wrapped with bytes
// before it). Every byte goes to each until one finds its stream, and from then on to that one
// alone: a file whose stream is found at once costs no more than before. The sink hears only
// the search that found it, as if that search had been the only one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "dts_scanner.h"
#include "iec61937.h"
#include "off_grid_search.h"

class StreamFinder {
 public:
  // `convert`: whether the sink's frames need their 16be bytes (see dts::Scanner).
  StreamFinder(dts::ScanSink& sink, bool convert);
  StreamFinder(const StreamFinder&) = delete;
  StreamFinder& operator=(const StreamFinder&) = delete;

  void Push(std::span<const std::uint8_t> bytes);
  void Finish();

  // The stream's form once found: for bursts, the form of the frames they carry (16be).
  std::optional<dts::Form> FoundForm() const;
  // Whether the stream was found in IEC 61937 bursts.
  bool InBursts() const { return found_ == Found::kBursts; }
  // Whether the stream was found in the 14le carriage off its word grid.
  bool OffGrid() const { return found_ == Found::kOffGrid; }

 private:
  enum class Found { kNothing, kScanner, kBursts, kOffGrid };

  // The gaps that a search reports before the stream is found, summed, to be handed on only by
  // the search that finds it.
  struct Leading {
    bool any = false;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    bool allZero = true;
    void Add(std::uint64_t at, std::uint64_t bytes, bool zero);
    void HandTo(dts::ScanSink& sink);
  };

  class ScannerSide : public dts::ScanSink {
   public:
    explicit ScannerSide(StreamFinder& finder) : finder_(finder) {}
    void OnFrame(const dts::Frame& frame) override;
    void OnGap(const dts::Gap& gap) override;
    std::uint8_t* FrameRoom(std::size_t bytes) override;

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

  // What the search off the grid finds: it speaks only once it has found a stream.
  class OffGridSide : public dts::ScanSink {
   public:
    explicit OffGridSide(StreamFinder& finder) : finder_(finder) {}
    void OnFrame(const dts::Frame& frame) override;
    void OnGap(const dts::Gap& gap) override;

   private:
    // True when the sink is to hear it.
    bool Owns();
    StreamFinder& finder_;
  };

  dts::ScanSink& sink_;
  bool convert_;
  Found found_ = Found::kNothing;
  Leading scannerLeading_;
  Leading burstLeading_;
  ScannerSide scannerSide_;
  BurstSide burstSide_;
  OffGridSide offGridSide_;
  dts::Scanner scanner_;
  dts::BurstScanner bursts_;
  OffGridSearch offGrid_;
};
