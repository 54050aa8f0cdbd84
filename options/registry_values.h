// Small readers and writers of single registry values for the options
// program, on the suite home's registry. Reads never create a key unless
// they are asked to write a default back, and tell a value that is not
// there from a registry that could not be read: a page shows a default for
// either, but writes the default over the stored value only when the user
// changed it (the settings it could not read are named on it,
// ShowUnreadNote). A write that fails says so in its result. What one user
// action writes is one commit (SaveAllOrNone, WithOneCommit); what an OK
// could not save is told to the user in one box (UnsavedSettingsMessage).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/registry_key.h"
#include "options/view.h"

namespace options {

// How a read went (RegRead): kFound, kAbsent (the registry was read and
// holds no such value, or no number of at most 4 bytes where a number is
// read), kFailed (it could not be read: the suite home cannot be opened,
// busy for too long, an I/O error). `out` keeps what it held unless found.
RegRead ReadDword(const char* key, const char* name, uint32_t& out);
// The value's text (its bytes as UTF-16 text, whatever its type).
RegRead ReadText(const char* key, const char* name, std::string& out);
// ReadDword that stores `def` where the value is absent, in the
// transaction that finds it so (a value written meanwhile is kept and
// read); `out` is the stored value, else `def`. kFailed (nothing written,
// `out` = def) when the registry could not be read.
RegRead ReadDwordWithDefault(const char* key, const char* name, uint32_t def, uint32_t& out);
// Every value of a key, as (name, text) in creation order, read at one
// moment; none when the key is absent.
RegRead ReadAllTexts(const char* key, std::vector<std::pair<std::string, std::string>>& out);

bool WriteDword(const char* key, const char* name, uint32_t value);
bool WriteText(const char* key, const char* name, const std::string& text);
bool DeleteValue(const char* key, const char* name);

// Replaces every value of the key by the texts, named "%3d" of their index,
// in one transaction.
bool ReplaceWithNumberedTexts(const char* key, const std::vector<std::string>& texts);

// Settings by the names the user sees them under ("Screen Saver:
// Timeout"), in the order they were tried.
using SettingNames = std::vector<std::string>;
// The settings an OK could not write.
using UnsavedSettings = SettingNames;

// What an OK writes, setting by setting: each setting it tries, by name, and
// whether the registry refused any. A report that only names them (`writes`
// false) makes no write.
class SaveReport {
 public:
  explicit SaveReport(bool writes = true) : writes_(writes) {}
  // Notes `setting` as tried and runs its write (true when the registry
  // took it).
  void Write(const char* setting, const std::function<bool()>& write);
  const SettingNames& tried() const { return tried_; }
  bool refused() const { return refused_; }

 private:
  bool writes_;
  SettingNames tried_;
  bool refused_ = false;
};

// The writes of one OK as one commit on the suite home's registry: `save`
// writes every setting through the report it is given, and either all of
// them are kept or none is. True when they are (and when there is nothing
// to write); else false with `unsaved` naming every setting it tried. The
// window waits for another program's hold on the registry once, at most
// the program's wait limit. `save` may run more than once (again from its
// start after the registry was busy): it only writes.
bool SaveAllOrNone(const std::function<void(SaveReport&)>& save, UnsavedSettings& unsaved);

// Runs `action` (a page or dialog as it is first shown) with every registry
// write it makes in one commit: the defaults its reads write back. A commit
// the registry does not take loses only those defaults, which the window
// shows and its OK writes. Its reads wait for a registry another program
// holds once, together, at most the program's wait limit.
void WithOneCommit(const std::function<void()>& action);

// The box that says which settings could not be saved (none of them was),
// why (the registry's own words where it has them), and that the window
// stays open with what the user set: OK tries again, Cancel leaves them
// unsaved.
std::string UnsavedSettingsMessage(const UnsavedSettings& unsaved);

// The settings a page or dialog could not read when it opened: each shows
// its default and is written at OK only when the user changed it.
using UnreadSettings = SettingNames;
// Adds `setting` to `unread` when the read failed; true then.
bool NoteUnread(RegRead read, const char* setting, UnreadSettings& unread);

// What a page or dialog showed for a setting when it opened, and whether
// that is a default shown for a value it could not read.
template <typename T>
struct ShownSetting {
  T shown{};
  bool unread = false;
  // Whether OK writes the setting, now `now`: always when it was read,
  // else only when the user changed what was shown.
  bool Writes(const T& now) const { return !unread || now != shown; }
};
// The line a page or dialog shows (kIdUnreadNote) while some of its
// settings could not be read: which ones, that OK leaves them as stored
// unless changed, and why; hidden when every setting was read.
void ShowUnreadNote(View& view, const UnreadSettings& unread);

}  // namespace options
