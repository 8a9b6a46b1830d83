/*
 * Holds one property-list value as a tagged variant with typed access to it. The factories choose
 * the alternative, the accessors read it back without converting between kinds, and the dictionary
 * helpers go through asDictionary, so a value of another kind stays as it is. Arrays and
 * dictionaries contain further values, so copying one copies its whole subtree.
 */
#include "PropertyList.h"

namespace foundation {

// A default-constructed variant would hold its first alternative, a false bool, so the empty
// dictionary is given outright.
PlistValue::PlistValue() : m_Storage(PlistDictionary{}) {}
PlistValue::PlistValue(Storage storage) : m_Storage(std::move(storage)) {}

// Naming the alternative keeps implicit conversions between bool, int64_t and double out of the
// choice.
PlistValue PlistValue::Boolean(bool value) { return PlistValue(Storage(std::in_place_type<bool>, value)); }
PlistValue PlistValue::Integer(int64_t value) { return PlistValue(Storage(std::in_place_type<int64_t>, value)); }
PlistValue PlistValue::Real(double value) { return PlistValue(Storage(std::in_place_type<double>, value)); }
PlistValue PlistValue::String(std::string value) {
  return PlistValue(Storage(std::in_place_type<std::string>, std::move(value)));
}
PlistValue PlistValue::Data(PlistData value) { return PlistValue(Storage(std::in_place_type<PlistData>, std::move(value))); }
PlistValue PlistValue::Date(PlistDate value) { return PlistValue(Storage(std::in_place_type<PlistDate>, value)); }
PlistValue PlistValue::Array(PlistArray value) {
  return PlistValue(Storage(std::in_place_type<PlistArray>, std::move(value)));
}
PlistValue PlistValue::Dictionary(PlistDictionary value) {
  return PlistValue(Storage(std::in_place_type<PlistDictionary>, std::move(value)));
}

// Holds only while Type lists its kinds in the order of Storage's alternatives: index 3 is both
// std::string and Type::String. Reordering one alone mislabels values.
PlistValue::Type PlistValue::type() const { return static_cast<Type>(m_Storage.index()); }

namespace {
template <typename T, typename Storage>
std::optional<T> CopyIf(const Storage& storage) {
  if (const T* value = std::get_if<T>(&storage)) return *value;
  return std::nullopt;
}
}  // namespace

std::optional<bool> PlistValue::asBool() const { return CopyIf<bool>(m_Storage); }
std::optional<int64_t> PlistValue::asInteger() const { return CopyIf<int64_t>(m_Storage); }
std::optional<double> PlistValue::asReal() const { return CopyIf<double>(m_Storage); }
std::optional<PlistDate> PlistValue::asDate() const { return CopyIf<PlistDate>(m_Storage); }
const std::string* PlistValue::asString() const { return std::get_if<std::string>(&m_Storage); }
const PlistData* PlistValue::asData() const { return std::get_if<PlistData>(&m_Storage); }
const PlistArray* PlistValue::asArray() const { return std::get_if<PlistArray>(&m_Storage); }
PlistArray* PlistValue::asArray() { return std::get_if<PlistArray>(&m_Storage); }
const PlistDictionary* PlistValue::asDictionary() const { return std::get_if<PlistDictionary>(&m_Storage); }
PlistDictionary* PlistValue::asDictionary() { return std::get_if<PlistDictionary>(&m_Storage); }

// The pointer leads into this value's own map, so it dies with the entry or the dictionary.
const PlistValue* PlistValue::find(const std::string& key) const {
  const auto* dictionary = asDictionary();
  if (dictionary == nullptr) return nullptr;
  const auto found = dictionary->find(key);
  return found == dictionary->end() ? nullptr : &found->second;
}

void PlistValue::set(const std::string& key, PlistValue value) {
  if (auto* dictionary = asDictionary()) dictionary->insert_or_assign(key, std::move(value));
}

void PlistValue::remove(const std::string& key) {
  if (auto* dictionary = asDictionary()) dictionary->erase(key);
}

// The kind counts too: Integer(1) and Real(1.0) differ, and a Real holding NaN does not even equal
// itself.
bool PlistValue::operator==(const PlistValue& other) const { return m_Storage == other.m_Storage; }

}  // namespace foundation
