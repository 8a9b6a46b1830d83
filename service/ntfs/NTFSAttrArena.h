#pragma once
// Storage for the attribute objects of one parsed MFT record. Every parse of the next record
// reuses the same blocks, so a walk of a whole MFT does not allocate and free one object per
// attribute of every record.

#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class NTFSAttrArena {
 public:
  // Builds a T in the arena; it is destroyed with DestroyOnly, its storage kept until Reset.
  template <class T, class... Args>
  T* Make(Args&&... args) {
    static_assert(sizeof(T) <= kBlockBytes && alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    return new (Take(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
  }
  // Makes all storage free again; every object made since the last reset must be destroyed.
  void Reset();

  // Deleter of the lists that hold the objects: runs the destructor, frees nothing.
  struct DestroyOnly {
    template <class T>
    void operator()(T* object) const {
      object->~T();
    }
  };

 private:
  static constexpr size_t kBlockBytes = 4096;
  // A record with very many attributes leaves no more than this many blocks behind it.
  static constexpr size_t kKeptBlocks = 16;

  void* Take(size_t size, size_t alignment);

  std::vector<std::unique_ptr<std::byte[]>> m_Blocks;
  size_t m_Block = 0;  // the block being filled
  size_t m_Used = 0;   // bytes taken of it
};
