// A small hash table keyed by UTF-16 strings, in two forms: string to string
// (CStringPropertyMap, with a "name=value;name=value" text form and typed
// getters and setters) and string to a 32-bit number (CStringIntMap).
//
// 2^n slots (n from 5 to 24), linear probing from a Fibonacci-hashed index;
// the table grows to twice its slots before it would become more than half
// full. Keys compare exactly; single entries are never removed. Iteration
// runs in slot order, not insertion order.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

template <typename Value>
class CStringHashTable {
 public:
  static constexpr int kMinBits = 5;
  static constexpr int kMaxBits = 24;

  CStringHashTable() = default;
  virtual ~CStringHashTable() { Clear(); }
  CStringHashTable(const CStringHashTable&) = delete;
  CStringHashTable& operator=(const CStringHashTable&) = delete;

  // Stores the pair, replacing the value of an equal key. False when the
  // table would have to grow past 2^24 slots or the memory cannot be had:
  // the pair is then dropped.
  bool Insert(const std::u16string& key, const Value& value) {
    if (m_nBits == 0 && !Grow(kMinBits)) return false;
    for (;;) {
      const uint32_t mask = SlotCount() - 1;
      for (uint32_t i = IndexOf(key);; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.used) {
          if (slot.key == key) {
            slot.value = value;
            return true;
          }
          continue;
        }
        if (m_nCount + 1 > SlotCount() / 2) {
          if (!Grow(m_nBits + 1)) return false;
          break;  // probe the grown table afresh
        }
        slot.used = true;
        slot.key = key;
        slot.value = value;
        ++m_nCount;
        return true;
      }
    }
  }

  bool Lookup(const std::u16string& key, Value& out) const {
    if (m_nBits == 0) return false;
    const uint32_t mask = SlotCount() - 1;
    for (uint32_t i = IndexOf(key);; i = (i + 1) & mask) {
      const Slot& slot = m_slots[i];
      if (!slot.used) return false;
      if (slot.key == key) {
        out = slot.value;
        return true;
      }
    }
  }

  // Iteration: start with cursor 1; each call gives the next pair in slot
  // order and moves the cursor; cursor 0 ends the walk (and the call gives
  // false).
  bool Next(uint32_t& cursor, std::u16string& key, Value& value) const {
    if (cursor == 0) return false;
    for (uint32_t i = cursor - 1; i < m_slots.size(); ++i) {
      if (!m_slots[i].used) continue;
      key = m_slots[i].key;
      value = m_slots[i].value;
      cursor = i + 2;
      return true;
    }
    cursor = 0;
    return false;
  }

  void Clear() {
    m_slots.clear();
    m_slots.shrink_to_fit();
    m_nBits = 0;
    m_nCount = 0;
  }

  uint32_t GetCount() const { return m_nCount; }
  uint32_t SlotCount() const { return m_nBits == 0 ? 0 : (1u << m_nBits); }

  // h = h * 5 + c * 37 over the UTF-16 code units, in 32-bit arithmetic.
  static uint32_t HashString(const std::u16string& key) {
    uint32_t h = 0;
    for (char16_t c : key) h = h * 5u + static_cast<uint32_t>(c) * 37u;
    return h;
  }

 private:
  struct Slot {
    bool used = false;
    std::u16string key;
    Value value{};
  };

  uint32_t IndexOf(const std::u16string& key) const {
    return (HashString(key) * 0x9E3779B9u) >> (32 - m_nBits);
  }

  bool Grow(int bits) {
    if (bits > kMaxBits) return false;
    std::vector<Slot> old;
    try {
      old.swap(m_slots);
      m_slots.resize(size_t{1} << bits);
    } catch (const std::bad_alloc&) {
      m_slots.swap(old);
      return false;
    }
    m_nBits = bits;
    m_nCount = 0;
    const uint32_t mask = SlotCount() - 1;
    for (Slot& slot : old) {
      if (!slot.used) continue;
      uint32_t i = IndexOf(slot.key);
      while (m_slots[i].used) i = (i + 1) & mask;
      m_slots[i] = std::move(slot);
      ++m_nCount;
    }
    return true;
  }

  int m_nBits = 0;
  uint32_t m_nCount = 0;
  std::vector<Slot> m_slots;
};

class CStringIntMap : public CStringHashTable<uint32_t> {};

class CStringPropertyMap : public CStringHashTable<std::u16string> {
 public:
  // Reads "key=value" items split by the item separator. An item without a
  // key/value separator (an empty one too) ends the parse with false; the
  // pairs before it stay.
  bool ParseProperties(const std::u16string& text, char16_t itemSep, char16_t keySep);
  // All pairs in slot order as "key=value" items joined by the separator.
  std::u16string FormatProperties(char16_t itemSep, char16_t keySep) const;

  bool GetPropertyString(const std::u16string& key, std::u16string& out) const {
    return Lookup(key, out);
  }
  bool GetPropertyInt64(const std::u16string& key, int64_t& out) const;
  bool GetPropertyUInt(const std::u16string& key, uint32_t& out) const;
  bool GetPropertyInt(const std::u16string& key, int32_t& out) const;
  bool GetPropertyBool(const std::u16string& key, bool& out) const;

  bool SetPropertyString(const std::u16string& key, const std::u16string& value) {
    return Insert(key, value);
  }
  bool SetPropertyInt64(const std::u16string& key, int64_t value);
  bool SetPropertyUInt(const std::u16string& key, uint32_t value);
  bool SetPropertyInt(const std::u16string& key, int32_t value);
  bool SetPropertyBool(const std::u16string& key, bool value) {
    return SetPropertyUInt(key, value ? 1u : 0u);
  }
};
