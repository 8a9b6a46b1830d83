#pragma once
// Owning list of parsed objects, kept in the order they were appended. The deleter says how an
// object ends (objects built in an arena are only destroyed).

#include <cstdint>
#include <memory>
#include <vector>

template <class T, class Deleter = std::default_delete<T>>
class CSList {
 public:
  uint32_t GetCount() const { return uint32_t(m_Items.size()); }
  bool IsEmpty() const { return m_Items.empty(); }
  using Owner = std::unique_ptr<T, Deleter>;
  void Append(Owner item) { m_Items.push_back(std::move(item)); }
  void RemoveAll() { m_Items.clear(); }
  template <class Predicate>
  void RemoveIf(Predicate predicate) {
    std::erase_if(m_Items, [&](const Owner& item) { return predicate(item.get()); });
  }
  T* GetHead() const { return m_Items.empty() ? nullptr : m_Items.front().get(); }
  T* Get(uint32_t index) const { return index < m_Items.size() ? m_Items[index].get() : nullptr; }

  auto begin() const { return m_Items.begin(); }
  auto end() const { return m_Items.end(); }

 private:
  std::vector<Owner> m_Items;
};
