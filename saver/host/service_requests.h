// The services host's requests from other programs, over a Unix socket in
// the user's private runtime folder. A request and its reply are records
// of plain values of a fixed size: nothing in them points into another
// process. The host answers only peers of its own user, and only requests
// whose every field checks out; anything else is answered with
// kServiceStatusMalformed and not acted on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

constexpr uint32_t kServiceRequestMagic = 0x31525356;  // "VSR1"
constexpr uint32_t kServiceReplyMagic = 0x31505356;    // "VSP1"

// Request codes.
constexpr uint32_t kServiceRequestActivate = 1;      // text: the key name under "Services"
constexpr uint32_t kServiceRequestDeactivate = 4;    // handle: the entry
constexpr uint32_t kServiceRequestFindByPrefix = 6;  // text: the prefix (3 characters compared)

// Request 6's flags: what the client wants back.
constexpr uint32_t kServiceWantLength = 1;
constexpr uint32_t kServiceWantDll = 2;

constexpr size_t kServiceTextChars = 260;  // without the terminator

struct ServiceRequest {
  uint32_t magic = kServiceRequestMagic;
  uint32_t code = 0;
  uint64_t handle = 0;    // request 4
  uint32_t flags = 0;     // request 6
  uint32_t capacity = 0;  // request 6: the client's buffer for "DLL", in characters
  char16_t text[kServiceTextChars + 1] = {};  // terminated within the array
};

constexpr int32_t kServiceStatusDone = 0;
constexpr int32_t kServiceStatusMalformed = -1;

struct ServiceReply {
  uint32_t magic = kServiceReplyMagic;
  int32_t status = kServiceStatusMalformed;
  uint64_t result = 0;        // the request's result: a handle, 1 or 0
  uint64_t slot = 0;          // request 1: the result slot; request 6: the entry slot
  uint32_t slotWritten = 0;   // request 1: 1 when the result slot was written
  uint32_t length = 0;        // request 6 with kServiceWantLength: "DLL" length in characters
  char16_t dll[kServiceTextChars + 1] = {};  // request 6 with kServiceWantDll, cut to capacity - 1
};

static_assert(std::is_trivially_copyable<ServiceRequest>::value, "sent as bytes");
static_assert(std::is_trivially_copyable<ServiceReply>::value, "sent as bytes");

// Sets the request's text; false when it does not fit.
bool SetRequestText(ServiceRequest& request, const std::u16string& text);

// The socket's path: "<runtime folder>/services.sock" ("" without one).
std::string ServicesSocketPath();

// Sends one request to the running host and reads its reply, waiting at
// most 5 s for it. A connection the host let go before it read the request
// is made once more; a request the host has read is never sent again.
// False (with the reason in error) when no host answers or the reply is
// not one.
bool SendServiceRequest(const ServiceRequest& request, ServiceReply& reply,
                        std::string* error = nullptr);
// The same with raw bytes (for tests of the host's checks): the reply's
// bytes are returned as they came.
bool SendServiceRequestBytes(const void* data, size_t size, ServiceReply& reply,
                             std::string* error = nullptr);
