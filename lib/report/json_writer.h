// A small JSON writer: arrays, objects and scalars, indented two spaces a level, into a string.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// `text` as a JSON string, quotes included. Valid UTF-8 is kept as it is, apart from the quote,
// the backslash and the control characters, which are escaped; every byte that is not part of
// valid UTF-8 becomes \u00XX with the byte's value, so that any name gives a valid document.
std::string JsonString(std::string_view text);

class JsonWriter {
 public:
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  // The key of the next value, inside an object.
  void Key(std::string_view key);
  void String(std::string_view text) { Value(JsonString(text)); }
  void Number(std::uint64_t value) { Value(std::to_string(value)); }
  void Number(double value);
  void Bool(bool value) { Value(value ? "true" : "false"); }
  void Null() { Value("null"); }

  // The document so far; whole once every array and object is closed.
  const std::string& Text() const { return text_; }
  // The text written since the last Take(), which leaves the writer where it was in the
  // document: a long document goes out piece by piece and is never held whole.
  std::string Take() { return std::exchange(text_, std::string()); }

 private:
  void Open(char bracket);
  void Close(char bracket);
  void Value(std::string_view literal);
  // Before a value or a key: the comma and the line break that it needs.
  void Separate();

  std::string text_;
  std::vector<bool> empty_;  // one per open array or object: nothing in it yet
  bool afterKey_ = false;
};

// A member whose number is null where it is not `known`.
void Member(JsonWriter& json, const char* key, bool known, double value);
void Member(JsonWriter& json, const char* key, bool known, std::uint64_t value);
