// Resources built into the program: byte blocks embedded at build time and
// found by (id, type), as a program finds the resources of its own module.
//
// The program's table holds one resource, the built-in default font: a zlib
// stream that inflates to an "eBM" image (see bitmap_font.h). Its bytes are
// generated at build time from our own font sheet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/system/types.h"

struct ModuleResource {
  uint32_t id;
  const WCHAR* type;   // e.g. u"EBM"; compared exactly
  const uint8_t* data;
  uint32_t size;
};

// A set of embedded resources (what the device calls a module).
struct ResourceModule {
  const ModuleResource* items;
  size_t count;
};

// Id and type of the built-in default font's compressed image.
constexpr uint32_t kDefaultFontResourceId = 1;
constexpr const WCHAR* kDefaultFontResourceType = u"EBMZ";

// The program's own resources.
const ResourceModule* ProgramModule();

// The resource of a module (null: the program's) with the id and type; null
// when there is none.
const ModuleResource* FindModuleResource(const ResourceModule* module, uint32_t id, const WCHAR* type);
