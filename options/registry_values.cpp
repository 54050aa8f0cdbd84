#include "options/registry_values.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "framework/core/registry_key.h"
#include "platform/system/registry.h"
#include "platform/system/text.h"

namespace options {

bool ReadDword(const char* key, const char* name, uint32_t& out) {
  std::unique_ptr<plat::RegistryKey> k = plat::OpenRegistryKey(key);
  return k && k->ReadDword(name, out);
}

uint32_t ReadDwordWithDefault(const char* key, const char* name, uint32_t def) {
  uint32_t v = 0;
  if (ReadDword(key, name, v)) return v;
  // The default is stored only where the value is absent, in the
  // transaction that finds it so: a read that failed (the registry busy,
  // a read error) never has a value it could not see written over.
  std::unique_ptr<plat::RegistryKey> k = plat::CreateRegistryKey(key);
  uint32_t now = def;
  return k && k->AddDword(name, 0, def, &now) ? now : def;
}

std::string ReadText(const char* key, const char* name) {
  std::unique_ptr<plat::RegistryKey> k = plat::OpenRegistryKey(key);
  plat::RegValue v;
  if (!k || !k->Query(name, v)) return "";
  return plat::Utf16ToUtf8(v.AsString());
}

bool WriteDword(const char* key, const char* name, uint32_t value) {
  std::unique_ptr<plat::RegistryKey> k = plat::CreateRegistryKey(key);
  return k && k->SetDword(name, value);
}

bool WriteText(const char* key, const char* name, const std::string& text) {
  std::unique_ptr<plat::RegistryKey> k = plat::CreateRegistryKey(key);
  return k && k->SetString(name, plat::Utf8ToUtf16(text));
}

bool DeleteValue(const char* key, const char* name) {
  std::unique_ptr<plat::RegistryKey> k = plat::OpenRegistryKey(key);
  return k && k->DeleteValue(name);
}

std::vector<std::pair<std::string, std::string>> ReadAllTexts(const char* key) {
  std::vector<std::pair<std::string, std::string>> out;
  std::unique_ptr<plat::RegistryKey> k = plat::OpenRegistryKey(key);
  if (!k) return out;
  for (const std::u16string& name : k->ValueNames()) {
    plat::RegValue v;
    if (k->Query(name, v)) out.emplace_back(plat::Utf16ToUtf8(name), plat::Utf16ToUtf8(v.AsString()));
  }
  return out;
}

bool ReplaceWithNumberedTexts(const char* key, const std::vector<std::string>& texts) {
  std::unique_ptr<plat::RegistryKey> k = plat::CreateRegistryKey(key);
  if (!k) return false;
  std::vector<std::pair<std::u16string, std::u16string>> values;
  for (size_t i = 0; i < texts.size(); ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%3d", static_cast<int>(i));
    values.emplace_back(plat::Utf8ToUtf16(name), plat::Utf8ToUtf16(texts[i]));
  }
  // One transaction: the service never reads a half-written list.
  return k->ReplaceWithStrings(values);
}

void NoteUnsaved(bool written, const char* setting, UnsavedSettings& unsaved) {
  if (!written) unsaved.emplace_back(setting);
}

std::string UnsavedSettingsMessage(const UnsavedSettings& unsaved) {
  std::string text = "These settings could not be saved:";
  for (const std::string& setting : unsaved) text += "\n    " + setting;
  std::string why = RegistryFailureReason();
  if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
  return text + "\n\n" + why +
         ".\n\nThe window stays open with your changes: OK tries again, Cancel leaves them unsaved.";
}

}  // namespace options
