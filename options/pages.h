// The pages of the options sheet: Game, Screen Saver and Skins. A page reads
// its settings when it is first shown (Init) and writes them at the sheet's
// OK: first every shown page validates what it holds (a refusal says why
// and nothing is written), then every shown page saves, all of them in one
// commit (OptionsSheet::Ok). A setting the page could not read shows its
// default, is named on the page (kIdUnreadNote), and is written only when
// the user changed what the page showed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options/options_env.h"
#include "options/registry_values.h"
#include "options/view.h"

namespace options {

class Page {
 public:
  virtual ~Page() = default;
  virtual std::string caption() const = 0;
  virtual const char* help_anchor() const = 0;
  virtual void Init(View& view) = 0;
  virtual void OnCommand(int /*id*/) {}
  // False, after telling the user why, when the page cannot be saved.
  virtual bool Validate() { return true; }
  // Writes the page's settings through the report, each by its name.
  virtual void Save(SaveReport& report) = 0;
};

// Phone-edition support: bit 0 of "propNameGameMode" (absent counts as on).
class GamePage : public Page {
 public:
  std::string caption() const override;
  const char* help_anchor() const override { return "options_game"; }
  void Init(View& view) override;
  void Save(SaveReport& report) override;

 private:
  View* view_ = nullptr;
  ShownSetting<bool> on_;
};

// The screen saver's switches and idle time.
class ScreenSaverPage : public Page {
 public:
  explicit ScreenSaverPage(const OptionsEnv& env) : env_(env) {}
  std::string caption() const override;
  const char* help_anchor() const override { return "options_screensaver"; }
  void Init(View& view) override;
  void OnCommand(int id) override;
  bool Validate() override;
  void Save(SaveReport& report) override;

  // The mode word as read, with the advanced dialog's bit changes.
  uint32_t mode() const { return mode_; }
  // The mode the check boxes make of `mode`: every other bit kept.
  static uint32_t ModeFromSwitches(uint32_t mode, bool enable, bool acPowerOnly, bool noFullScreen);
  // The stored idle time for the picker's seconds: at least 10.
  static uint32_t StoredTimeout(uint32_t seconds) { return seconds < 11 ? 10 : seconds; }

 private:
  void EnableControls();

  const OptionsEnv& env_;
  View* view_ = nullptr;
  uint32_t mode_ = 0;
  uint32_t timeout_ = 0;
  ShownSetting<uint32_t> shownMode_, shownTimeout_;
};

// The clock skin of the screen saver: a folder below TimeSkins/ that holds
// "Time_font.bmp", or the built-in clock.
class SkinsPage : public Page {
 public:
  explicit SkinsPage(const OptionsEnv& env) : env_(env) {}
  std::string caption() const override;
  const char* help_anchor() const override { return "options_skins"; }
  void Init(View& view) override;
  void Save(SaveReport& report) override;

  // The listed skins: item 0 "Default skin" with no folder, then each skin
  // by name with its folder (trailing '/').
  struct Item {
    std::string name, folder;
  };
  const std::vector<Item>& items() const { return items_; }

 private:
  void LoadSkins();

  // The selected item's folder ("" for the default skin).
  std::string SelectedFolder() const;

  const OptionsEnv& env_;
  View* view_ = nullptr;
  std::vector<Item> items_;
  ShownSetting<std::string> folder_;
};

}  // namespace options
