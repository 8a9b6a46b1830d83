/*
 * Converts between C++ types and the XPCValue that carries them. encode wraps its argument in the
 * matching alternative; decode checks which alternative arrived, moves the content out and returns
 * true, or returns false and leaves the output untouched. Kinds are never converted into one
 * another.
 */
#pragma once

#include "XPCValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Maps a C++ type onto the value it travels as. A text or block that may be nil is an optional;
// a plain std::string or byte vector must not arrive nil.
template <class T>
struct XPCCodec;

template <>
struct XPCCodec<std::string> {
  static XPCValue encode(std::string value) { return XPCText{std::move(value)}; }
  static bool decode(XPCValue&& value, std::string& out) {
    auto* text = std::get_if<XPCText>(&value);
    // Two different refusals: a null pointer means the value is of another kind, an empty optional
    // means a nil text arrived. An empty but present text passes.
    if (!text || !*text) return false;
    out = std::move(**text);
    return true;
  }
};

template <>
struct XPCCodec<std::optional<std::string>> {
  static XPCValue encode(std::optional<std::string> value) { return XPCText{std::move(value)}; }
  static bool decode(XPCValue&& value, std::optional<std::string>& out) {
    auto* text = std::get_if<XPCText>(&value);
    // Only a wrong kind fails here; nil is handed on as an empty optional.
    if (!text) return false;
    out = std::move(*text);
    return true;
  }
};

template <>
struct XPCCodec<std::vector<uint8_t>> {
  static XPCValue encode(std::vector<uint8_t> value) { return XPCData{std::move(value)}; }
  static bool decode(XPCValue&& value, std::vector<uint8_t>& out) {
    auto* data = std::get_if<XPCData>(&value);
    if (!data || !*data) return false;
    out = std::move(**data);
    return true;
  }
};

template <>
struct XPCCodec<std::optional<std::vector<uint8_t>>> {
  static XPCValue encode(std::optional<std::vector<uint8_t>> value) { return XPCData{std::move(value)}; }
  static bool decode(XPCValue&& value, std::optional<std::vector<uint8_t>>& out) {
    auto* data = std::get_if<XPCData>(&value);
    if (!data) return false;
    out = std::move(*data);
    return true;
  }
};

// bool, int64_t and uint64_t travel as themselves.
template <class Scalar>
struct XPCScalarCodec {
  static XPCValue encode(Scalar value) { return value; }
  static bool decode(XPCValue&& value, Scalar& out) {
    // The alternative must match exactly: a 5 sent as int64_t does not decode as uint64_t.
    auto* scalar = std::get_if<Scalar>(&value);
    if (!scalar) return false;
    out = *scalar;
    return true;
  }
};
// The primary template has no body, so using a type without a specialization fails to compile.
template <> struct XPCCodec<bool> : XPCScalarCodec<bool> {};
template <> struct XPCCodec<int64_t> : XPCScalarCodec<int64_t> {};
template <> struct XPCCodec<uint64_t> : XPCScalarCodec<uint64_t> {};
