// The system's message numbers, parameter packing and key codes.
//
// Every window of the suite receives its input and notices as plat::Message
// records {id, wParam, lParam} (types.h). The numbers below are the ones the
// games were written against; the drivers (platform/sdl, platform/null) pack
// the parameters exactly as described here, so the framework's window
// procedure decodes them the same way whatever the driver.
//
// lParam and wParam carry 32-bit values: packed values are stored zero-
// extended (a pen point with a negative x still has its sign in bit 15 of
// the low word, not in the upper bits of intptr_t).
#pragma once

#include <cstdint>

namespace plat {

// ---------------------------------------------------------------------------
// Message numbers.

constexpr uint32_t kMsgCreate = 0x0001;       // window created
constexpr uint32_t kMsgDestroy = 0x0002;      // window being destroyed
constexpr uint32_t kMsgActivate = 0x0006;     // wParam: see ActivateState; lParam: other window or 0
constexpr uint32_t kMsgQuit = 0x0012;         // ends the message loop; wParam: exit code
constexpr uint32_t kMsgKeyDown = 0x0100;      // wParam: virtual key; lParam: PackKeyDown
constexpr uint32_t kMsgKeyUp = 0x0101;        // wParam: virtual key; lParam: PackKeyUp
constexpr uint32_t kMsgChar = 0x0102;         // wParam: UTF-16 code unit; lParam: repeat count 1, bit 30 for a key's auto-repeat
constexpr uint32_t kMsgSysCommand = 0x0112;   // wParam: command (test with kSysCommandMask)
constexpr uint32_t kMsgPenMove = 0x0200;      // lParam: PackPoint; wParam: kMkLeftButton while down
constexpr uint32_t kMsgPenDown = 0x0201;      // lParam: PackPoint; wParam: kMkLeftButton
constexpr uint32_t kMsgPenUp = 0x0202;        // lParam: PackPoint; wParam: 0
constexpr uint32_t kMsgPenDoubleClick = 0x0203;  // lParam: PackPoint (only with double taps on)
constexpr uint32_t kMsgWheel = 0x020A;        // wParam: PackWheel; lParam: PackPoint
constexpr uint32_t kMsgSuspendApp = 1025;     // the application suspends itself (posted to itself)
constexpr uint32_t kMsgPackReadFailed = 1162;  // a resource package could not be read; wParam: path or 0
constexpr uint32_t kMsgShellNotice = 0x8101;   // shell change notice; wParam: notice record
constexpr uint32_t kMsgSaverQuit = 0x1E850;    // the screen-saver service asks the game to end
constexpr uint32_t kMsgRaiseWindow = 0x7F01;   // come to the front (with the windows owned)
constexpr uint32_t kMsgDesktopInput = 0x7F02;  // wParam: DesktopInput; lParam: PackPoint for a pointer, else 0

// ---------------------------------------------------------------------------
// Messages from other processes.
//
// A window's socket (window_registry.h) passes on only the ids listed here;
// every other id from another process is dropped, whatever its parameters.
// List an id only when programs really post it to each other and every
// handler of it reads wParam and lParam as plain numbers: never a message
// whose parameter a handler takes for a pointer (1162 frees its wParam),
// and never quit, close or input, which only the window's own driver makes.

constexpr uint32_t kCrossProcessMessages[] = {
    kMsgRaiseWindow,  // a second start raises the first; 0, 0
    kMsgSaverQuit,    // the screen-saver service at power-on; 0, 0
};

constexpr bool IsCrossProcessMessage(uint32_t id) {
  for (uint32_t allowed : kCrossProcessMessages)
    if (allowed == id) return true;
  return false;
}

// System commands (kMsgSysCommand): the low four bits of wParam are the
// system's own, compare (wParam & kSysCommandMask).
constexpr uint32_t kSysCommandMask = 0xFFF0;
constexpr uint32_t kSysCommandClose = 0xF060;

// The exit code with which a quit ends the run without the exit hook (an
// unreadable package, the program's storage going away).
constexpr int32_t kQuitCodeNoExitHook = 1234;

// ---------------------------------------------------------------------------
// Activation (kMsgActivate): the low word of wParam.

enum ActivateState : uint32_t {
  kActivateInactive = 0,
  kActivateActive = 1,
  kActivateClickActive = 2,
};

constexpr intptr_t PackActivate(uint32_t state, bool minimized = false) {
  return static_cast<intptr_t>((state & 0xFFFFu) | (minimized ? 0x10000u : 0u));
}
// True when an inactive activation says the window was minimised or hidden
// (on a desktop: another program took the foreground), not merely that it
// lost the keyboard focus.
constexpr bool ActivateMinimized(intptr_t wParam) {
  return (static_cast<uint32_t>(wParam) & 0x10000u) != 0;
}
constexpr uint32_t ActivateStateOf(intptr_t wParam) {
  return static_cast<uint32_t>(wParam) & 0xFFFFu;
}

// ---------------------------------------------------------------------------
// Desktop input (kMsgDesktopInput): what a desktop's keyboard and mouse do
// that the device's keys and stylus have no message for. The window sends it
// beside the device's messages (a letter key still types its character);
// normal play reads none of it, the screen saver ends at it. Only the
// window's own driver makes it, never another process.

enum DesktopInput : uint32_t {
  // A key down that is none of the device's keys (a letter, space, shift,
  // ctrl, ...); auto-repeats are not sent. lParam 0.
  kDesktopKey = 1,
  // A press of a mouse button the stylus is not (right, middle, the side
  // buttons), or of the left one on the bars around the picture. lParam 0.
  kDesktopButton = 2,
  // Where the pointer stands on the screen (screen pixels, PackPoint): once
  // when the window is made, then at every move, over the picture or not.
  kDesktopPointer = 3,
};

// ---------------------------------------------------------------------------
// Pen and wheel points: x in the low 16 bits, y in the high 16 bits, both
// signed.

constexpr intptr_t PackPoint(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(static_cast<uint16_t>(x))) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}
constexpr int PointX(intptr_t lParam) {
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(lParam) & 0xFFFFu));
}
constexpr int PointY(intptr_t lParam) {
  return static_cast<int16_t>(
      static_cast<uint16_t>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFFu));
}

// Key and button state flags of pen and wheel messages.
constexpr uint32_t kMkLeftButton = 0x0001;
constexpr uint32_t kMkShift = 0x0004;
constexpr uint32_t kMkControl = 0x0008;

// Wheel (kMsgWheel) wParam: key state in the low word, the signed wheel
// delta in the high word (one notch is kWheelDelta, away from the user is
// positive).
constexpr int kWheelDelta = 120;
constexpr intptr_t PackWheel(int delta, uint32_t keyState) {
  return static_cast<intptr_t>((keyState & 0xFFFFu) |
                               (static_cast<uint32_t>(static_cast<uint16_t>(delta)) << 16));
}
constexpr int WheelDeltaOf(intptr_t wParam) {
  return static_cast<int16_t>(
      static_cast<uint16_t>((static_cast<uint32_t>(wParam) >> 16) & 0xFFFFu));
}
constexpr uint32_t WheelKeysOf(intptr_t wParam) {
  return static_cast<uint32_t>(wParam) & 0xFFFFu;
}

// ---------------------------------------------------------------------------
// Keys (kMsgKeyDown / kMsgKeyUp): lParam holds the repeat count (bits 0-15,
// always 1), bit 30 = the key was already down (an auto-repeat when set on
// a key down; always set on a key up) and bit 31 = the key is being
// released.

constexpr uint32_t kKeyRepeatBit = 1u << 30;
constexpr uint32_t kKeyReleaseBit = 1u << 31;

constexpr intptr_t PackKeyDown(bool repeat) {
  return static_cast<intptr_t>(1u | (repeat ? kKeyRepeatBit : 0u));
}
constexpr intptr_t PackKeyUp() { return static_cast<intptr_t>(1u | kKeyRepeatBit | kKeyReleaseBit); }
constexpr bool IsKeyRepeat(intptr_t lParam) {
  return (static_cast<uint32_t>(lParam) & kKeyRepeatBit) != 0;
}

// Virtual key codes of the device.
constexpr uint32_t kVkBack = 0x08;
constexpr uint32_t kVkTab = 0x09;
constexpr uint32_t kVkReturn = 0x0D;   // also the hardware start (action) key
constexpr uint32_t kVkEscape = 0x1B;
constexpr uint32_t kVkLeft = 0x25;
constexpr uint32_t kVkUp = 0x26;
constexpr uint32_t kVkRight = 0x27;
constexpr uint32_t kVkDown = 0x28;
constexpr uint32_t kVkInsert = 0x2D;
constexpr uint32_t kVkDelete = 0x2E;
// A key the shell reports alongside hardware-key presses; the application
// base passes on its key-ups but never its key-downs.
constexpr uint32_t kVkF21 = 0x84;
// The hardware application keys.
constexpr uint32_t kVkApp1 = 0xC1;
constexpr uint32_t kVkApp2 = 0xC2;
constexpr uint32_t kVkApp3 = 0xC3;
constexpr uint32_t kVkApp4 = 0xC4;

// The hardware keys of the kit's key list (input.h): start is the action
// key, A, B and C the first three application keys.
constexpr uint32_t kVkStart = kVkReturn;
constexpr uint32_t kVkKeyA = kVkApp1;
constexpr uint32_t kVkKeyB = kVkApp2;
constexpr uint32_t kVkKeyC = kVkApp3;

// Keys whose key-down the message loop also turns into a character (as the
// system's translation step does): backspace 8, tab 9, return 13.
constexpr bool KeyMakesChar(uint32_t vk) {
  return vk == kVkBack || vk == kVkTab || vk == kVkReturn;
}

}  // namespace plat
