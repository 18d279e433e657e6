#include "report_parts.h"

std::string Line(const std::string& label, const std::string& value) {
  std::string line = "  " + label;
  line.resize(24, ' ');
  return line + value + "\n";
}

void WriteShapeJson(JsonWriter& json, const dts::CoreHeader& h, bool found) {
  Member(json, "sample_rate", found, std::uint64_t{h.sampleRate});
  Member(json, "channels", found && h.TotalChannels() > 0,
         static_cast<std::uint64_t>(h.TotalChannels()));
  json.Key("lfe");
  found ? json.Bool(h.lfe) : json.Null();
  Member(json, "samples_per_frame", found, static_cast<std::uint64_t>(h.SamplesPerFrame()));
  Member(json, "frame_bytes", found, std::uint64_t{h.frameBytes});
}
