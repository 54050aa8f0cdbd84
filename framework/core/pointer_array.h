// CPointerArray: the growable array behind every list of the framework
// (sections, packages, windows, cached frames, sounds). Elements are small
// values stored by value: object pointers (the common case), ints or points.
// The array never owns what a pointer element points to.
//
// Growth: without a set step the block grows by size / 8 elements, clamped
// to 4..1024, so appending one element at a time gives the capacities
// 1, 5, 9, 13, ... Every slot between the old size and a larger new size is
// zeroed; the block is not shrunk by RemoveAt.
#pragma once

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// A point element of CPointArray.
struct ZPoint {
  int x;
  int y;
  bool operator==(const ZPoint& o) const { return x == o.x && y == o.y; }
  bool operator!=(const ZPoint& o) const { return !(*this == o); }
};

template <class T>
class CPointerArray {
  static_assert(std::is_trivially_copyable_v<T>,
                "CPointerArray holds plain values (pointers, numbers, points)");

 public:
  CPointerArray() = default;
  ~CPointerArray() { std::free(m_pData); }
  CPointerArray(const CPointerArray&) = delete;
  CPointerArray& operator=(const CPointerArray&) = delete;
  CPointerArray(CPointerArray&& o) noexcept
      : m_pData(o.m_pData), m_nSize(o.m_nSize), m_nCapacity(o.m_nCapacity), m_nGrowBy(o.m_nGrowBy) {
    o.m_pData = nullptr;
    o.m_nSize = o.m_nCapacity = 0;
  }
  CPointerArray& operator=(CPointerArray&& o) noexcept {
    if (this != &o) {
      std::free(m_pData);
      m_pData = o.m_pData;
      m_nSize = o.m_nSize;
      m_nCapacity = o.m_nCapacity;
      m_nGrowBy = o.m_nGrowBy;
      o.m_pData = nullptr;
      o.m_nSize = o.m_nCapacity = 0;
    }
    return *this;
  }

  // Sets the size. A step other than -1 is stored first (0 = automatic).
  // Size 0 frees the block; the first block is exactly newSize elements;
  // beyond the capacity the block grows to max(newSize, capacity + step).
  // Slots from the old size up to newSize are zeroed. A negative size
  // changes nothing.
  void SetSize(int newSize, int growBy = -1) {
    if (growBy != -1) m_nGrowBy = growBy < 0 ? 0 : growBy;
    if (newSize < 0) return;
    if (newSize == 0) {
      std::free(m_pData);
      m_pData = nullptr;
      m_nSize = m_nCapacity = 0;
      return;
    }
    if (m_pData == nullptr) {
      m_pData = Allocate(newSize);
      m_nCapacity = newSize;
      ZeroSlots(m_pData, 0, newSize);
    } else if (newSize <= m_nCapacity) {
      if (newSize > m_nSize) ZeroSlots(m_pData, m_nSize, newSize);
    } else {
      int step = m_nGrowBy;
      if (step == 0) step = std::clamp(m_nSize / 8, 4, 1024);
      int64_t grown = static_cast<int64_t>(m_nCapacity) + step;
      int newCapacity = static_cast<int>(std::min<int64_t>(std::max<int64_t>(newSize, grown), INT32_MAX));
      T* block = Allocate(newCapacity);
      if (m_nSize > 0) std::memcpy(static_cast<void*>(block), m_pData, sizeof(T) * m_nSize);
      ZeroSlots(block, m_nSize, newSize);
      std::free(m_pData);
      m_pData = block;
      m_nCapacity = newCapacity;
    }
    m_nSize = newSize;
  }

  // Removes count elements at index by moving the tail down. The range is
  // cut to the elements present; nothing happens outside them.
  void RemoveAt(int index, int count = 1) {
    if (index < 0 || index >= m_nSize || count <= 0) return;
    if (count > m_nSize - index) count = m_nSize - index;
    int tail = m_nSize - index - count;
    if (tail > 0) std::memmove(static_cast<void*>(m_pData + index), m_pData + index + count, sizeof(T) * tail);
    m_nSize -= count;
  }

  // Appends one element (SetSize(size + 1) and a store); returns its index.
  int Add(const T& value) {
    int index = m_nSize;
    SetSize(m_nSize + 1, -1);
    m_pData[index] = value;
    return index;
  }

  // Inserts one element before index (index == size appends); returns the
  // index it took, or -1 for an index outside 0..size.
  int InsertAt(int index, const T& value) {
    if (index < 0 || index > m_nSize) return -1;
    int oldSize = m_nSize;
    SetSize(m_nSize + 1, -1);
    if (oldSize > index)
      std::memmove(static_cast<void*>(m_pData + index + 1), m_pData + index, sizeof(T) * (oldSize - index));
    m_pData[index] = value;
    return index;
  }

  // Index of the first element equal to value, or -1.
  int Find(const T& value) const {
    for (int i = 0; i < m_nSize; ++i)
      if (m_pData[i] == value) return i;
    return -1;
  }

  void RemoveAll() { SetSize(0, -1); }

  int GetSize() const { return m_nSize; }
  int GetCount() const { return m_nSize; }
  bool IsEmpty() const { return m_nSize == 0; }
  int GetCapacity() const { return m_nCapacity; }
  int GetGrowBy() const { return m_nGrowBy; }
  T* GetData() { return m_pData; }
  const T* GetData() const { return m_pData; }

  // Element access below the size.
  T& operator[](int i) {
    assert(i >= 0 && i < m_nSize);
    return m_pData[i];
  }
  const T& operator[](int i) const {
    assert(i >= 0 && i < m_nSize);
    return m_pData[i];
  }
  T* begin() { return m_pData; }
  T* end() { return m_pData + m_nSize; }
  const T* begin() const { return m_pData; }
  const T* end() const { return m_pData + m_nSize; }

 private:
  static T* Allocate(int n) {
    void* p = std::malloc(sizeof(T) * static_cast<size_t>(n));
    if (p == nullptr) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  static void ZeroSlots(T* block, int from, int to) {
    for (int i = from; i < to; ++i) block[i] = T{};
  }

  T* m_pData = nullptr;
  int m_nSize = 0;
  int m_nCapacity = 0;
  int m_nGrowBy = 0;
};

using CIntArray = CPointerArray<int>;
using CPointArray = CPointerArray<ZPoint>;
using CPtrArray = CPointerArray<void*>;

// Deletes every element of a list of owned pointers and empties the list;
// each element leaves the list before it is deleted.
template <class T>
void DeleteAndRemoveAll(CPointerArray<T*>& list) {
  while (list.GetSize() > 0) {
    T* p = list[list.GetSize() - 1];
    list.RemoveAt(list.GetSize() - 1);
    delete p;
  }
}
