// Small readers and writers of single registry values for the options
// program, on the suite home's registry. Reads never create a key unless
// they are asked to write a default back. A write that fails says so in its
// result; what OK could not save is told to the user in one box
// (UnsavedSettingsMessage).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace options {

// The value as a number; false when the key or the value is absent.
bool ReadDword(const char* key, const char* name, uint32_t& out);
// The value, or `def` when absent or when it cannot be read; an absent
// value gets `def` written, one that cannot be read nothing.
uint32_t ReadDwordWithDefault(const char* key, const char* name, uint32_t def);
// The value's text; "" when absent.
std::string ReadText(const char* key, const char* name);

bool WriteDword(const char* key, const char* name, uint32_t value);
bool WriteText(const char* key, const char* name, const std::string& text);
bool DeleteValue(const char* key, const char* name);

// Every value of a key, as (name, text) in creation order; empty when the key
// is absent.
std::vector<std::pair<std::string, std::string>> ReadAllTexts(const char* key);
// Replaces every value of the key by the texts, named "%3d" of their index,
// in one transaction.
bool ReplaceWithNumberedTexts(const char* key, const std::vector<std::string>& texts);

// The settings an OK could not write, by the names the user sees them
// under ("Screen Saver: Timeout"), in the order they were tried.
using UnsavedSettings = std::vector<std::string>;
// Adds `setting` to `unsaved` when `written` is false.
void NoteUnsaved(bool written, const char* setting, UnsavedSettings& unsaved);
// The box that says which settings could not be saved, why (the registry's
// own words where it has them), and that the window stays open with what
// the user set: OK tries again, Cancel leaves them unsaved.
std::string UnsavedSettingsMessage(const UnsavedSettings& unsaved);

}  // namespace options
