// A window class with a heap of one block: `new` hands out the same block
// again as soon as it has been given back, as a real heap often does with the
// block it was just handed. The sanitizer's heap never reuses a block at
// once, which would hide a window made at the address of a dead one.
#pragma once

#include <cstddef>
#include <new>

namespace uitest {

template <class T>
class OneBlockHeap : public T {
 public:
  using T::T;

  static void* operator new(std::size_t size) {
    if (used_ || size > sizeof(block_)) return ::operator new(size);
    used_ = true;
    return block_;
  }
  static void operator delete(void* p) {
    if (p == static_cast<void*>(block_)) {
      used_ = false;
      return;
    }
    ::operator delete(p);
  }

 private:
  alignas(T) static inline unsigned char block_[sizeof(T)];
  static inline bool used_ = false;
};

}  // namespace uitest
