// Small readers and writers of single registry values for the options
// program, on the suite home's registry. Reads never create a key unless
// they are asked to write a default back; write failures are not reported
// to the user (the registry says why on stderr when it cannot be opened).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace options {

// The value as a number; false when the key or the value is absent.
bool ReadDword(const char* key, const char* name, uint32_t& out);
// The value, or `def` when absent; an absent value gets `def` written.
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

}  // namespace options
