// The brick field of one level: 16 columns by 27 rows of cells, each 1920 x
// 1024 units (30 x 16 pixels). A brick is an instance of one of 13 brick
// types, each a chain of hit states with its own sprite, so a brick changes
// its look with every hit until it breaks.
//
// Levels come from the program's level text (g_sLevelText): levels back to
// back, 486 characters each (27 rows of 16 characters, each row followed by
// CR LF). The characters "B^:*$WGLPR#Y." (in either case) pick the types;
// any other leaves its cell empty. The text is untrusted data: short or
// malformed levels only leave cells empty.
//
// Ownership: the catalogue owns its states; a field owns the states made by
// loading a saved game; cells point at states they do not own. The sprite
// catalogue and the type catalogue belong to the game state and outlive
// every level. Only the game tick and the frame drawing use the field.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/kit/surface.h"

class CBrickField;
class CBrickTypeCatalog;
class CCaromixManager;
class CGameSprites;
class CInoFile;
class CResPackList;

// The program's level text.
extern std::u16string g_sLevelText;
constexpr int kLevelTextLength = 486;

// Loads the level text from the item that the gui section "levels" names
// ("levDescID"): the item's bytes up to its last one, which is taken for the
// terminator (levels are written with one padding byte at the end), read as
// Windows-1252. False, with the text left empty, when the section or item is
// missing or the item is empty.
bool LoadLevelText(const CResPackList& packs);
// The number of whole levels in the level text.
int LevelCount();

struct CBrickState {
  const CBrickTypeCatalog* catalog = nullptr;
  int spriteId = -1;  // saved as m_nListID; -1 is the invisible state
  const CBrickState* next = nullptr;  // none: the next hit breaks the brick
};

class CBrickTypeCatalog {
 public:
  static constexpr int kTypeCount = 13;

  // Builds the 13 chains (again).
  void Build();
  // First state of type i; none outside 0..12 or before Build.
  const CBrickState* GetType(int i) const;
  // The state a hit advances to: the next one, the indestructible state's
  // own successor being itself.
  const CBrickState* Successor(const CBrickState* state) const;

  const CBrickState* Invisible() const { return m_pInvisible; }
  const CBrickState* Indestructible() const { return m_pIndestructible; }
  const CBrickState* Explosive() const { return m_pExplosive; }

 private:
  CBrickState* NewState(int spriteId, const CBrickState* next);

  std::vector<std::unique_ptr<CBrickState>> m_states;
  std::array<const CBrickState*, kTypeCount> m_types{};
  const CBrickState* m_pInvisible = nullptr;
  const CBrickState* m_pIndestructible = nullptr;
  const CBrickState* m_pExplosive = nullptr;
};

class CBrick {
 public:
  // Hit results.
  static constexpr int kStands = 0;
  static constexpr int kBroke = 1;
  static constexpr int kBrokeWithItem = 3;

  // A hit: destroy (or an explosive brick) empties the brick, setting its
  // living neighbours dying when spread is set; otherwise advance moves it
  // along its chain and no advance empties it. Scores the change, plays its
  // sound and releases the item of a brick that was not broken by a ball.
  // A cell that is already empty changes nothing and answers as broken.
  int Hit(int advance, int destroy, int spread, int byBall);
  // Counts a dying brick down; at 0 it breaks (spreading when explosive).
  void Tick();
  void StartDying(int time, int angle);
  // Side 0 up, 1 right, 2 down, 3 left: no living neighbour there.
  bool IsSideOpen(int side) const;
  bool IsLiving() const { return m_pState != nullptr; }
  bool IsIndestructible() const;
  bool IsExplosive() const;
  bool IsVisible() const;
  void Draw(plat::Surface& target) const;

  // Fields, in the saved game's order.
  int m_nFX = 0, m_nFY = 0;  // column, row
  int m_nX = 0, m_nY = 0;    // left and top edge, field units
  const CBrickState* m_pState = nullptr;
  CBrickField* m_pField = nullptr;
  int m_nItemID = -1;
  int m_nMustDieTime = -1;
  int m_nMustDieAngle = 0;
  int m_bIsOriginal = 0;
};

class CBrickField {
 public:
  static constexpr int kColumns = 16;
  static constexpr int kRows = 27;
  static constexpr int kCellWidth = 1920;
  static constexpr int kCellHeight = 1024;

  CBrickField();
  CBrickField(const CBrickField&) = delete;
  CBrickField& operator=(const CBrickField&) = delete;

  void SetCatalogs(CGameSprites* sprites, CBrickTypeCatalog* types);
  void SetManager(CCaromixManager* manager) { m_pManager = manager; }
  CCaromixManager* GetManager() const { return m_pManager; }
  CGameSprites* GetSprites() const { return m_pSprites; }
  CBrickTypeCatalog* GetTypes() const { return m_pTypes; }

  // 1 when level n of the level text was read; 0 for n < 1 or a text too
  // short for it.
  int ParseLevel(int n);
  // Parses one level's text (at most 486 characters) into empty cells.
  void ParseLevelText(const std::u16string& text);
  // The type of a level character, -1 for none.
  int TypeOf(char16_t c) const;

  // The living brick, none outside the grid or for an empty cell.
  CBrick* GetBrick(int column, int row);
  // The cell, empty or not; none outside the grid.
  CBrick* GetCell(int column, int row);

  void Tick();
  void Draw(plat::Surface& target) const;
  void UpdateCleared();
  bool IsCleared() const { return m_bCleared; }
  int LivingCount() const;

  // Field-wide effects of the bonus items.
  void TurnIndestructible(int type);
  void DropBricks();
  void Zap();
  void SetOffExplosives();
  void ExpandExplosives();

  // The section "bricks_field", then one "brick_C_R" section and its
  // "_state_K" sections per living brick. 0, or -1 when a section could not
  // be added.
  int Save(CInoFile& store, int document) const;
  // Reads the brick sections back into empty cells. A brick's position comes
  // from its section's name; saved states that the catalogue does not share
  // become states of this field.
  void Load(const CInoFile& store);

  // An item id drawn at random, or -1.
  static int RandomItem();

 private:
  void Empty();

  std::map<char16_t, int> m_charMap;
  std::array<CBrick, kColumns * kRows> m_cells;  // column * 27 + row
  CCaromixManager* m_pManager = nullptr;
  CGameSprites* m_pSprites = nullptr;
  CBrickTypeCatalog* m_pTypes = nullptr;
  bool m_bCleared = false;
  std::vector<std::unique_ptr<CBrickState>> m_loadedStates;
};

class CLevel {
 public:
  CLevel(CGameSprites* sprites, CBrickTypeCatalog* types);

  // Level n of the level text; 1, or 0 when there is no such level.
  int LoadLevel(int n);
  // A saved game's bricks; 0, or 0xC8660001 without catalogues.
  int LoadSaved(const CInoFile& store);
  int Save(CInoFile& store, int document) const { return m_field.Save(store, document); }

  CBrickField& Field() { return m_field; }
  CGameSprites* Sprites() const { return m_pSprites; }
  CBrickTypeCatalog* Types() const { return m_pTypes; }

 private:
  CGameSprites* m_pSprites;
  CBrickTypeCatalog* m_pTypes;
  CBrickField m_field;
};
