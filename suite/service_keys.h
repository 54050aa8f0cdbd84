// Registry keys and value names that several programs of the suite share:
// the screen-saver service's settings, its exceptions list and its product
// key, and the island game's key where the screen-saver values live.
// Plain UTF-8 constants; the registry takes them as they are.
#pragma once

namespace suite {

// The service's keys.
constexpr const char kServiceSettingsKey[] = "SOFTWARE\\Varnholt\\ZephyrholmsService\\Settings";
constexpr const char kServiceExceptionsKey[] = "SOFTWARE\\Varnholt\\ZephyrholmsService\\Exceptions";
constexpr const char kServiceProductKey[] = "SOFTWARE\\Varnholt\\ZephyrholmsService\\Product";

// Values of the settings key.
constexpr const char kScreenSaverModeValue[] = "propNameScreenSaverMode";        // bit field
constexpr const char kScreenSaverTimeoutValue[] = "propNameScreenSaverTimeout";  // seconds
constexpr const char kGameModeValue[] = "propNameGameMode";                      // bit 0: phone edition
constexpr const char kFullScreenGameValue[] = "propFSGameActive";
// Value of the product key: the island game's program path.
constexpr const char kAppPathValue[] = "propNameAppPath";

// Bits of the screen-saver mode.
constexpr unsigned kModeAcPowerOnly = 0x02;
constexpr unsigned kModeNotOverFullScreen = 0x04;
constexpr unsigned kModeDisabled = 0x10;
constexpr unsigned kModeLivingIsland = 0x100;
constexpr unsigned kDefaultScreenSaverMode = 6;
constexpr unsigned kDefaultScreenSaverTimeout = 120;

// The island game's key and the values the options program and the screen
// saver share with it.
constexpr const char kIslandKey[] = "SOFTWARE\\Varnholt\\Zephyrholms VGA";
constexpr const char kUserSettingsValue[] = "UserSettings";      // the saved island's path
constexpr const char kSaverIslandValue[] = "SS_UserSettings";    // the screen-saver copy's path
constexpr const char kSaverIslandFile[] = "SS_Settings.ino";     // its file name
// The island game's own folder in the suite home, and its saved island's
// file name there.
constexpr const char kIslandFolder[] = "zephyrholms";
// The mini-games' own folders in the suite home (their program names).
constexpr const char kTesselFolder[] = "tessel";
constexpr const char kCaromixFolder[] = "caromix";
constexpr const char kOrbelloFolder[] = "orbello";
constexpr const char kIslandSettingsFile[] = "Settings.ino";
constexpr const char kSoundVolumeValue[] = "sound_vol";
constexpr const char kMusicVolumeValue[] = "music_vol";
constexpr const char kSaverSoundVolumeValue[] = "ss_sound_vol";
constexpr const char kSaverMusicVolumeValue[] = "ss_music_vol";
constexpr const char kClockSkinValue[] = "time_skin";

// Volumes run 0..64; 50 stands in for a missing one.
constexpr int kMaxVolume = 64;
constexpr int kDefaultVolume = 50;

}  // namespace suite
