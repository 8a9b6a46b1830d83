/*
 * Builds labelled byte sequences that break the frame layout. A frame is an 8-byte body length
 * followed by the body, whose fixed part takes 17 bytes (1 + 4 + 8 + 4) before the values. The
 * helpers write what they are given and check nothing, so a declared length or count can disagree
 * with the bytes that follow.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Hand-made frames that a reader must refuse.
struct MalformedFrame {
  std::string name;
  std::vector<uint8_t> bytes;
};

// Lowest byte first: 1000 in 8 bytes becomes E8 03 and six zeros. A size above 8 would shift past
// the width of value, which is undefined.
inline void appendLittleEndian(std::vector<uint8_t>& out, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A frame whose body length field says `declared` and whose body is `body`.
inline std::vector<uint8_t> rawFrame(uint64_t declared, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> out;
  appendLittleEndian(out, declared, 8);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// kind, index, reply id, count, then `values` bytes.
inline std::vector<uint8_t> rawBody(uint8_t kind, uint32_t count, const std::vector<uint8_t>& values) {
  std::vector<uint8_t> body;
  body.push_back(kind);
  appendLittleEndian(body, 1, 4);
  appendLittleEndian(body, 7, 8);
  appendLittleEndian(body, count, 4);
  body.insert(body.end(), values.begin(), values.end());
  return body;
}

inline std::vector<MalformedFrame> malformedFrames() {
  // Declares the body's true size, so the fault lies inside the body.
  auto framed = [](const std::vector<uint8_t>& body) { return rawFrame(body.size(), body); };
  std::vector<uint8_t> textPastBody = {1};
  appendLittleEndian(textPastBody, 1000, 8);
  textPastBody.insert(textPastBody.end(), {'a', 'b'});
  // The length is 2^64 - 1: a bounds check that adds it to an offset wraps round.
  std::vector<uint8_t> hugeText = {1};
  appendLittleEndian(hugeText, ~0ull, 8);
  return {
      {"Oversized", rawFrame(2ull << 30, rawBody(1, 0, {}))},
      {"ShorterThanItsHeader", rawFrame(3, {1, 0, 0})},
      {"UnknownKind", framed(rawBody(9, 0, {}))},
      {"TooManyValues", framed(rawBody(1, 65, {}))},
      {"UnknownTag", framed(rawBody(1, 1, {7}))},
      {"BooleanNeitherZeroNorOne", framed(rawBody(1, 1, {2, 2}))},
      {"TextLongerThanFrame", framed(rawBody(1, 1, textPastBody))},
      {"TextLengthWraps", framed(rawBody(1, 1, hugeText))},
      {"FewerValuesThanCounted", framed(rawBody(1, 2, {2, 1}))},
      {"TrailingBytes", framed(rawBody(1, 0, {0, 0, 0}))},
      {"IntegerCutShort", framed(rawBody(1, 1, {3, 1, 2}))},
  };
}
