// Basic types shared by every layer: wide characters, result codes and the
// message record that travels between windows, threads and processes.
#pragma once

#include <cstddef>
#include <cstdint>

// Wide text is UTF-16, as on the device.
using WCHAR = char16_t;

// 32-bit result codes. 0 is success; failures have the top bit set, so a
// failure reads negative as a signed value.
using ZRESULT = int32_t;

constexpr ZRESULT ZR(uint32_t code) { return static_cast<ZRESULT>(code); }

constexpr ZRESULT Z_OK = 0;
constexpr ZRESULT Z_E_FAIL = ZR(0x80004005u);            // failure
constexpr ZRESULT Z_E_INVALIDARG = ZR(0x80070057u);      // bad argument
constexpr ZRESULT Z_E_OUTOFMEMORY = ZR(0x8007000Eu);     // out of memory
constexpr ZRESULT ZE_FAIL = ZR(0xC8660001u);             // general failure
constexpr ZRESULT ZE_NOFILE = ZR(0xC8660060u);           // image file or resource cannot be opened
constexpr ZRESULT ZE_NOSECTION = ZR(0xC8660070u);        // description section missing / short image
constexpr ZRESULT ZE_NEEDS16BIT = ZR(0xC8660110u);       // display is not 16-bit
constexpr ZRESULT ZE_NOGX = ZR(0xC8660120u);             // display library missing
constexpr ZRESULT ZE_SURFACELOST = ZR(0xC8660150u);      // display surfaces were lost
constexpr ZRESULT ZE_RESNOTREADY = ZR(0xC8661000u);      // resource store not ready / item missing
constexpr ZRESULT ZE_ANIMEND = ZR(0xC8662000u);          // play-once animation reached its end
constexpr ZRESULT ZS_LATE = ZR(0x486600F0u);             // frame timer: the frame came late

inline bool ZFailed(ZRESULT r) { return r < 0; }
inline bool ZSucceeded(ZRESULT r) { return r >= 0; }

namespace plat {

// A message: the system's own message numbers with pointer-sized parameters.
// Pointers travel inside one process only; across processes only numbers do.
struct Message {
  uint32_t id = 0;
  intptr_t wParam = 0;
  intptr_t lParam = 0;
};

}  // namespace plat
