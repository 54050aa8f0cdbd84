/*
 * Holds the program's table of embedded resources and finds an entry by id and exact type through
 * a linear search; a null module means the program's own table.
 */
#include "framework/gfx/module_resources.h"

#include "framework/core/default_font_data.h"
#include "platform/system/text.h"

const ResourceModule* ProgramModule() {
  static const ModuleResource items[] = {
      {kDefaultFontResourceId, kDefaultFontResourceType, g_DefaultFontData, g_DefaultFontDataSize},
  };
  static const ResourceModule module = {items, sizeof items / sizeof items[0]};
  return &module;
}

const ModuleResource* FindModuleResource(const ResourceModule* module, uint32_t id, const WCHAR* type) {
  if (!module) module = ProgramModule();
  // A null type finds nothing, so the comparison never receives null.
  if (!type) return nullptr;
  for (size_t i = 0; i < module->count; ++i) {
    const ModuleResource& r = module->items[i];
    if (r.id == id && plat::WideCmp(r.type, type) == 0) return &r;
  }
  return nullptr;
}
