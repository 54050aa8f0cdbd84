#include "options/registry_values.h"

#include <cctype>
#include <cstdio>
#include <memory>

#include "platform/system/registry.h"
#include "platform/system/text.h"

namespace options {

namespace {

using Values = std::vector<std::pair<std::u16string, plat::RegValue>>;

// Names compare as the registry compares them: without regard to ASCII case.
bool SameName(std::u16string_view a, std::u16string_view b) {
  auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The key's values, read at one moment; kAbsent when there is no such key.
RegRead ReadValues(const char* key, Values& out) {
  out.clear();
  const std::shared_ptr<plat::Registry> registry = plat::Registry::Home();
  if (!registry) return RegRead::kFailed;
  bool failed = false;
  std::unique_ptr<plat::RegistryKey> k = registry->OpenKey(key, &failed);
  if (!k) return failed ? RegRead::kFailed : RegRead::kAbsent;
  return k->Values(out) ? RegRead::kFound : RegRead::kFailed;
}

// The named value of the key: kFound with `out` set, kAbsent or kFailed.
RegRead ReadValue(const char* key, const char* name, plat::RegValue& out) {
  Values values;
  const RegRead read = ReadValues(key, values);
  if (read != RegRead::kFound) return read;
  const std::u16string wanted = plat::Utf8ToUtf16(name);
  for (auto& [n, v] : values)
    if (SameName(n, wanted)) {
      out = std::move(v);
      return RegRead::kFound;
    }
  return RegRead::kAbsent;
}

}  // namespace

RegRead ReadDword(const char* key, const char* name, uint32_t& out) {
  plat::RegValue v;
  const RegRead read = ReadValue(key, name, v);
  if (read != RegRead::kFound) return read;
  if (v.data.size() > 4) return RegRead::kAbsent;
  out = v.AsDword();
  return RegRead::kFound;
}

RegRead ReadText(const char* key, const char* name, std::string& out) {
  plat::RegValue v;
  const RegRead read = ReadValue(key, name, v);
  if (read == RegRead::kFound) out = plat::Utf16ToUtf8(v.AsString());
  return read;
}

RegRead ReadDwordWithDefault(const char* key, const char* name, uint32_t def, uint32_t& out) {
  out = def;
  const RegRead read = ReadDword(key, name, out);
  if (read != RegRead::kAbsent) return read;
  // The default is stored only where the value is absent, in the
  // transaction that finds it so. One the registry does not take now is
  // still shown: nothing stored is written over.
  std::unique_ptr<plat::RegistryKey> k = plat::CreateRegistryKey(key);
  uint32_t now = def;
  if (k && k->AddDword(name, 0, def, &now)) out = now;
  return RegRead::kAbsent;
}

RegRead ReadAllTexts(const char* key, std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  Values values;
  const RegRead read = ReadValues(key, values);
  for (const auto& [name, value] : values)
    out.emplace_back(plat::Utf16ToUtf8(name), plat::Utf16ToUtf8(value.AsString()));
  return read;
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

namespace {

// The settings, one an indented line.
std::string Listed(const SettingNames& settings) {
  std::string text;
  for (const std::string& setting : settings) text += "\n    " + setting;
  return text;
}

// Why the registry failed, as a sentence.
std::string FailureSentence() {
  std::string why = RegistryFailureReason();
  if (!why.empty()) why[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(why[0])));
  return why + ".";
}

}  // namespace

void SaveReport::Write(const char* setting, const std::function<bool()>& write) {
  tried_.emplace_back(setting);
  if (writes_ && !write()) refused_ = true;
}

bool SaveAllOrNone(const std::function<void(SaveReport&)>& save, UnsavedSettings& unsaved) {
  // What the OK writes, named before anything is written: a registry that
  // is held or cannot be opened may run no write at all.
  SaveReport named(false);
  save(named);
  if (named.tried().empty()) return true;
  const std::shared_ptr<plat::Registry> registry = plat::Registry::Home();
  if (registry && registry->AllOrNone([&save] {
        SaveReport report;
        save(report);
        return !report.refused();
      }))
    return true;
  unsaved = named.tried();
  return false;
}

void WithOneCommit(const std::function<void()>& action) {
  CRegistryCommit commit;
  action();
  commit.Commit();
}

std::string UnsavedSettingsMessage(const UnsavedSettings& unsaved) {
  return "These settings could not be saved:" + Listed(unsaved) + "\n\n" + FailureSentence() +
         "\n\nThe window stays open with your changes: OK tries again, Cancel leaves them unsaved.";
}

bool NoteUnread(RegRead read, const char* setting, UnreadSettings& unread) {
  if (read != RegRead::kFailed) return false;
  unread.emplace_back(setting);
  return true;
}

void ShowUnreadNote(View& view, const UnreadSettings& unread) {
  view.SetText(kIdUnreadNote, unread.empty() ? ""
                                             : "These settings could not be read and show their defaults:" +
                                                   Listed(unread) +
                                                   "\nOK leaves them as they are stored unless you change them. " +
                                                   FailureSentence());
  view.Show(kIdUnreadNote, !unread.empty());
}

}  // namespace options
